// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two containers behind every spectrum and response curve: amplitude
// spectra in dB on a uniform grid, and levels in dB over a frequency list.
// Both are plain values; copying one copies all its arrays.

#include <cstdint>
#include <span>
#include <vector>

namespace tsaa {

struct SpectrumData {
  SpectrumData() = default;
  // Arrays are allocated and zeroed; bins = fftSize / 2 + 1, binWidth = sampleRate / fftSize.
  SpectrumData(int32_t channels, int32_t fftSize, float sampleRate);

  std::vector<std::vector<float>> spectra;  // [channel][bin], dB
  int32_t channels = 0;
  int32_t fftSize = 0;
  int32_t bins = 0;
  float sampleRate = 0.0f;
  float binWidth = 0.0f;

  std::span<float> channel(int32_t c) { return spectra.at(size_t(c)); }
  std::span<const float> channel(int32_t c) const { return spectra.at(size_t(c)); }

  // Linear interpolation between the two neighbouring bins; 0 Hz or below gives
  // bin 0, sampleRate / 2 or above the last bin. -400 (silence) for a channel
  // that does not exist.
  float ValueAt(float frequency, int32_t channel) const;
};

struct MinMax {
  float max;
  float min;
};

struct FRData {
  FRData() = default;
  // Arrays are allocated and zeroed; capacity = points.
  FRData(int32_t channels, int32_t points, float sampleRate);

  std::vector<float> frequencies;          // Hz, ascending
  std::vector<std::vector<float>> levels;  // [channel][point], dB
  int32_t channels = 0;
  int32_t capacity = 0;
  int32_t points = 0;
  float sampleRate = 0.0f;

  std::span<float> row(int32_t c) { return levels.at(size_t(c)); }
  std::span<const float> row(int32_t c) const { return levels.at(size_t(c)); }

  // Maximum and minimum over the points with low <= f < high, walking the list
  // from the first point not below `low` to the first at or above `high`.
  // Points without a measurement (NaN) are skipped; a band without a measured
  // point (or a missing channel) gives NaN for both.
  MinMax RangeMinMax(float low, float high, int32_t channel) const;
  // RangeMinMax of the channel whose span (max - min) is largest: a response
  // is only as flat as its worse channel, and NaN when a channel has none.
  MinMax WorseRangeMinMax(float low, float high) const;
};

}  // namespace tsaa
