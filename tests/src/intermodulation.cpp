// SPDX-License-Identifier: GPL-3.0-or-later
// Intermodulation distortion: two sines at once on both channels; per channel
// everything but the two tones (products, harmonics and noise) above 20 Hz, in
// percent of the channel's whole recorded RMS, unweighted and A-weighted.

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
constexpr int32_t kLead = 5000;
constexpr int32_t kTail = 2000;
// The display spectra keep their window; the figures take one whose leakage
// stays below a 24-bit recording's own noise.
constexpr double kDisplayBeta = 14.0;
constexpr double kFigureBeta = 20.0;
constexpr float kSearchSpan = 0.02f;
constexpr float kSearchStep = 0.0001f;
// Ten bins either side: the beta 20 main lobe (+-6.4 bins) and its first side lobes.
constexpr float kNotchBins = 10.0f;
// Below this the products are not counted, with or without the 20 Hz - 20 kHz option.
constexpr float kLowLimit = 20.0f;

struct Tones {
  float fa;
  float fb;
  float hw;
  float hi;
};

// Power between, below and above the two notched tones.
double ProductPower(const std::vector<float>& s, float sampleRate, const Tones& t) {
  return double(BandPower(s.data(), kFigureFft, t.fa + t.hw, t.fb - t.hw, sampleRate)) +
         double(BandPower(s.data(), kFigureFft, kLowLimit, t.fa - t.hw, sampleRate)) +
         double(BandPower(s.data(), kFigureFft, t.fb + t.hw, t.hi, sampleRate));
}

struct ImdFigures {
  float imd;
  float imdA;
};

// `s` holds the channel's linear spectrum and is weighted in place. Without
// both tones there are no products to speak of: no figures.
ImdFigures MeasureChannel(std::vector<float>& s, const std::vector<float>& gains, float sampleRate, const Tones& t) {
  const double nyquist = sampleRate / 2.0;
  const double total = std::sqrt(double(BandPower(s.data(), kFigureFft, 0.0, nyquist, sampleRate)));
  if (!(total > 0.0) || !ToneStandsOut(s.data(), kFigureFft, t.fa, t.hw, sampleRate) ||
      !ToneStandsOut(s.data(), kFigureFft, t.fb, t.hw, sampleRate))
    return {NoMeasurement(), NoMeasurement()};
  ImdFigures f{};
  f.imd = PercentOfTotal(ProductPower(s, sampleRate, t), total);
  ApplyWeighting(s, gains);
  f.imdA = PercentOfTotal(ProductPower(s, sampleRate, t), total);  // relative to the unweighted total
  return f;
}

// Too short to hold the figure block: nothing measured.
void WriteNoMeasurement(IMDResult& r) {
  r.imdLeft = r.imdRight = r.imdALeft = r.imdARight = NoMeasurement();
  FillSilentSpectra(r.spectra);
}

void AnalyzeIntermodulation(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                            IMDResult& r, float f1, float f2, AnalysisFlags flags) {
  if (!UsableRate(sampleRate) || !std::isfinite(f1) || !std::isfinite(f2) ||
      !HasSamples(left, right, count, kLead, kFigureFft) || count - kLead - kTail <= 0) {
    WriteNoMeasurement(r);
    return;
  }
  View v = MakeView(left, right, count, sampleRate, reserved);
  RemoveDC(v, 0, count);

  WriteAveragedSpectra(r.spectra, 4, left + kLead, right + kLead, count - kLead - kTail, kDisplayBeta);

  g_grid.sampleRate = sampleRate;
  std::vector<float> gains(kFigureBins);
  AWeightingTable(sampleRate, flags.legacyWeighting, gains.data());
  std::vector<float> s(kFigureBins);
  BlockSpectrum(kFigureFft, left + kLead, kFigureBeta, false, s.data());

  // Both tones are found on the left channel and notched there in both channels.
  Tones t{};
  t.fa = PeakFrequencyNear(s.data(), f1, kSearchSpan, kSearchStep);
  t.fb = PeakFrequencyNear(s.data(), f2, kSearchSpan, kSearchStep);
  t.hw = kNotchBins * sampleRate / float(kFigureFft);
  t.hi = flags.band2020 ? 20000.0f : sampleRate / 2.0f;

  const ImdFigures l = MeasureChannel(s, gains, sampleRate, t);
  BlockSpectrum(kFigureFft, right + kLead, kFigureBeta, false, s.data());
  const ImdFigures rt = MeasureChannel(s, gains, sampleRate, t);
  r.imdLeft = l.imd;
  r.imdALeft = l.imdA;
  r.imdRight = rt.imd;
  r.imdARight = rt.imdA;
}

}  // namespace
}  // namespace tsaa::lib

extern "C" {

TSAA_EXPORT void IMDGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                   float f1, float f2, float attenuation1, float attenuation2) {
  using namespace tsaa::lib;
  const OutputWindows windows;
  if (left == nullptr || right == nullptr || count <= 0) return;
  View v = MakeView(left, right, count, sampleRate, reserved);
  ClearChannels(v, count);
  v.targetMode = 2;
  AddTone(v, 0, count, f1, -double(attenuation1), 0.0);
  AddTone(v, 0, count, f2, -double(attenuation2), 0.0);
  FadeIn(v, 0, std::min(kFadeInLength, count));
  FadeOut(v, std::max(0, count - kFadeOutLength), std::min(kFadeOutLength, count));
}

TSAA_EXPORT void IMDAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                 IMDResult* result, float f1, float f2, float /*attenuation1*/,
                                 float /*attenuation2*/, int32_t /*fftSize: the pair's own size is used*/,
                                 int32_t range2020) {
  if (result == nullptr) return;
  tsaa::lib::AnalyzeIntermodulation(left, right, count, sampleRate, reserved, *result, f1, f2,
                                      tsaa::lib::DecodeFlags(range2020));
}

}  // extern "C"
