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
constexpr double kBeta = 9.0;
// The analyzer looks for the tone near this frequency whatever was played;
// the generator's tone has to lie within the search span.
constexpr float kToneFrequency = 1000.0f;
constexpr float kSearchSpan = 0.05f;
constexpr float kSearchStep = 0.0001f;
// Five bins either side hold the whole main lobe of the beta 9 window.
constexpr float kNotchBins = 5.0f;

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

// `s` holds the channel's linear spectrum and is weighted in place.
RangeFigures MeasureChannel(std::vector<float>& s, const std::vector<float>& gains, float sampleRate, float fTone,
                            float hw, Band band) {
  RangeFigures f{};
  f.dr = -ToDb(std::sqrt(ResidualPower(s, sampleRate, fTone, hw, band)));
  ApplyWeighting(s, gains);
  f.drA = -ToDb(std::sqrt(ResidualPower(s, sampleRate, fTone, hw, band)));
  return f;
}

// Too short to hold the figure block: no range at all rather than a flattering one.
void WriteNoMeasurement(DRResult& r) {
  r.drLeft = r.drRight = r.drALeft = r.drARight = 0.0f;
  r.dcLeft = r.dcRight = 0.0f;
  FillSilentSpectra(r.spectra);
}

void AnalyzeDynamicRange(float* left, float* right, int32_t count, float sampleRate, int32_t reserved, DRResult& r,
                         bool range2020) {
  if (!UsableRate(sampleRate) || !HasSamples(left, right, count, kLead, kFigureFft) || count - kLead - kTail <= 0) {
    WriteNoMeasurement(r);
    return;
  }
  const int32_t n = count - kLead - kTail;
  View v = MakeView(left, right, count, sampleRate, reserved);
  const DcOffsets dc = MeasureAndRemoveDc(v, kLead, n);
  r.dcLeft = dc.left;
  r.dcRight = dc.right;

  WriteAveragedSpectra(r.spectra, 4, left + kLead, right + kLead, n, kBeta);

  g_grid.sampleRate = sampleRate;
  std::vector<float> gains(kFigureBins);
  AWeightingTable(sampleRate, gains.data());
  std::vector<float> s(kFigureBins);
  BlockSpectrum(kFigureFft, left + kLead, kBeta, false, s.data());

  // Found once on the left and used for both channels.
  const float fTone = PeakFrequencyNear(s.data(), kToneFrequency, kSearchSpan, kSearchStep);
  const float hw = kNotchBins * sampleRate / float(kFigureFft);
  const Band band = range2020 ? Band{20.0f, 20000.0f} : Band{0.0f, sampleRate / 2.0f};

  const RangeFigures l = MeasureChannel(s, gains, sampleRate, fTone, hw, band);
  BlockSpectrum(kFigureFft, right + kLead, kBeta, false, s.data());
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
  tsaa::lib::AnalyzeDynamicRange(left, right, count, sampleRate, reserved, *result, range2020 != 0);
}

}  // extern "C"
