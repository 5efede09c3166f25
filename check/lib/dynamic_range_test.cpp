// SPDX-License-Identifier: GPL-3.0-or-later
// Dynamic range analyzer: a quiet tone is notched out and the residual read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "lib/measure_signals.h"
#include "tsaa_tests.h"

using namespace tsaa::check;

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kCount = 132300;  // 3 s
// Mean power gain of the IEC 61672-1 A-weighting curve over 0 ... 22050 Hz
// (offline, by numerical integration of its closed form).
constexpr double kWeightingLoss44k = -2.405;

struct Stereo {
  std::vector<float> left = std::vector<float>(kCount), right = std::vector<float>(kCount);
};

DRResult Analyze(Stereo& s, SpectrumPair* spectra = nullptr, bool range2020 = false) {
  DRResult r{};
  r.spectra = spectra;
  DRAnalyzeInput(s.left.data(), s.right.data(), kCount, kRate, 0, &r, 4096, range2020 ? 1 : 0);
  return r;
}

TEST(DynamicRange, PureQuietToneLeavesNearlyNothing) {
  Stereo s;
  AddSine(s.left, kRate, 1000.0, 0.001);
  AddSine(s.right, kRate, 1000.0, 0.001, 1.0);
  const DRResult r = Analyze(s);
  // The figure window's side lobes outside the notch stay more than 150 dB
  // below the tone; what is left is mostly the offset the DC removal leaves
  // (the tone's own mean over the whole stretch, about -145 dB). Without the
  // notch the tone alone would read 63 dB.
  for (float v : {r.drLeft, r.drRight, r.drALeft, r.drARight}) EXPECT_GT(v, 138.0f);
}

// Tone at -60 dB plus white noise of RMS 1e-4: the residual is the noise, 80 dB
// below full scale (the twenty notched bins hold 0.06 % of it). Covers a tone off
// the nominal 1000 Hz that still lies in the search span.
class ToneInNoise : public testing::TestWithParam<double> {};

TEST_P(ToneInNoise, ReadsTheNoiseBelowFullScale) {
  Stereo s;
  AddSine(s.left, kRate, GetParam(), 0.001);
  AddSine(s.right, kRate, GetParam(), 0.001, 0.5);
  AddWhiteNoise(s.left, 1e-4, 3);
  AddWhiteNoise(s.right, 1e-4, 4);
  OwnedSpectrumPair sp(4096, kRate);
  const DRResult r = Analyze(s, &sp.pair);
  EXPECT_NEAR(r.drLeft, 80.0, 0.3);
  EXPECT_NEAR(r.drRight, 80.0, 0.3);
  EXPECT_NEAR(r.drALeft, 80.0 - kWeightingLoss44k, 0.3);
  EXPECT_NEAR(r.drARight, 80.0 - kWeightingLoss44k, 0.3);
  // The display spectrum shows the tone at its level (beta 9 lobe, mean-1 window).
  const size_t bin = size_t(std::lround(GetParam() * 4096 / kRate));
  EXPECT_NEAR(std::max({sp.left[bin - 1], sp.left[bin], sp.left[bin + 1]}), -60.0, 1.0);  // scalloping
}

INSTANTIATE_TEST_SUITE_P(Frequencies, ToneInNoise, testing::Values(1000.0, 997.0, 1040.0));

TEST(DynamicRange, RightChannelIsNotchedAtTheLeftChannelsTone) {
  Stereo s;
  AddSine(s.left, kRate, 1000.0, 0.001);
  AddSine(s.right, kRate, 1030.0, 0.001);
  AddWhiteNoise(s.left, 1e-4, 5);
  AddWhiteNoise(s.right, 1e-4, 6);
  const DRResult r = Analyze(s);
  EXPECT_NEAR(r.drLeft, 80.0, 0.3);
  // The right tone lies outside the notch: the right channel has no tone where
  // the left one found it, so it has no range to measure.
  EXPECT_TRUE(std::isnan(r.drRight));
  EXPECT_TRUE(std::isnan(r.drARight));
}

