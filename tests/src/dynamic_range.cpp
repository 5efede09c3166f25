// SPDX-License-Identifier: GPL-3.0-or-later
// Dynamic range: a quiet tone is played and everything in the recording but
// that tone is measured; full scale over that residual is the dynamic range.

#include <cmath>
#include <vector>

#include "analysis_support.h"
#include "primitives.h"
#include "tsaa_tests.h"

namespace tsaa::lib {
namespace {

constexpr int32_t kLead = 3000;
constexpr int32_t kTail = 2000;
// The display spectra keep their window; the figures take a narrower-skirted
// one so that its leakage stays below a 24-bit recording's own noise.
constexpr double kDisplayBeta = 9.0;
constexpr double kFigureBeta = 20.0;
// The analyzer looks for the tone near this frequency whatever was played;
// the generator's tone has to lie within the search span.
constexpr float kToneFrequency = 1000.0f;
constexpr float kSearchSpan = 0.05f;
constexpr float kSearchStep = 0.0001f;
// Ten bins either side hold the main lobe (+-6.4 bins) of the beta 20 window
// and the first side lobes.
constexpr float kNotchBins = 10.0f;

struct Band {
  float lo;
  float hi;
};

// Power of everything in the band outside the notch around the tone.
double ResidualPower(const std::vector<float>& s, float sampleRate, float fTone, float hw, Band band) {
  return double(BandPower(s.data(), kFigureFft, fTone + hw, band.hi, sampleRate)) +
         double(BandPower(s.data(), kFigureFft, band.lo, fTone - hw, sampleRate));
}

struct RangeFigures {
  float dr;
  float drA;
};

// Full scale over the residual; nothing left at all is no figure, not 400 dB.
float RangeOrNone(double residualPower) {
  const float db = DbOrNone(std::sqrt(residualPower));
  return std::isnan(db) ? db : -db;
}

// `s` holds the channel's linear spectrum and is weighted in place. Without
// the tone the residual says nothing about the range: no figures.
RangeFigures MeasureChannel(std::vector<float>& s, const std::vector<float>& gains, float sampleRate, float fTone,
                            float hw, Band band) {
  if (!ToneStandsOut(s.data(), kFigureFft, fTone, hw, sampleRate))
    return {NoMeasurement(), NoMeasurement()};
  RangeFigures f{};
  f.dr = RangeOrNone(ResidualPower(s, sampleRate, fTone, hw, band));
  ApplyWeighting(s, gains);
  f.drA = RangeOrNone(ResidualPower(s, sampleRate, fTone, hw, band));
  return f;
}

// Too short to hold the figure block: nothing measured.
void WriteNoMeasurement(DRResult& r) {
  r.drLeft = r.drRight = r.drALeft = r.drARight = NoMeasurement();
  r.dcLeft = r.dcRight = NoMeasurement();
  FillSilentSpectra(r.spectra);
}

void AnalyzeDynamicRange(float* left, float* right, int32_t count, float sampleRate, int32_t reserved, DRResult& r,
                         AnalysisFlags flags) {
  if (!UsableRate(sampleRate) || !HasSamples(left, right, count, kLead, kFigureFft) || count - kLead - kTail <= 0) {
    WriteNoMeasurement(r);
    return;
  }
  const int32_t n = count - kLead - kTail;
  View v = MakeView(left, right, count, sampleRate, reserved);
  const DcOffsets dc = MeasureAndRemoveDc(v, kLead, n);
  r.dcLeft = dc.left;
  r.dcRight = dc.right;

  WriteAveragedSpectra(r.spectra, 4, left + kLead, right + kLead, n, kDisplayBeta);

  g_grid.sampleRate = sampleRate;
  std::vector<float> gains(kFigureBins);
  AWeightingTable(sampleRate, flags.legacyWeighting, gains.data());
  std::vector<float> s(kFigureBins);
  BlockSpectrum(kFigureFft, left + kLead, kFigureBeta, false, s.data());

  // Found once on the left and used for both channels.
  const float fTone = PeakFrequencyNear(s.data(), kToneFrequency, kSearchSpan, kSearchStep);
  const float hw = kNotchBins * sampleRate / float(kFigureFft);
  const Band band = flags.band2020 ? Band{20.0f, 20000.0f} : Band{0.0f, sampleRate / 2.0f};

  const RangeFigures l = MeasureChannel(s, gains, sampleRate, fTone, hw, band);
  BlockSpectrum(kFigureFft, right + kLead, kFigureBeta, false, s.data());
  const RangeFigures rt = MeasureChannel(s, gains, sampleRate, fTone, hw, band);
  r.drLeft = l.dr;
  r.drALeft = l.drA;
  r.drRight = rt.dr;
  r.drARight = rt.drA;
}

}  // namespace
}  // namespace tsaa::lib

extern "C" {

TSAA_EXPORT void DRGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                  float toneFrequency, float toneLevel) {
  const tsaa::lib::OutputWindows windows;
  if (left == nullptr || right == nullptr || count <= 0) return;
  tsaa::lib::View v = tsaa::lib::MakeView(left, right, count, sampleRate, reserved);
  tsaa::lib::ClearChannels(v, count);
  v.targetMode = 2;
  tsaa::lib::AddTone(v, 0, count, toneFrequency, toneLevel, 0.0);
}

TSAA_EXPORT void DRAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                DRResult* result, int32_t /*fftSize: the pair's own size is used*/,
                                int32_t range2020) {
  if (result == nullptr) return;
  tsaa::lib::AnalyzeDynamicRange(left, right, count, sampleRate, reserved, *result, tsaa::lib::DecodeFlags(range2020));
}

}  // extern "C"
