// SPDX-License-Identifier: GPL-3.0-or-later
// Noise level: the device is fed digital silence and each recorded channel's
// noise is measured, unweighted and A-weighted, with its peak and DC offset.

#include <cmath>
#include <vector>

#include "analysis_support.h"
#include "primitives.h"
#include "tsaa_tests.h"

namespace tsaa::lib {
namespace {

// The recording is trusted only from sample 3000 to 2000 samples before its end:
// the lead-in and the tail may hold the device's switching transients.
constexpr int32_t kLead = 3000;
constexpr int32_t kTail = 2000;
constexpr double kBeta = 4.0;

struct NoiseFigures {
  float noise;
  float noiseA;
};

// Figures of one channel from its single 65536-point block; `work` receives
// the block's linear spectrum and is weighted in place.
NoiseFigures MeasureChannel(const float* samples, float sampleRate, float lo, float hi,
                            const std::vector<float>& gains, std::vector<float>& work) {
  BlockSpectrum(kFigureFft, samples, kBeta, false, work.data());
  NoiseFigures f{};
  // A channel of digital silence has no noise to measure: no figure, not -400 dB.
  f.noise = DbOrNone(std::sqrt(BandPower(work.data(), kFigureFft, lo, hi, sampleRate)));
  ApplyWeighting(work, gains);
  f.noiseA = DbOrNone(std::sqrt(BandPower(work.data(), kFigureFft, lo, hi, sampleRate)));
  return f;
}

// A recording too short to hold the figure block measures nothing.
void WriteNoMeasurement(NoiseResult& r) {
  r.noiseLeft = r.noiseRight = r.noiseALeft = r.noiseARight = NoMeasurement();
  r.peakLeft = r.peakRight = NoMeasurement();
  r.dcLeft = r.dcRight = NoMeasurement();
  FillSilentSpectra(r.spectra);
}

// The peak of a silent channel is no figure either.
float PeakOrNone(const View& v, int32_t n) {
  const float db = PeakLevelDb(v, n);
  return db > -400.0f ? db : NoMeasurement();
}

void AnalyzeNoise(float* left, float* right, int32_t count, float sampleRate, int32_t reserved, NoiseResult& r,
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

  WriteAveragedSpectra(r.spectra, 2, left + kLead, right + kLead, n, kBeta);

  v.target = left;
  v.targetMode = 0;
  r.peakLeft = PeakOrNone(v, n);
  v.target = right;
  v.targetMode = 1;
  r.peakRight = PeakOrNone(v, n);

  g_grid.sampleRate = sampleRate;
  std::vector<float> gains(kFigureBins);
  AWeightingTable(sampleRate, flags.legacyWeighting, gains.data());
  const float lo = flags.band2020 ? 20.0f : 0.0f;
  const float hi = flags.band2020 ? 20000.0f : sampleRate / 2.0f;

  std::vector<float> work(kFigureBins);
  const NoiseFigures l = MeasureChannel(left + kLead, sampleRate, lo, hi, gains, work);
  const NoiseFigures rt = MeasureChannel(right + kLead, sampleRate, lo, hi, gains, work);
  r.noiseLeft = l.noise;
  r.noiseALeft = l.noiseA;
  r.noiseRight = rt.noise;
  r.noiseARight = rt.noiseA;
}

}  // namespace
}  // namespace tsaa::lib

extern "C" {

TSAA_EXPORT void NsGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved) {
  const tsaa::lib::OutputWindows windows;
  if (left == nullptr || right == nullptr || count <= 0) return;
  tsaa::lib::View v = tsaa::lib::MakeView(left, right, count, sampleRate, reserved);
  tsaa::lib::ClearChannels(v, count);
}

TSAA_EXPORT void NsAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                NoiseResult* result, int32_t /*fftSize: the pair's own size is used*/,
                                int32_t range2020) {
  if (result == nullptr) return;
  tsaa::lib::AnalyzeNoise(left, right, count, sampleRate, reserved, *result, tsaa::lib::DecodeFlags(range2020));
}

}  // extern "C"
