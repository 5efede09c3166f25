// SPDX-License-Identifier: GPL-3.0-or-later
// Stereo crosstalk: a 136-tone multitone burst on the left channel alone, then
// the same burst on the right channel alone; what each silent channel picks
// up, relative to what the driven channel recorded at the same moment and
// frequency, is the crosstalk curve of that direction. Relative to the driven
// channel rather than to the nominal tone level, so that a path whose response
// falls at high frequencies does not read as better separated there.

#include "crosstalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis_support.h"
#include "primitives.h"
#include "spectral_peak.h"
#include "tsaa_tests.h"

namespace tsaa::lib {
namespace {

CrosstalkTable g_table{};  // all zeros until the first build
float g_tableRate = 0.0f;

// Tone frequencies are laid out for this rate and scaled to the actual one,
// so that every tone keeps its FFT bin position at every rate.
constexpr double kLayoutRate = 44100.0;

// Share of the recording each burst occupies, and where the right burst starts.
constexpr double kBurstShare = 0.45;
constexpr double kRightBurstStart = 0.54;
constexpr int32_t kFadeLength = 100;
constexpr int32_t kHalfBlock = kFigureFft / 2;

// Rows 0 ... 13 are read from a narrow (beta 30) spectrum, rows 13 ... 135 from
// a beta 60 one whose steep skirts keep the neighbouring tones apart.
constexpr int kLastCoarseRow = 13;
constexpr double kCoarseBeta = 30.0;
constexpr double kFineBeta = 60.0;
constexpr int kSmoothHalfWidth = 4;

// The running frequency walks six segments (additive below 50 Hz, geometric
// above); it is rounded to single precision after every step.
void BuildTable(float sampleRate) {
  int row = 0;
  auto put = [&](float f) {
    if (row < kCrosstalkRows)
      g_table[row++] = ToneEntry{float(double(sampleRate) * f / kLayoutRate), kCrosstalkToneLevel, 0.0f};
  };
  float f = 4.0f;
  while (f < 20.0f) {
    put(f);
    f = float(double(f) + 5.4027389584028285);
  }
  f = 20.0f;
  while (f < 50.0f) {
    put(f);
    f = float(double(f) + 5.102586794047116);
  }
  f = 50.0f;
  while (f < 1000.0f) {  // segments 3 and 4 share the ratio
    put(f);
    f = float(double(f) * 1.1005579359709468);
  }
  while (f < 10000.0f) {
    put(f);
    f = float(double(f) * 1.0505325752449945);
  }
  while (f < 20000.0f) {
    put(f);
    f = float(double(f) * 1.0158149749011838);
  }
  // The rest is spread linearly up to one step below half the rate.
  const float f0 = float(double(sampleRate) * f / kLayoutRate);
  const float step = (sampleRate / 2.0f - f0) / 7.0f;
  float fill = f0;
  for (; row < kCrosstalkRows; ++row) {
    g_table[row] = ToneEntry{fill, kCrosstalkToneLevel, 0.0f};
    fill += step;
  }
  g_tableRate = sampleRate;
}

// Amplitude spectrum in dB whose peaks read the amplitude of a sine: the
// Kaiser window is normalised to a mean of 1. A power-normalised window would
// read every tone low by its coherent gain (about 4.9 dB at beta 30 and 6.4 dB
// at beta 60), biasing the curve and putting a step into it at row 13.
class PeakSpectrum {
 public:
  explicit PeakSpectrum(double beta) : window_(kFigureFft), block_(kFigureFft + 2) {
    KaiserWindowMean(window_.data(), kFigureFft, beta);
  }
  void Compute(const float* samples, float* outDb) {
    for (int32_t i = 0; i < kFigureFft; ++i) block_[i] = double(samples[i]) * double(window_[i]);
    AmplitudeSpectrumInPlace(block_.data(), kFigureFft, outDb);
    for (int32_t k = 0; k < kFigureBins; ++k) outDb[k] = ToDb(outDb[k]);
  }

