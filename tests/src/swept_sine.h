// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Swept-sine frequency response: one exponential sweep from 16 Hz on the left
// channel, followed through the recording on a 600-point grid. Internals shared
// with the unit tests.

#include <cstdint>
#include <span>

namespace tsaa::lib::frs {

constexpr int32_t kGridPoints = 600;
constexpr float kSweepStart = 16.0f;

struct SweepShape {
  int32_t fTop = 0;   // trunc(fs/2 - 50)
  int32_t k = 0;      // fTop div 16: the sweep ends at 16 k Hz
  float kappa = 0.0f; // ln(k) / count per sample
};

SweepShape ComputeSweep(int32_t count, float sampleRate);
// The level the generator plays at frequency f (dB, falling above 100 Hz).
double SweepLevelDb(double f);
// The analysis grid: 20 Hz to just below fs/2 - 2000, dense at the top.
void FillGrid(float sampleRate, std::span<float> freq);
// Weighted mean over neighbours within a frequency ratio of 1.15.
void SmoothCurves(std::span<const float> freq, std::span<float> a, std::span<float> b);

}  // namespace tsaa::lib::frs
