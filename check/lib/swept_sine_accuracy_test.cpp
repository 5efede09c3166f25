// SPDX-License-Identifier: GPL-3.0-or-later
// Swept sine read right at every rate: a clean path reads flat from 20 Hz, and
// a path with known second- and third-order terms reads its true harmonic
// distortion, each harmonic counted once, wherever the two bands meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tsaa_tests.h"

namespace {

constexpr int32_t kCount = 800000;  // the program's length at every rate
constexpr int32_t kPoints = 600;

struct Reading {
  std::vector<float> freq = std::vector<float>(kPoints), a = std::vector<float>(kPoints),
                     b = std::vector<float>(kPoints);
  FRSResult r{};
};

std::vector<float> Sweep(float rate) {
  std::vector<float> left(kCount), right(kCount);
  FRSGenerateOutput(left.data(), right.data(), kCount, rate, 0);
  return left;
}

Reading Analyze(std::vector<float> left, float rate) {
  std::vector<float> right(left.size(), 0.0f);
  std::vector<double> work(32768, 0.0);
  std::vector<float> spectrum(8193, 0.0f);
  Reading out;
  ResponseCurves rc{out.freq.data(), out.a.data(), out.b.data(), kPoints, 0.0f, out.a.data(), 0};
  out.r.curves = &rc;
  FRSAnalyzeInput(left.data(), right.data(), kCount, rate, 0, &out.r, work.data(), spectrum.data(), nullptr, 0, 0);
  out.r.curves = nullptr;
  return out;
}

// The generator's level profile (dB at frequency f).
double SweepLevelDb(double f) {
  if (f <= 100.0) return -3.0;
  if (f <= 1000.0) return -3.0 - 3.0 * std::log10(f / 100.0);
  return -6.0 - 4.0 * std::log(f / 1000.0);
}

class SweptSineAtRate : public testing::TestWithParam<float> {};

TEST_P(SweptSineAtRate, CleanPathIsFlatFrom20Hz) {
  const float rate = GetParam();
  const Reading r = Analyze(Sweep(rate), rate);
  double worst = 0.0;
  for (int i = 0; i < kPoints; ++i) {
    if (r.freq[size_t(i)] < 20.0f || r.freq[size_t(i)] >= 20000.0f) continue;
    EXPECT_NEAR(r.a[size_t(i)], 0.0f, 0.02f) << rate << " Hz at " << r.freq[size_t(i)];
    worst = std::max(worst, std::fabs(double(r.a[size_t(i)])));
  }
  RecordProperty("worst_deviation_db", std::to_string(worst));
  EXPECT_NEAR(r.r.maxFull, 0.0f, 0.02f);
  EXPECT_NEAR(r.r.minFull, 0.0f, 0.02f);
}

// y = x + a2 x^2 + a3 x^3 on a tone of amplitude A: second harmonic a2 A^2 / 2,
// third a3 A^3 / 4, fundamental A + 3 a3 A^3 / 4.
TEST_P(SweptSineAtRate, SecondAndThirdHarmonicsCountedOnce) {
  const float rate = GetParam();
  const double a2 = 2.0e-3 / std::sqrt(0.5), a3 = 4.0e-3 / 0.5;  // each -60 dB at -3 dB
  std::vector<float> device = Sweep(rate);
  for (float& v : device) {
    const double x = v;
    v = float(x + a2 * x * x + a3 * x * x * x);
  }
  const Reading r = Analyze(device, rate);
  // At 96 kHz and above the 800000-sample sweep passes the bottom octave so
  // fast that a block long enough to resolve 20 Hz holds the fundamental up to
  // where its own second harmonic starts: below 50 Hz part of that harmonic is
  // given to the fundamental, and the reading may fall up to 2.5 dB short.
  const double resolvedFrom = rate > 90000.0f ? 50.0 : 20.0;
  double worst = 0.0;
  for (int i = 0; i < kPoints; ++i) {
    const double f = r.freq[size_t(i)];
    // Both harmonics inside the band, and away from its top where the blocks are shortest.
    if (f < 20.0 || 3.0 * f > std::min(0.4 * rate, 20000.0)) continue;
    const double amp = std::pow(10.0, SweepLevelDb(f) / 20.0);
    const double h2 = a2 * amp * amp / 2.0, h3 = a3 * amp * amp * amp / 4.0;
    const double truth = 20.0 * std::log10(std::hypot(h2, h3) / (amp + 0.75 * a3 * amp * amp * amp));
    if (f < resolvedFrom) {
      EXPECT_LT(r.b[size_t(i)], truth + 0.3) << rate << " Hz at " << f;
      EXPECT_GT(r.b[size_t(i)], truth - 2.5) << rate << " Hz at " << f;
      continue;
    }
    EXPECT_NEAR(r.b[size_t(i)], truth, 0.3) << rate << " Hz at " << f;
    worst = std::max(worst, std::fabs(r.b[size_t(i)] - truth));
  }
  RecordProperty("worst_distortion_error_db", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Rates, SweptSineAtRate,
                         testing::Values(44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f));

}  // namespace
