// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Impulse response of the measured path: by an exponential sweep and its
// inverse filter, or by a maximal-length sequence and cross-correlation.
// Internals shared with the unit tests.

#include <cstdint>
#include <span>

namespace tsaa::lib::ir {

constexpr int32_t kMlsLength = 262143;      // 2^18 - 1
constexpr int32_t kMlsTransform = 524288;   // 2^19
constexpr int32_t kMlsResponse = 1024;
constexpr int32_t kMlsPeakIndex = 511;
constexpr int32_t kSweepSilence = 1000;     // silent samples before and after the sweep

// The first out.size() (at most kMlsLength) samples of the sequence, +-0.3.
void MlsSequence(std::span<float> out);

struct FadeLengths {
  int32_t in = 0;
  int32_t out = 0;
};
// Fade lengths of the sweep block of `count` samples.
FadeLengths SweepFades(int32_t count, float sampleRate);
// Transform size of the sweep deconvolution: the power of two >= 2 count - 2000.
int64_t DeconvolutionSize(int32_t count);

}  // namespace tsaa::lib::ir
