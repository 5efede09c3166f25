// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The containers a Test hands to an analyzer: arrays it owns for the call,
// viewed through the library's SpectrumPair or ResponseCurves, then copied
// into the result's own container.

#include <cstdint>
#include <vector>

#include "app/results/spectrum_data.h"
#include "tsaa_tests.h"

namespace tsaa {

// Two spectra of fftSize / 2 + 1 values at the input rate.
class SpectrumBuffers {
 public:
  SpectrumBuffers(int32_t fftSize, float sampleRate);
  SpectrumBuffers(const SpectrumBuffers&) = delete;
  SpectrumBuffers& operator=(const SpectrumBuffers&) = delete;
  SpectrumPair* pair() { return &pair_; }
  SpectrumData ToData() const;

 private:
  std::vector<float> left_, right_;
  SpectrumPair pair_{};
  float sampleRate_;
};

// A frequency list and two curves of `points` values; the selected curve is the first.
class CurveBuffers {
 public:
  CurveBuffers(int32_t points, float sampleRate);
  CurveBuffers(const CurveBuffers&) = delete;
  CurveBuffers& operator=(const CurveBuffers&) = delete;
  ResponseCurves* curves() { return &curves_; }
  FRData ToData() const;

 private:
  std::vector<float> freq_, a_, b_;
  ResponseCurves curves_{};
  float sampleRate_;
};

}  // namespace tsaa
