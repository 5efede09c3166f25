// Harmonic distortion: one sine on both channels; per channel the harmonics
// 2 to 19 (THD) and everything but the fundamental (THD + N, also A-weighted),
// each relative to the channel's whole recorded RMS.

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis_support.h"
#include "primitives.h"
#include "tsaa_tests.h"

namespace tsaa::lib {
namespace {

constexpr int32_t kFadeInLength = 3000;
constexpr int32_t kFadeOutLength = 500;
// The analysed stretch skips the fade-in and its settling, and the tail.
constexpr int32_t kLead = 5000;
constexpr int32_t kTail = 2000;
constexpr double kBeta = 16.0;
constexpr float kSearchStep = 0.0001f;
constexpr float kFundamentalSpan = 0.05f;
constexpr float kHarmonicSpan = 0.02f;
constexpr int kLastHarmonic = 19;
// Seven bins either side of the fundamental are notched for THD + N; each
// harmonic band is seven bins wide. The beta 16 main lobe lies within +-3 bins.
constexpr float kNotchBins = 7.0f;

bool RisingZeroCrossing(const float* x, int32_t i) { return x[i] < 0.0f && x[i + 1] >= 0.0f; }

// Removes DC over whole periods of the left channel's tone: from the first
// rising zero crossing after the lead-in to one near the end, so that the
// tone itself adds nothing to the mean.
void RemoveDcOverWholePeriods(View& v, const float* left, int32_t count, float sampleRate) {
  const float t25 = sampleRate * 0.025f;
  const float t10 = sampleRate * 0.1f;
  const double startEnd = double(kLead) + t25;
  int32_t i = kLead;
  while (i < startEnd && i + 1 < count && !RisingZeroCrossing(left, i)) ++i;
  const double endEnd = double(count) - t10 + t25;
  int32_t j = static_cast<int32_t>(double(count) - t10);
  if (j < 0) j = 0;
  while (j < endEnd && j + 1 < count && !RisingZeroCrossing(left, j)) ++j;
  if (j - i > 0) RemoveDC(v, i, j - i);
}

struct Band {
  float lo;
  float hi;
};

struct DistortionFigures {
  float thd;
  float thdn;
  float thdnA;
};

// All figures of one channel; `s` holds its linear spectrum and is weighted in place.
DistortionFigures MeasureChannel(std::vector<float>& s, const std::vector<float>& gains, float sampleRate,
                                 float toneFrequency, Band band) {
  const float hw = kNotchBins * sampleRate / float(kFigureFft);
  const float f1 = PeakFrequencyNear(s.data(), toneFrequency, kFundamentalSpan, kSearchStep);
  const double total = std::sqrt(double(BandPower(s.data(), kFigureFft, 0.0, sampleRate / 2.0f, sampleRate)));

  double harmonics = 0.0;
  for (int h = 2; h <= kLastHarmonic; ++h) {
    const float fh = PeakFrequencyNear(s.data(), float(h) * toneFrequency, kHarmonicSpan, kSearchStep);
    harmonics += BandPower(s.data(), kFigureFft, fh - hw / 2.0f, fh + hw / 2.0f, sampleRate);
  }

  auto outsideFundamental = [&] {
    return double(BandPower(s.data(), kFigureFft, f1 + hw, band.hi, sampleRate)) +
           double(BandPower(s.data(), kFigureFft, band.lo, f1 - hw, sampleRate));
  };
  DistortionFigures f{};
  f.thd = PercentOfTotal(harmonics, total);
  f.thdn = PercentOfTotal(outsideFundamental(), total);
  ApplyWeighting(s, gains);
  f.thdnA = PercentOfTotal(outsideFundamental(), total);  // still relative to the unweighted total
  return f;
}

// Too short to hold the figure block: reported as a channel with nothing but
// distortion, the same as a silent channel.
void WriteNoMeasurement(THDResult& r) {
  r.thdLeft = r.thdRight = r.thdnLeft = r.thdnRight = r.thdnALeft = r.thdnARight = 100.0f;
  FillSilentSpectra(r.spectra);
}

void AnalyzeDistortion(float* left, float* right, int32_t count, float sampleRate, int32_t reserved, THDResult& r,
                       float toneFrequency, bool range2020) {
  if (!UsableRate(sampleRate) || !std::isfinite(toneFrequency) ||
      !HasSamples(left, right, count, kLead, kFigureFft) || count - kLead - kTail <= 0) {
    WriteNoMeasurement(r);
    return;
  }
  View v = MakeView(left, right, count, sampleRate, reserved);
  RemoveDcOverWholePeriods(v, left, count, sampleRate);

  WriteAveragedSpectra(r.spectra, 4, left + kLead, right + kLead, count - kLead - kTail, kBeta);

  g_grid = SpectrumGrid{kFigureFft, sampleRate};
  std::vector<float> gains(kFigureBins);
  AWeightingTable(sampleRate, gains.data());
  const Band band = range2020 ? Band{20.0f, 20000.0f} : Band{0.0f, sampleRate / 2.0f};

  // Each channel searches its own fundamental.
  std::vector<float> s(kFigureBins);
  BlockSpectrum(kFigureFft, left + kLead, kBeta, false, s.data());
  const DistortionFigures l = MeasureChannel(s, gains, sampleRate, toneFrequency, band);
  BlockSpectrum(kFigureFft, right + kLead, kBeta, false, s.data());
  const DistortionFigures rt = MeasureChannel(s, gains, sampleRate, toneFrequency, band);
  r.thdLeft = l.thd;
  r.thdnLeft = l.thdn;
  r.thdnALeft = l.thdnA;
  r.thdRight = rt.thd;
  r.thdnRight = rt.thdn;
  r.thdnARight = rt.thdnA;
}

}  // namespace
}  // namespace tsaa::lib

extern "C" {

TSAA_EXPORT void THDGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                   float toneFrequency, float attenuation) {
  using namespace tsaa::lib;
  if (left == nullptr || right == nullptr || count <= 0) return;
  View v = MakeView(left, right, count, sampleRate, reserved);
  ClearChannels(v, count);
  v.targetMode = 2;
  AddTone(v, 0, count, toneFrequency, -double(attenuation), 0.0);
  FadeIn(v, 0, std::min(kFadeInLength, count));
  FadeOut(v, std::max(0, count - kFadeOutLength), std::min(kFadeOutLength, count));
}

TSAA_EXPORT void THDAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                 THDResult* result, float toneFrequency, float /*attenuation*/,
                                 int32_t /*fftSize: the pair's own size is used*/, int32_t range2020) {
  if (result == nullptr) return;
  tsaa::lib::AnalyzeDistortion(left, right, count, sampleRate, reserved, *result, toneFrequency, range2020 != 0);
}

}  // extern "C"