 private:
  std::vector<float> window_;
  std::vector<double> block_;
};

// Nine-point running mean over rows 4 ... 131; the end rows keep their raw values.
void Smooth(float* curve, float* scratch) {
  std::copy_n(curve, kCrosstalkRows, scratch);
  for (int k = kSmoothHalfWidth; k < kCrosstalkRows - kSmoothHalfWidth; ++k) {
    double sum = 0.0;
    for (int j = k - kSmoothHalfWidth; j <= k + kSmoothHalfWidth; ++j) sum += scratch[j];
    curve[k] = float(sum * (1.0 / (2 * kSmoothHalfWidth + 1)));
  }
}

struct Curves {
  float* freq;
  float* a;
  float* b;
};

// One direction over the same stretch of both channels: each tone is found on
// the driven channel (coarse rows, then fine rows), to a fraction of a bin
// whatever the clock offset, and the silent channel is read at that frequency.
void MeasureDirection(const float* driven, const float* silent, float* curve, float* freq, PeakSpectrum& coarse,
                      PeakSpectrum& fine, float* drivenDb, float* silentDb) {
  const auto readRows = [&](int first, int last, float span, float step) {
    for (int i = first; i <= last; ++i) {
      ToneEntry& t = g_table[i];
      const SpectralPeak peak = RefinedPeakNear(drivenDb, t.frequency, span, step);
      const float v = SpectrumAt(silentDb, peak.frequency);
      t.measured = v;
      curve[i] = v - peak.level;
      freq[i] = t.frequency;
    }
  };
  coarse.Compute(driven, drivenDb);
  coarse.Compute(silent, silentDb);
  readRows(0, kLastCoarseRow, 0.04f, 0.0001f);
  fine.Compute(driven, drivenDb);
  fine.Compute(silent, silentDb);
  readRows(kLastCoarseRow, kCrosstalkRows - 1, 0.008f, 0.00008f);
}

void AnalyzeCrosstalk(float* left, float* right, int32_t count, float sampleRate, CTResult& r, float* scratch,
                      const float reportFrequency[3]) {
  std::vector<float> ownScratch;
  if (scratch == nullptr) {
    ownScratch.resize(kFigureBins);
    scratch = ownScratch.data();
  }
  // Work in the caller's curves when they can take 136 points, else locally
  // so that the figures are still produced.
  ResponseCurves* out = r.curves;
  const bool callerCurves = out != nullptr && out->freq != nullptr && out->curveA != nullptr &&
                            out->curveB != nullptr && out->count >= kCrosstalkRows;
  std::vector<float> local;
  Curves c{};
  if (callerCurves) {
    c = Curves{out->freq, out->curveA, out->curveB};
  } else {
    local.assign(3 * kCrosstalkRows, 0.0f);
    c = Curves{local.data(), local.data() + kCrosstalkRows, local.data() + 2 * kCrosstalkRows};
  }

  const bool rateOk = UsableRate(sampleRate);
  // The table depends on nothing but the rate: an analysis without a matching
  // generator run rebuilds it instead of reading stale or all-zero rows.
  if (rateOk && g_tableRate != sampleRate) BuildTable(sampleRate);

  const double c1 = double(count) * kBurstShare * 0.5;
  const int64_t b1 = int64_t(c1 - kHalfBlock);
  const int64_t b2 = int64_t(kRightBurstStart * double(count) + c1 - kHalfBlock);
  if (!rateOk || !HasSamples(left, right, count, b1, kFigureFft) || !HasSamples(left, right, count, b2, kFigureFft)) {
    // Too short to hold either block: no separation is claimed.
    for (int i = 0; i < kCrosstalkRows; ++i) {
      c.freq[i] = g_table[i].frequency;
      c.a[i] = c.b[i] = 0.0f;
    }
    r.ctLeftToRight100 = r.ctRightToLeft100 = r.ctLeftToRight1k = r.ctRightToLeft1k = r.ctLeftToRight10k =
        r.ctRightToLeft10k = 0.0f;
  } else {
    g_grid = SpectrumGrid{kFigureFft, sampleRate};
    PeakSpectrum coarse(kCoarseBeta);
    PeakSpectrum fine(kFineBeta);
    std::vector<float> drivenDb(kFigureBins);
    MeasureDirection(left + b1, right + b1, c.a, c.freq, coarse, fine, drivenDb.data(), scratch);
    MeasureDirection(right + b2, left + b2, c.b, c.freq, coarse, fine, drivenDb.data(), scratch);
    Smooth(c.a, scratch);
    Smooth(c.b, scratch);

    ResponseCurves rc{c.freq, c.a, c.b, kCrosstalkRows, sampleRate, c.a, 0};
    r.ctLeftToRight100 = CurveAt(rc, reportFrequency[0]);
    r.ctLeftToRight1k = CurveAt(rc, reportFrequency[1]);
    r.ctLeftToRight10k = CurveAt(rc, reportFrequency[2]);
    rc.selected = c.b;
    rc.selectedIndex = 1;
    r.ctRightToLeft100 = CurveAt(rc, reportFrequency[0]);
    r.ctRightToLeft1k = CurveAt(rc, reportFrequency[1]);
    r.ctRightToLeft10k = CurveAt(rc, reportFrequency[2]);
  }
  if (callerCurves) {
    out->sampleRate = sampleRate;
    out->selected = out->curveB;
    out->selectedIndex = 1;
  }
}

}  // namespace

const CrosstalkTable& CurrentCrosstalkTable() { return g_table; }
float CrosstalkTableRate() { return g_tableRate; }

}  // namespace tsaa::lib

