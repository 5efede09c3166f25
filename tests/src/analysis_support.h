// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small pieces shared by the single-tone and noise analyzers: the fixed
// 65536-point figure block, input checks that keep every read inside the
// caller's arrays, the A-weighting of a linear spectrum and the display
// spectra written into the caller's SpectrumPair.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "primitives.h"
#include "tsaa_tests.h"

namespace tsaa::lib {

// Figures always come from one block of this size, whatever the display size.
inline constexpr int32_t kFigureFft = 65536;
inline constexpr int32_t kFigureBins = kFigureFft / 2 + 1;

// The DC offset of each channel over [start, start + n) in percent of full
// scale; both channels are then shifted to zero mean.
struct DcOffsets {
  float left;
  float right;
};
inline DcOffsets MeasureAndRemoveDc(View& v, int32_t start, int32_t n) {
  DcOffsets dc{};
  v.target = v.left;
  v.targetMode = 0;
  dc.left = ChannelMean(v, start, n) * 100.0f;
  v.target = v.right;
  v.targetMode = 1;
  dc.right = ChannelMean(v, start, n) * 100.0f;
  RemoveDC(v, start, n);
  return dc;
}

// A figure the analyzer could not measure (the tone or the signal was not
// there, or there was nothing to measure) is written as NaN, never as a
// number that could pass for a result.
inline float NoMeasurement() { return std::numeric_limits<float>::quiet_NaN(); }

// dB of an amplitude, or no measurement where ToDb would give its -400 floor.
inline float DbOrNone(double amplitude) { return amplitude >= 1e-20 ? ToDb(amplitude) : NoMeasurement(); }

// The analyzers' range2020 argument: bit 0 limits the figures to 20 Hz - 20 kHz,
// bit 1 selects the legacy A-weighting table.
struct AnalysisFlags {
  bool band2020;
  bool legacyWeighting;
};
inline AnalysisFlags DecodeFlags(int32_t flags) {
  return {(flags & kBand2020Flag) != 0, (flags & kLegacyWeightingFlag) != 0};
}

// True when the power within +-hw of f stands at least 10 dB above each of
// the two bands of the same width beside it: the tone is there. Compared with
// its own surroundings, a weak tone beside a strong one is still found; a
// silent spectrum has no tone.
inline bool ToneStandsOut(const float* s, int32_t n, double f, double hw, double sampleRate) {
  const double tone = BandPower(s, n, f - hw, f + hw, sampleRate);
  if (!(tone > 0.0)) return false;
  const double below = BandPower(s, n, f - 3.0 * hw, f - hw, sampleRate);
  const double above = BandPower(s, n, f + hw, f + 3.0 * hw, sampleRate);
  return tone > 10.0 * std::max(below, above);
}

inline bool ValidFftSize(int32_t n) { return n >= 8 && (n & (n - 1)) == 0; }

inline bool UsableRate(float sampleRate) { return std::isfinite(sampleRate) && sampleRate > 0.0f; }

// True when both channels exist and [first, first + length) lies inside them.
inline bool HasSamples(const float* left, const float* right, int32_t count, int64_t first, int64_t length) {
  return left != nullptr && right != nullptr && first >= 0 && length >= 0 && first + length <= count;
}

// Multiplies the linear bins 0 ... 32768 of a 65536-point spectrum by the gains.
inline void ApplyWeighting(std::span<float> spectrum, std::span<const float> gains) {
  for (size_t i = 0; i < spectrum.size() && i < gains.size(); ++i) spectrum[i] *= gains[i];
}

// Ratio of two RMS values in percent; a silent total reads 100 %.
inline float PercentOfTotal(double part, double total) {
  if (!(total > 0.0)) return 100.0f;
  return static_cast<float>(std::sqrt(part) / total * 100.0);
}

// The display size the caller's pair was created with, or 0 when the pair
// cannot be written (missing, or a size no transform has).
inline int32_t DisplaySize(const SpectrumPair* spectra) {
  if (spectra == nullptr || spectra->left == nullptr || spectra->right == nullptr) return 0;
  return ValidFftSize(spectra->fftSize) ? spectra->fftSize : 0;
}

// Every bin of the caller's pair at -400 dB (nothing was measured).
inline void FillSilentSpectra(SpectrumPair* spectra) {
  const int32_t n = DisplaySize(spectra);
  for (int32_t k = 0; n > 0 && k <= n / 2; ++k) {
    spectra->left[k] = -400.0f;
    spectra->right[k] = -400.0f;
  }
}

// Averaged display spectra of `n` samples from `left`/`right` into the caller's
// pair, at the size the pair was created with. The analyzers' fftSize argument
// names the same size; taking it from the container means a caller that passes
// a different number is never written past.
inline void WriteAveragedSpectra(SpectrumPair* spectra, int32_t stepDivisor, const float* left, const float* right,
                                 int32_t n, double beta) {
  const int32_t size = DisplaySize(spectra);
  if (size == 0) return;
  if (n < size || left == nullptr || right == nullptr) {
    FillSilentSpectra(spectra);
    return;
  }
  AveragedSpectrum(left, right, n, size / stepDivisor, size, beta, spectra->left, spectra->right);
}

}  // namespace tsaa::lib
