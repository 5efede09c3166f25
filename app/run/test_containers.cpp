// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/test_containers.h"

#include <algorithm>

namespace tsaa {

// Each channel holds fftSize / 2 + 1 bins, zero-filled: 65536 gives 32769.
SpectrumBuffers::SpectrumBuffers(int32_t fftSize, float sampleRate)
    : left_(size_t(fftSize / 2 + 1), 0.0f), right_(size_t(fftSize / 2 + 1), 0.0f), sampleRate_(sampleRate) {
  // The pair points into the vectors, which are never resized afterwards. Copying is deleted so
  // these pointers cannot end up aimed at another object's arrays.
  pair_.left = left_.data();
  pair_.right = right_.data();
  pair_.sampleRate = sampleRate;
  pair_.fftSize = fftSize;
}

SpectrumData SpectrumBuffers::ToData() const {
  // The values are copied out, so the result outlives these buffers.
  SpectrumData d(2, pair_.fftSize, sampleRate_);
  std::copy(left_.begin(), left_.end(), d.channel(0).begin());
  std::copy(right_.begin(), right_.end(), d.channel(1).begin());
  return d;
}

// A negative point count is clamped to zero, which leaves every array empty.
CurveBuffers::CurveBuffers(int32_t points, float sampleRate)
    : freq_(size_t(std::max(points, 0)), 0.0f),
      a_(size_t(std::max(points, 0)), 0.0f),
      b_(size_t(std::max(points, 0)), 0.0f),
      sampleRate_(sampleRate) {
  curves_.freq = freq_.data();
  curves_.curveA = a_.data();
  curves_.curveB = b_.data();
  curves_.count = std::max(points, 0);
  curves_.sampleRate = sampleRate;
  // Curve A is the selected curve, matching selectedIndex 0.
  curves_.selected = a_.data();
  curves_.selectedIndex = 0;
}

FRData CurveBuffers::ToData() const {
  // The row length is taken from the stored arrays, which is the clamped point count.
  FRData d(2, int32_t(freq_.size()), sampleRate_);
  std::copy(freq_.begin(), freq_.end(), d.frequencies.begin());
  std::copy(a_.begin(), a_.end(), d.row(0).begin());
  std::copy(b_.begin(), b_.end(), d.row(1).begin());
  return d;
}

}  // namespace tsaa
