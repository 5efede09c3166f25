// SPDX-License-Identifier: GPL-3.0-or-later
// Distortion at a set of tones read right at every rate: a clean path reads
// clean at every tone, and a path with a known second-order term y = x + a x^2
// reads its distortion, a A / 2 at amplitude A, at both thresholds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tsaa_tests.h"

namespace {

// The program's defaults: 20 tones from 100 Hz to 10 kHz, rising from -30 dB,
// read at -15 dB and -6 dB.
constexpr float kF1 = 100.0f, kF2 = 10000.0f, kStartLevel = -30.0f, kLevelA = -15.0f, kLevelB = -6.0f;
constexpr int32_t kTones = 20;

struct Reading {
  std::vector<float> freq, a, b;
};

std::vector<float> Generate(float rate) {
  const int32_t count = ThdAcTellSize(rate, kF1, kF2, kTones, kStartLevel);
  std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
  ThdAcGenerateOutput(left.data(), right.data(), count, rate, 24, kF1, kF2, kTones, kStartLevel);
  return left;
}

Reading Analyze(std::vector<float> left, float rate, int32_t measuredReference) {
  std::vector<float> right(left.size(), 0.0f);
  Reading r{std::vector<float>(kTones), std::vector<float>(kTones), std::vector<float>(kTones)};
  ResponseCurves rc{r.freq.data(), r.a.data(), r.b.data(), kTones, 0.0f, r.a.data(), 0};
  ThdAcResult result{};
  result.curves = &rc;
  ThdAcAnalyzeInput(left.data(), right.data(), int32_t(left.size()), rate, 0, &result, kLevelA, kLevelB, 0,
                    measuredReference);
  return r;
}

class ThdAcAtRate : public testing::TestWithParam<float> {};

TEST_P(ThdAcAtRate, CleanPathReadsBelowMinus120dBAtEveryTone) {
  const float rate = GetParam();
  const std::vector<float> clean = Generate(rate);
  for (const int32_t measured : {1, 0}) {
    const Reading r = Analyze(clean, rate, measured);
    for (int32_t s = 0; s < kTones; ++s) {
      EXPECT_LT(r.a[size_t(s)], -120.0f) << rate << " Hz, tone " << r.freq[size_t(s)] << ", ref " << measured;
      EXPECT_LT(r.b[size_t(s)], -120.0f) << rate << " Hz, tone " << r.freq[size_t(s)] << ", ref " << measured;
    }
  }
}

TEST_P(ThdAcAtRate, SecondOrderTermReadsItsTrueDistortion) {
  const float rate = GetParam();
  std::vector<float> device = Generate(rate);
  // a chosen for -60 dB at the first threshold: amplitude A = sqrt(2) 10^(-15/20).
  const double ampA = std::sqrt(2.0) * std::pow(10.0, kLevelA / 20.0);
  const double ampB = std::sqrt(2.0) * std::pow(10.0, kLevelB / 20.0);
  const double a = 2.0 * 1e-3 / ampA;
  for (float& x : device) x = float(double(x) + a * double(x) * double(x));
  const double truthA = 20.0 * std::log10(a * ampA / 2.0);  // -60 dB
  const double truthB = 20.0 * std::log10(a * ampB / 2.0);  // -51.0 dB
  for (const int32_t measured : {1, 0}) {
    const Reading r = Analyze(device, rate, measured);
    for (int32_t s = 0; s < kTones; ++s) {
      EXPECT_NEAR(r.a[size_t(s)], truthA, 0.1) << rate << " Hz, tone " << r.freq[size_t(s)] << ", ref " << measured;
      EXPECT_NEAR(r.b[size_t(s)], truthB, 0.1) << rate << " Hz, tone " << r.freq[size_t(s)] << ", ref " << measured;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, ThdAcAtRate,
                         testing::Values(44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f));

}  // namespace
