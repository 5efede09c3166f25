// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Swept-frequency intermodulation: a pair of equal tones 1000 Hz apart sweeping
// upwards; the analyzer follows the pair on a 600-point grid. Internals shared
// with the unit tests.

#include <cstdint>
#include <span>

namespace tsaa::lib::imdswept {

constexpr int32_t kGridPoints = 600;
constexpr float kStartFrequency = 2000.0f;
constexpr float kPairSpacing = 1000.0f;

struct SweepConstants {
  float top = 0.0f;  // fs/2 - 1000: where the lower tone ends
  float rate = 0.0f; // ln(top/2000) / count per sample
};

SweepConstants ComputeConstants(int32_t count, float sampleRate);
// The analysis grid, uniform in sqrt(f) from 2491.67 Hz to below `top`.
void FillGrid(float top, std::span<float> freq);
int32_t BlockSize(float sampleRate);
// Exponential smoothing forwards then backwards, so the result has no lag.
void SmoothTwoWay(std::span<float> x, float factor);

}  // namespace tsaa::lib::imdswept
