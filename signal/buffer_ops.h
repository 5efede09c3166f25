// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sample-buffer primitives shared by Waveform and the measurement library, so
// that both compute tones, fades and levels with the same arithmetic.

#include <cstdint>
#include <vector>

namespace tsaa {

// dB factor K = 20 / ln 10 and its inverse, both held in single precision.
float DbFactor();
float DbFactorInv();
// 20*log10(x) as ln(x)*K; exactly -400 for x < 1e-20 (also zero, negatives, NaN).
float AmplitudeToDb(double x);
// 10^(db/20) as exp(db/K).
float DbToAmplitude(double db);

// Linear congruential generator: x = x*214013 + 2531011 (mod 2^32),
// value (x >> 16) & 0x7FFF.
struct Lcg {
  uint32_t state = 1;
  void Seed(uint32_t seed) { state = seed; }
  int32_t Next() {
    state = state * 214013u + 2531011u;
    return int32_t((state >> 16) & 0x7FFF);
  }
  // Where `steps` calls of Next would leave the state, in log(steps) time.
  void Skip(uint64_t steps) {
    uint32_t a = 214013u, c = 2531011u, mul = 1u, add = 0u;
    for (; steps; steps >>= 1) {
      if (steps & 1u) {
        mul *= a;
        add = add * a + c;
      }
      c *= a + 1u;
      a *= a;
    }
    state = mul * state + add;
  }
};

// Adds amplitude*sin(phi + (n+1)*omega) to a[n] (and b[n] when b is not null),
// n = 0 .. count-1, by a phasor rotated once per sample in double precision and
// starting at (amplitude*cosPhi, amplitude*sinPhi). Each value is rounded to
// single precision before it is added.
void AddTonePhasor(float* a, float* b, int32_t count, double omega, float amplitude, float cosPhi,
                   float sinPhi);

// Sample offsets [from, to) of a stretch.
struct SampleWindow {
  int32_t from = 0;
  int32_t to = 0;
};

// The windows ascending, overlapping or touching ones merged, empty ones dropped.
std::vector<SampleWindow> MergedWindows(std::vector<SampleWindow> windows);

// AddTonePhasor adding only inside `windows` (ascending, not overlapping,
// relative to a): the phasor still turns once per sample in between, so every
// value added is the one AddTonePhasor adds there.
void AddTonePhasorIn(float* a, float* b, int32_t count, double omega, float amplitude, float cosPhi, float sinPhi,
                     const SampleWindow* windows, int32_t windowCount);
// The recurrence both use: count times, turns the phasor (re, im) by (c, s)
// and adds its imaginary part to a[n] (and b[n] when b is not null).
void AddTurningPhasor(float* a, float* b, int32_t count, double c, double s, double& re, double& im);

// A fade of `count` samples: stretch sample i is multiplied by float(i/count)
// (fade in) or by float(1 - i/count) (fade out). Only i in [i0, i1) is touched,
// and a (and b, which may be null) point at stretch sample i0, so a fade that is
// partly outside a buffer keeps its slope on the part inside.
void FadeInSamples(float* a, float* b, int32_t count, int32_t i0, int32_t i1);
void FadeOutSamples(float* a, float* b, int32_t count, int32_t i0, int32_t i1);
// The part [i0, i1) of a stretch [start, start + count) that lies inside [0, size);
// false when nothing does.
bool ClipStretch(int32_t size, int32_t start, int32_t count, int32_t& i0, int32_t& i1);

// Arithmetic mean (summed in double), rounded to single precision; 0 for n <= 0.
float MeanOf(const float* a, int32_t n);
// Sum of squares accumulated in single precision, in order, onto `sum` (so
// a signal summed piece by piece gives the same bits as summed whole).
float SumSquaresF(const float* a, int32_t n, float sum = 0.0f);
// AmplitudeToDb(sqrt(sum of squares / n)) with the sum in single precision; -400 for n <= 0.
float RmsDbOf(const float* a, int32_t n);
// The same from a sum of squares over n samples.
float RmsDbOfSum(float sumSquares, int32_t n);
// Largest magnitude (0 for n <= 0); NaN never counts.
float PeakAbsOf(const float* a, int32_t n);
// Samples that are NaN or infinite.
int64_t CountNonFiniteOf(const float* a, int32_t n);
// Frames i < n where |a[i]| or |b[i]| exceeds `limit` (NaN never does).
int32_t CountFramesBeyond(const float* a, const float* b, int32_t n, float limit);

}  // namespace tsaa
