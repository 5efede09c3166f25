// SPDX-License-Identifier: GPL-3.0-or-later
/* Public C interface of the measurement library libtests.so.
 * Programs load the library by its absolute path and find every function by
 * its exact export name, calling it through a pointer of the type declared
 * here (decltype(&FRAnalyzeInput)), never through a prototype of their own.
 * The records below are shared by layout, so field order and types must
 * never change (the static_asserts at the end hold them). Every record and
 * container is owned by the caller.
 *
 * State: the generators of the multitone, crosstalk, swept-IMD and
 * set-of-tones tests (and ThdAcTellSize) leave tables in the library that
 * their analyzers read, so a recording made elsewhere is analysed only after
 * the same generator has run with the same parameters. Every generator
 * called with null left and right arrays (and the count it would fill)
 * writes nothing and only leaves that state, much faster; with arrays it
 * writes every sample as always.
 * Threads: the library is neither thread-safe nor reentrant; call it from one
 * thread at a time.
 *
 * A figure the analyzer could not measure (its tone or signal was not found,
 * the band held no point, the recording was too short or silent) is NaN:
 * "no measurement", never a number.
 *
 * The range2020 argument of the noise, dynamic range, THD and IMD analyzers
 * holds flags: bit 0 (1) limits the figures to 20 Hz - 20 kHz; bit 1 (2)
 * weights the "(A)" figures with the legacy 17-point table instead of the
 * IEC 61672-1 A-weighting curve. */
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

/* ---- Windows of a stretch ---- */

/* The next generator call (any of the *GenerateOutput functions) writes only
 * the samples of its stretch inside these windows, [bounds[2i], bounds[2i+1])
 * for i < windowCount, each with exactly the value the whole call writes
 * there; the arrays are still those of the whole stretch (count samples), and
 * what they hold outside the windows is unspecified (a generator may write
 * more than asked). It leaves the same state for its analyzer as the whole
 * call. The windows hold for that one call; none (or only empty ones) ask for
 * the whole stretch. */
TSAA_EXPORT void SetOutputWindows(const int32_t* bounds, int32_t windowCount);

/* As SetOutputWindows, but each window starts from the generator's state at
 * its first sample computed directly rather than reached by running from the
 * start of the stretch: a call costs about the samples it writes wherever the
 * windows lie, and the samples agree with the whole call's to within rounding
 * (3e-8 for the tones, a few parts in 10^5 of full scale in the sweeps), not
 * bit for bit.
 * For checks that compare a recording with its stimulus. */
TSAA_EXPORT void SetOutputWindowsNear(const int32_t* bounds, int32_t windowCount);

/* ---- Frequency response (multitone) ---- */

/* Deviation of the response from its mid-band level, in dB: over 20 Hz to
 * 20 kHz and over the caller's range. */
typedef struct FRResult {
  float minFull;
  float maxFull;
  float minRange;
  float maxRange;
  ResponseCurves* curves; /* 136 points: freq, curveA left, curveB right */
} FRResult;

TSAA_EXPORT void FRGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                  int32_t absoluteFreqs);
TSAA_EXPORT void FRAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                FRResult* result, int32_t fftSize, float rangeLow, float rangeHigh);

/* ---- Noise level ---- */

/* Noise of a recording of digital silence, per channel. */
typedef struct NoiseResult {
  float noiseLeft;   /* dB re an RMS of 1.0, unweighted */
  float noiseRight;
  float noiseALeft;  /* dB, A-weighted */
  float noiseARight;
  float peakLeft;    /* dB re 1.0 */
  float peakRight;
  float dcLeft;      /* percent of full scale */
  float dcRight;
  SpectrumPair* spectra;
} NoiseResult;

TSAA_EXPORT void NsGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved);
TSAA_EXPORT void NsAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                NoiseResult* result, int32_t fftSize, int32_t range2020);

/* ---- Dynamic range ---- */

/* Full scale over the residual left when the quiet tone is notched out. */
typedef struct DRResult {
  float drLeft;   /* dB, positive */
  float drRight;
  float drALeft;  /* dB, A-weighted residual */
  float drARight;
  float dcLeft;   /* percent of full scale */
  float dcRight;
  SpectrumPair* spectra;
} DRResult;

