// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Signal and spectrum primitives shared by every test module of the library.
// Internal: nothing here is exported from libtests.so.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "signal/buffer_ops.h"
#include "signal/waveform.h"
#include "tsaa_tests.h"

namespace tsaa::lib {

using View = TsaaWaveformView;

// dB factors held in single precision, computed once at load.
extern const float kDbFactor;     // K = 20 / ln 10
extern const float kDbFactorInv;  // 1 / K
float ToDb(double x);     // ln(x)*K, exactly -400 below 1e-20
float FromDb(double db);  // exp(db/K)

// The library's linear congruential generator (x = x*214013 + 2531011,
// value (x >> 16) & 0x7FFF), module state shared by the multitone generators.
void SeedRandom(uint32_t seed);
int32_t NextRandom();  // 0 ... 32767

// The spectrum currently being worked on.
struct SpectrumGrid {
  int32_t fftSize = 0;
  float sampleRate = 0.0f;
};
extern SpectrumGrid g_grid;

// A view over two caller arrays, target = left, targetMode = 0.
View MakeView(float* left, float* right, int32_t count, float sampleRate, int32_t reserved);

// The windows of its stretch a generator call writes (SetOutputWindows).
// Every generator takes them as it starts, so that they hold for that call
// only; one that cannot write windows alone takes them with `honoured`
// false and writes its whole stretch. While a generator that honours them
// runs, ClearChannels, AddTone, FadeIn and FadeOut write only inside them.
class OutputWindows {
 public:
  explicit OutputWindows(bool honoured = true);
  ~OutputWindows();
  OutputWindows(const OutputWindows&) = delete;
  OutputWindows& operator=(const OutputWindows&) = delete;
  // Empty: the whole stretch.
  const std::vector<tsaa::SampleWindow>& windows() const;
  bool Whole() const { return windows().empty(); }
  // Replaces the windows of this call (made ascending and merged).
  void Set(std::vector<tsaa::SampleWindow> windows);
  // Whether [from, to) meets a window (always, for the whole stretch).
  bool Meets(int32_t from, int32_t to) const;
  // Whether each window starts its recurrences from their state there,
  // computed directly (SetOutputWindowsNear), instead of running them from 0.
  bool Near() const;
};
// The windows the next generator call takes, made ascending and merged;
// empty ones dropped (none left: the whole stretch).
void SetPendingWindows(std::vector<tsaa::SampleWindow> windows, bool near = false);
// Whether windows wait for the next generator call.
bool OutputWindowsPending();
// Calls step(n, write) for n = 0, 1, ... up to the end of the last window
// (or `count` for the whole stretch), write telling whether sample n lies
// inside a window: for generators that run one recurrence through all samples.
// With near windows only the windows' samples are stepped, each window after
// start(n) has set the recurrence's state before its first sample n.
template <typename Start, typename Step>
void StepThrough(const OutputWindows& windows, int32_t count, Start&& start, Step&& step) {
  if (windows.Whole()) {
    for (int32_t n = 0; n < count; ++n) step(n, true);
    return;
  }
  int32_t n = 0;
  for (const tsaa::SampleWindow& w : windows.windows()) {
    const int32_t from = std::clamp(w.from, n, count), to = std::clamp(w.to, from, count);
    if (windows.Near()) {
      if (from < to) start(from);
      n = from;
    }
    for (; n < from; ++n) step(n, false);
    for (; n < to; ++n) step(n, true);
  }
}

// Sum of exp(m * r) over m < n: how far a phasor whose steps grow by exp(r)
// per sample has turned before sample n, in units of its first step.
inline double ExponentialStepsBefore(int32_t n, double r) {
  return r != 0.0 ? std::expm1(double(n) * r) / std::expm1(r) : double(n);
}

void ClearChannels(View& v, int32_t count);
// A = FromDb(levelDb) and cos/sin(phase) are rounded to single precision
// inside; callers pass the level and phase exactly as their tables hold them.
void AddTone(View& v, int32_t start, int32_t count, double frequency, double levelDb, double phase);
void FadeIn(View& v, int32_t start, int32_t count);
void FadeOut(View& v, int32_t start, int32_t count);
float ChannelMean(const View& v, int32_t start, int32_t n);
void RemoveDC(View& v, int32_t start, int32_t n);
float RmsLevelDb(const View& v, int32_t n);
float PeakLevelDb(const View& v, int32_t n);

double BesselI0(double x);
// Windowed blocks are kept in double precision up to the transform; the
// float overloads exist for callers that window their own float copies.
void KaiserWindowRms(double* block, int32_t n, double beta);
void KaiserWindowRms(float* block, int32_t n, double beta);
void KaiserWindowMean(float* weights, int32_t n, double beta);
// out[i] = x[i] * w[i] in double precision, i < n.
void WindowedCopy(const float* x, const double* w, int32_t n, double* out);
// out: n/2 + 1 amplitudes of the n real samples in `block` (n a power of two >= 8).
void AmplitudeSpectrum(const double* block, int32_t n, float* out);
void AmplitudeSpectrum(const float* block, int32_t n, float* out);
// The same from `work`, which holds n + 2 doubles and is overwritten (no copy).
void AmplitudeSpectrumInPlace(double* work, int32_t n, float* out);
// The same with only bins 0 ... last written (the rest left as they were).
void AmplitudeSpectrumInPlace(double* work, int32_t n, float* out, int32_t last);
// Sets g_grid.fftSize = n; out holds n/2 + 1 values.
void BlockSpectrum(int32_t n, const float* samples, double beta, bool inDb, float* out);
void AveragedSpectrum(const float* left, const float* right, int32_t n, int32_t step, int32_t fftSize,
                      double beta, float* outLeft, float* outRight);

float BandPower(const float* a, int32_t n, double fLow, double fHigh, double sampleRate);
// These three read g_grid (fftSize, sampleRate), which the analyzer sets first.
float SpectrumAt(const float* s, double frequency);
float PeakLevelNear(const float* s, float f0, float span, float step);
float PeakFrequencyNear(const float* s, float f0, float span, float step);

// The legacy 17-point A-weighting table (dB), kept so that old results can be
// compared like for like.
float AWeightingDb(double frequency);
// The IEC 61672-1 A-weighting as a linear gain, exactly 1 at 1 kHz, 0 at DC.
double IecAWeightingGain(double frequency);
// Linear gains of bins 0 ... 32768 of a 65536-point spectrum: the IEC curve,
// or the legacy table when `legacy` is set.
void AWeightingTable(float sampleRate, bool legacy, float* gains /* 32769 values */);

// Bits of the analyzers' range2020 argument.
inline constexpr int32_t kBand2020Flag = 1;
inline constexpr int32_t kLegacyWeightingFlag = 2;

float CurveAt(const ResponseCurves& rc, float frequency);
// Extremes of the selected curve over [fLow, fHigh); both NaN when no point lies there.
struct CurveRange { float max; float min; };
CurveRange CurveMinMax(const ResponseCurves& rc, float fLow, float fHigh);

}  // namespace tsaa::lib