TEST(DynamicRange, DcIsReportedAndRemoved) {
  Stereo s;
  AddSine(s.left, kRate, 1000.0, 0.001);
  AddSine(s.right, kRate, 1000.0, 0.001);
  AddWhiteNoise(s.left, 1e-4, 7);
  AddWhiteNoise(s.right, 1e-4, 8);
  AddConstant(s.left, 0.002);
  AddConstant(s.right, -0.01);
  const DRResult r = Analyze(s);
  EXPECT_NEAR(r.dcLeft, 0.2, 1e-3);
  EXPECT_NEAR(r.dcRight, -1.0, 1e-3);
  EXPECT_NEAR(r.drLeft, 80.0, 0.3);
  EXPECT_NEAR(r.drRight, 80.0, 0.3);
}

// Where the tone is not found there is no range to measure: NaN, never the
// 400 dB "Excellent" of an empty residual. Silence; noise alone; and a -60 dB
// tone quantised to 8 bits without dither, which rounds to nothing.
TEST(DynamicRange, ToneNotFoundIsNoMeasurement) {
  Stereo silent;
  const DRResult a = Analyze(silent);
  for (float v : {a.drLeft, a.drRight, a.drALeft, a.drARight}) EXPECT_TRUE(std::isnan(v)) << v;

  Stereo noise;
  AddWhiteNoise(noise.left, 1e-3, 11);
  AddWhiteNoise(noise.right, 1e-3, 12);
  const DRResult b = Analyze(noise);
  for (float v : {b.drLeft, b.drRight, b.drALeft, b.drARight}) EXPECT_TRUE(std::isnan(v)) << v;

  Stereo eightBit;
  AddSine(eightBit.left, kRate, 997.0, 0.001);
  AddSine(eightBit.right, kRate, 997.0, 0.001);
  for (auto* ch : {&eightBit.left, &eightBit.right})
    for (float& x : *ch) x = std::round(x * 128.0f) / 128.0f;
  const DRResult c = Analyze(eightBit);
  for (float v : {c.drLeft, c.drRight, c.drALeft, c.drARight}) EXPECT_TRUE(std::isnan(v)) << v;

  // The same tone kept on the left only: the right has no figure, the left its own.
  Stereo oneSided;
  AddSine(oneSided.left, kRate, 1000.0, 0.001);
  AddWhiteNoise(oneSided.left, 1e-4, 13);
  AddWhiteNoise(oneSided.right, 1e-4, 14);
  const DRResult d = Analyze(oneSided);
  EXPECT_NEAR(d.drLeft, 80.0, 0.3);
  EXPECT_TRUE(std::isnan(d.drRight));
}

// With the 20 Hz - 20 kHz option at 96000 Hz, a 30 kHz tone is no residual.
TEST(DynamicRange, Range2020IgnoresUltrasound) {
  const float rate = 96000.0f;
  const int32_t count = 200000;
  for (int range : {0, 1}) {
    std::vector<float> left(count), right(count);
    AddSine(left, rate, 1000.0, 0.001);
    AddSine(right, rate, 1000.0, 0.001);
    AddSine(left, rate, 30000.0, 0.01);
    AddWhiteNoise(left, 1e-5, 9);
    DRResult r{};
    DRAnalyzeInput(left.data(), right.data(), count, rate, 0, &r, 4096, range);
    if (range)
      EXPECT_GT(r.drLeft, 95.0f);
    else
      EXPECT_NEAR(r.drLeft, -Db(0.01 / std::sqrt(2.0)), 0.1);
  }
}

TEST(DynamicRange, GeneratorPlaysTheToneOnBothChannelsWithoutFades) {
  Stereo s;
  DRGenerateOutput(s.left.data(), s.right.data(), kCount, kRate, 0, 997.0f, -60.0f);
  const double w = 2.0 * std::numbers::pi * 997.0 / kRate;
  for (size_t n : {size_t(0), size_t(1), size_t(50000), size_t(kCount - 1)}) {
    // Sample n carries the phase of n + 1 steps.
    EXPECT_NEAR(s.left[n], 0.001 * std::sin(w * double(n + 1)), 2e-8) << n;
    EXPECT_EQ(s.left[n], s.right[n]);
  }
  const DRResult r = Analyze(s);
  EXPECT_GT(r.drLeft, 120.0f);
}

}  // namespace