TSAA_EXPORT void DRGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                  float toneFrequency, float toneLevel);
TSAA_EXPORT void DRAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                DRResult* result, int32_t fftSize, int32_t range2020);

/* ---- Harmonic distortion ---- */

/* Percent of the total recorded RMS of each channel. */
typedef struct THDResult {
  float thdLeft;     /* harmonics 2 to 19 */
  float thdRight;
  float thdnLeft;    /* everything but the fundamental */
  float thdnRight;
  float thdnALeft;   /* the same, A-weighted */
  float thdnARight;
  float reserved1;   /* not written by the analyzer */
  float reserved2;
  SpectrumPair* spectra;
} THDResult;

TSAA_EXPORT void THDGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                   float toneFrequency, float attenuation);
TSAA_EXPORT void THDAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                 THDResult* result, float toneFrequency, float attenuation, int32_t fftSize,
                                 int32_t range2020);

/* ---- Distortion at a set of tones and levels ---- */

/* Six reserved floats the analyzer leaves alone, then the caller's curves of
 * `steps` points: curveA distortion (dB) at levelA, curveB at levelB. */
typedef struct ThdAcResult {
  float reserved[6];
  ResponseCurves* curves;
} ThdAcResult;

/* Stores the parameters and returns the signal length (0 for steps <= 0). */
TSAA_EXPORT int32_t ThdAcTellSize(float sampleRate, float fStart, float fEnd, int32_t steps, float startLevel);
TSAA_EXPORT void ThdAcGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                     float fStart, float fEnd, int32_t steps, float startLevel);
TSAA_EXPORT void ThdAcAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                   ThdAcResult* result, float levelA, float levelB, int32_t distortionMode,
                                   int32_t measuredReference);

/* ---- Intermodulation distortion ---- */

/* Everything but the two tones, in percent of the total recorded RMS. */
typedef struct IMDResult {
  float imdLeft;
  float imdRight;
  float imdALeft;  /* A-weighted */
  float imdARight;
  SpectrumPair* spectra;
} IMDResult;

TSAA_EXPORT void IMDGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                   float f1, float f2, float attenuation1, float attenuation2);
TSAA_EXPORT void IMDAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                 IMDResult* result, float f1, float f2, float attenuation1, float attenuation2,
                                 int32_t fftSize, int32_t range2020);

/* ---- Swept-frequency intermodulation ---- */

/* IMD + N in percent at the three report frequencies, then the caller's
 * curves of 600 points (curveA left, curveB right, dB). */
typedef struct ImdSweptResult {
  float imdLeftAt1;
  float imdRightAt1;
  float imdLeftAt2;
  float imdRightAt2;
  float imdLeftAt3;
  float imdRightAt3;
  ResponseCurves* curves;
} ImdSweptResult;

TSAA_EXPORT void ImdSweptGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                        float pairLevel);
TSAA_EXPORT void ImdSweptAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                      ImdSweptResult* result, int32_t range2020, float reportFrequency1,
                                      float reportFrequency2, float reportFrequency3);

/* ---- Stereo crosstalk ---- */

/* Leakage into the silent channel, dB re the tone level, at the three
 * report frequencies (named after their defaults). */
typedef struct CTResult {
  float ctLeftToRight100;
  float ctRightToLeft100;
  float ctLeftToRight1k;
  float ctRightToLeft1k;
  float ctLeftToRight10k;
  float ctRightToLeft10k;
  ResponseCurves* curves; /* 136 points: curveA left into right, curveB right into left */
} CTResult;

/* Arguments after the common five are ignored. */
TSAA_EXPORT void CTGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved);
/* scratch: 32769 caller-owned floats the analyzer works in. */
TSAA_EXPORT void CTAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                CTResult* result, void* unused, float* scratch, float reportFrequency1,
                                float reportFrequency2, float reportFrequency3);

/* ---- Swept-sine frequency response ---- */

