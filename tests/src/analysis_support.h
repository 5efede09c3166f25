#pragma once
// Small pieces shared by the single-tone and noise analyzers: the fixed
// 65536-point figure block, input checks that keep every read inside the
// caller's arrays, the A-weighting of a linear spectrum and the display
// spectra written into the caller's SpectrumPair.

#include <cmath>
#include <cstdint>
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