extern "C" {

TSAA_EXPORT void CTGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved) {
  using namespace tsaa::lib;
  OutputWindows windows;
  if (!UsableRate(sampleRate)) return;
  BuildTable(sampleRate);
  if (left == nullptr || right == nullptr || count <= 0) return;

  // The right burst is a copy of the left one, after a pause.
  const int32_t copyTo = int32_t(kRightBurstStart * count);
  const int32_t copyLength = std::min(int32_t(std::ceil(kBurstShare * count)), count - copyTo);
  // A window of the right burst needs the left burst where it is copied from.
  const std::vector<tsaa::SampleWindow> asked = windows.windows();
  if (!asked.empty()) {
    std::vector<tsaa::SampleWindow> wider = asked;
    for (const tsaa::SampleWindow& w : asked) {
      const int32_t from = std::max(w.from, copyTo), to = std::min(w.to, copyTo + copyLength);
      if (from < to) wider.push_back({from - copyTo, to - copyTo});
    }
    windows.Set(std::move(wider));
  }

  View v = MakeView(left, right, count, sampleRate, reserved);  // addresses the left channel
  ClearChannels(v, count);
  const int32_t burst = int32_t(kBurstShare * count);
  SeedRandom(1);
  for (const ToneEntry& t : g_table) {
    const double r = NextRandom();
    const float phase = float(r / 32767.0 * std::numbers::pi * 2.0);
    AddTone(v, 0, burst, t.frequency, t.level, phase);
  }
  FadeIn(v, 0, std::min(kFadeLength, count));
  const int32_t fadeOutStart = std::clamp(int32_t(kBurstShare * count - kFadeLength), 0, count);
  FadeOut(v, fadeOutStart, std::min(kFadeLength, count - fadeOutStart));

  if (copyLength <= 0) return;
  if (asked.empty()) {
    std::memmove(right + copyTo, left, size_t(copyLength) * sizeof(float));
    return;
  }
  for (const tsaa::SampleWindow& w : asked) {
    const int32_t from = std::max(w.from, copyTo), to = std::min(w.to, copyTo + copyLength);
    if (from < to) std::memmove(right + from, left + from - copyTo, size_t(to - from) * sizeof(float));
  }
}

TSAA_EXPORT void CTAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t /*reserved*/,
                                CTResult* result, void* /*unused*/, float* scratch, float reportFrequency1,
                                float reportFrequency2, float reportFrequency3) {
  if (result == nullptr) return;
  const float report[3] = {reportFrequency1, reportFrequency2, reportFrequency3};
  tsaa::lib::AnalyzeCrosstalk(left, right, count, sampleRate, *result, scratch, report);
}

}  // extern "C"