/* Extremes of the normalised response (dB), then the caller's curves of 600
 * points (curveA response, curveB distortion relative to the fundamental). */
typedef struct FRSResult {
  float minFull;
  float maxFull;
  float min40to15k;
  float max40to15k;
  ResponseCurves* curves;
} FRSResult;

TSAA_EXPORT void FRSGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved);
/* work: caller scratch of 262144 bytes (16384 complex doubles); spectrum:
 * caller scratch of 8193 floats; unused is not touched. */
TSAA_EXPORT void FRSAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                 FRSResult* result, void* work, float* spectrum, void* unused,
                                 int32_t lowBandNormalization, int32_t distortionMode);

/* ---- Impulse response (sweep and MLS) ---- */

/* Maximal-length sequence of 262143 samples; the analyzer returns 1024
 * samples of impulse response in left and the sequence in right. */
TSAA_EXPORT void MLSGenerateOutput(float* left, float* right, int32_t count);
TSAA_EXPORT void MLSAnalyzeInput(float* left, float* right, int32_t count);
/* Sweep block: 1000 silent samples, count - 2000 of sweep, 1000 silent.
 * right may be null. */
TSAA_EXPORT void IRGenerateOutput(float* left, float* right, int32_t count, float sampleRate);
/* Impulse response of count - 2000 samples into left; result and flag are
 * accepted for the caller's convenience and never read or written. */
TSAA_EXPORT void IRAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                void* result, int32_t flag);

#ifdef __cplusplus
}

/* The shared layouts, as both sides compile them on 64-bit Linux. */
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#include <cstddef>
#define TSAA_LAYOUT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
TSAA_LAYOUT(SpectrumPair, right, 8);
TSAA_LAYOUT(SpectrumPair, sampleRate, 16);
TSAA_LAYOUT(SpectrumPair, fftSize, 20);
static_assert(sizeof(SpectrumPair) == 24);
TSAA_LAYOUT(ResponseCurves, curveB, 16);
TSAA_LAYOUT(ResponseCurves, count, 24);
TSAA_LAYOUT(ResponseCurves, sampleRate, 28);
TSAA_LAYOUT(ResponseCurves, selected, 32);
TSAA_LAYOUT(ResponseCurves, selectedIndex, 40);
static_assert(sizeof(ResponseCurves) == 48);
TSAA_LAYOUT(ToneEntry, measured, 8);
static_assert(sizeof(ToneEntry) == 12);
TSAA_LAYOUT(FRResult, maxRange, 12);
TSAA_LAYOUT(FRResult, curves, 16);
static_assert(sizeof(FRResult) == 24);
TSAA_LAYOUT(NoiseResult, dcRight, 28);
TSAA_LAYOUT(NoiseResult, spectra, 32);
static_assert(sizeof(NoiseResult) == 40);
TSAA_LAYOUT(DRResult, dcRight, 20);
TSAA_LAYOUT(DRResult, spectra, 24);
static_assert(sizeof(DRResult) == 32);
TSAA_LAYOUT(THDResult, reserved2, 28);
TSAA_LAYOUT(THDResult, spectra, 32);
static_assert(sizeof(THDResult) == 40);
TSAA_LAYOUT(ThdAcResult, curves, 24);
static_assert(sizeof(ThdAcResult) == 32);
TSAA_LAYOUT(IMDResult, imdARight, 12);
TSAA_LAYOUT(IMDResult, spectra, 16);
static_assert(sizeof(IMDResult) == 24);
TSAA_LAYOUT(ImdSweptResult, imdRightAt3, 20);
TSAA_LAYOUT(ImdSweptResult, curves, 24);
static_assert(sizeof(ImdSweptResult) == 32);
TSAA_LAYOUT(CTResult, ctRightToLeft10k, 20);
TSAA_LAYOUT(CTResult, curves, 24);
static_assert(sizeof(CTResult) == 32);
TSAA_LAYOUT(FRSResult, max40to15k, 12);
TSAA_LAYOUT(FRSResult, curves, 16);
static_assert(sizeof(FRSResult) == 24);
#undef TSAA_LAYOUT
#endif
#endif

#endif
