/* Public C interface of the measurement library libtests.so.
 * Programs load the library by name and find every function by its exact
 * export name; the records below are shared by layout, so field order and
 * types must never change. Every record and container is owned by the caller. */
#ifndef TSAA_TESTS_H
#define TSAA_TESTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TSAA_TESTS_BUILDING)
#define TSAA_EXPORT __attribute__((visibility("default")))
#else
#define TSAA_EXPORT
#endif

/* Averaged spectra of one test, in dB, fftSize/2 + 1 values per channel. */
typedef struct SpectrumPair {
  float* left;
  float* right;
  float sampleRate;
  int32_t fftSize;
} SpectrumPair;

/* Per-frequency curves; `selected` is the curve CurveAt/CurveMinMax read. */
typedef struct ResponseCurves {
  float* freq;
  float* curveA;
  float* curveB;
  int32_t count;
  float sampleRate;
  float* selected;
  int32_t selectedIndex;
} ResponseCurves;

/* One row of a multitone table. */
typedef struct ToneEntry {
  float frequency;
  float level;
  float measured;
} ToneEntry;

/* ---- Frequency response (multitone) ---- */

/* ---- Noise level ---- */

/* ---- Dynamic range ---- */

/* ---- Harmonic distortion ---- */

/* ---- Distortion at a set of tones and levels ---- */

/* ---- Intermodulation distortion ---- */

/* ---- Swept-frequency intermodulation ---- */

/* ---- Stereo crosstalk ---- */

/* ---- Swept-sine frequency response ---- */

/* ---- Impulse response (sweep and MLS) ---- */

#ifdef __cplusplus
}
#endif

#endif
