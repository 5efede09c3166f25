// SPDX-License-Identifier: GPL-3.0-or-later
// Intermodulation analyzer against twin tones with known products.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "lib/measure_signals.h"
#include "tsaa_tests.h"

using namespace tsaa::check;

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kCount = 132300;  // 3 s
// 60 Hz and 7 kHz at 4:1, the usual twin tone.
constexpr double kF1 = 60.0, kF2 = 7000.0;
constexpr double kA1 = 0.4, kA2 = 0.1;

struct Component {
  double frequency;
  double amplitude;
};

std::vector<float> TwinTone(double scale, const std::vector<Component>& extra, size_t count = kCount,
                            double rate = kRate) {
  std::vector<float> x(count);
  AddSine(x, rate, kF1 * scale, kA1);
  AddSine(x, rate, kF2 * scale, kA2, 1.0);
  for (const Component& c : extra) AddSine(x, rate, c.frequency, c.amplitude, 2.0);
  return x;
}

IMDResult Analyze(std::vector<float>& left, std::vector<float>& right, bool range2020 = false, float rate = kRate) {
  IMDResult r{};
  IMDAnalyzeInput(left.data(), right.data(), int32_t(left.size()), rate, 0, &r, float(kF1), float(kF2), 6.0f, 18.0f,
                  4096, range2020 ? 1 : 0);
  return r;
}

// Counted products in percent of the whole RMS.
double ExpectedPercent(const std::vector<Component>& counted, const std::vector<Component>& all) {
  double p = 0.0, total = kA1 * kA1 + kA2 * kA2;
  for (const Component& c : counted) p += c.amplitude * c.amplitude;
  for (const Component& c : all) total += c.amplitude * c.amplitude;
  return std::sqrt(p / total) * 100.0;
}

struct ImdCase {
  std::string name;
  double scale;                    // tones off nominal by this factor
  std::vector<Component> counted;  // products that count
  std::vector<Component> ignored;  // energy that must not count
};

class KnownProducts : public testing::TestWithParam<ImdCase> {};

TEST_P(KnownProducts, ReadTheirRatioToTheTotal) {
  const ImdCase& c = GetParam();
  std::vector<Component> all = c.counted;
  all.insert(all.end(), c.ignored.begin(), c.ignored.end());
  std::vector<float> left = TwinTone(c.scale, all), right = TwinTone(c.scale, all);
  const IMDResult r = Analyze(left, right);
  const double expected = ExpectedPercent(c.counted, all);
  if (c.counted.empty()) {
    EXPECT_LT(r.imdLeft, 0.001f);
    EXPECT_LT(r.imdRight, 0.001f);
    EXPECT_LT(r.imdALeft, 0.001f);
  } else {
    EXPECT_NEAR(r.imdLeft, expected, expected * 0.02);
    EXPECT_NEAR(r.imdRight, expected, expected * 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownProducts,
    testing::Values(ImdCase{"PureTones", 1.0, {}, {}},
                    ImdCase{"DifferenceProduct", 1.0, {{kF2 - kF1, 0.001}}, {}},
                    ImdCase{"SumAndSecondHarmonic", 1.0, {{kF2 + kF1, 0.0005}, {2 * kF2, 0.0003}}, {}},
                    ImdCase{"BelowTwentyHertzNeverCounts", 1.0, {}, {{10.0, 0.05}}},
                    ImdCase{"TonesOnePercentHigh", 1.01, {{(kF2 - kF1) * 1.01, 0.001}}, {}},
                    ImdCase{"TonesOnePercentLow", 0.99, {{(kF2 - kF1) * 0.99, 0.001}}, {}}),
    [](const testing::TestParamInfo<ImdCase>& i) { return i.param.name; });

// A product at 6940 Hz is weighted by the curve's value there: -0.49 dB for the
// IEC 61672-1 curve (its closed form; the standard's table gives -0.1 at 6.3 kHz
// and -1.1 at 8 kHz), +0.07 dB for the legacy table. The figure stays relative
// to the unweighted total.
TEST(Intermodulation, WeightedFigureOfAProductNear7kHz) {
  for (const auto& [flags, db] : {std::pair{0, -0.4874}, std::pair{2, 0.0708}}) {
    std::vector<float> left = TwinTone(1.0, {{kF2 - kF1, 0.001}}), right = left;
    IMDResult r{};
    IMDAnalyzeInput(left.data(), right.data(), int32_t(left.size()), kRate, 0, &r, float(kF1), float(kF2), 5.0f,
                    17.0f, 4096, flags);
    const double expected = ExpectedPercent({{kF2 - kF1, 0.001}}, {{kF2 - kF1, 0.001}}) * std::pow(10.0, db / 20);
    EXPECT_NEAR(r.imdALeft, expected, expected * 0.005) << flags;
  }
}

// The tones are found on the left only. Shifted by 2 %, the right channel's
// 61.2 Hz tone still falls inside the +-6.7 Hz notch at 60 Hz, but its 7140 Hz
// tone lies far outside the notch at 7000 Hz: the right channel has no high
// tone where the left one found it, so it has no figure.
TEST(Intermodulation, RightChannelIsNotchedAtTheLeftChannelsTones) {
  std::vector<float> left = TwinTone(1.0, {}), right = TwinTone(1.02, {});
  const IMDResult r = Analyze(left, right);
  EXPECT_LT(r.imdLeft, 0.001f);
  EXPECT_TRUE(std::isnan(r.imdRight));
  EXPECT_TRUE(std::isnan(r.imdARight));
}

// Without its tones a channel has no products to measure: no figure (NaN),
// not 100 %. A channel with the high tone only is no measurement either.
TEST(Intermodulation, ChannelWithoutItsTonesIsNoMeasurement) {
  std::vector<float> left = TwinTone(1.0, {}), right(kCount, 0.0f);
  const IMDResult r = Analyze(left, right);
  EXPECT_TRUE(std::isnan(r.imdRight));
  EXPECT_TRUE(std::isnan(r.imdARight));
  EXPECT_LT(r.imdLeft, 0.001f);
  std::vector<float> highOnly(kCount, 0.0f), left2 = TwinTone(1.0, {});
  AddSine(highOnly, kRate, kF2, kA2);
  AddWhiteNoise(highOnly, 1e-5, 3);
  const IMDResult r2 = Analyze(left2, highOnly);
  EXPECT_TRUE(std::isnan(r2.imdRight));
}

// A high tone 60 dB below the low one is still a tone: its channel is
// measured (a product at 1 kHz of 1e-5 reads its share of the total).
TEST(Intermodulation, AWeakHighToneIsStillFound) {
  std::vector<float> left(kCount);
  AddSine(left, kRate, kF1, kA1);
  AddSine(left, kRate, kF2, kA1 * 1e-3, 1.0);
  AddSine(left, kRate, 1000.0, 1e-5, 2.0);
  std::vector<float> right = left;
  const IMDResult r = Analyze(left, right);
  const double total = std::sqrt(kA1 * kA1 * (1.0 + 1e-6) + 1e-10);
  EXPECT_NEAR(r.imdLeft, 1e-5 / total * 100.0, 1e-5 / total * 100.0 * 0.02);
}

TEST(Intermodulation, Range2020DropsProductsAbove20kHz) {
  const float rate = 96000.0f;
  for (bool range : {false, true}) {
    std::vector<float> left = TwinTone(1.0, {{30000.0, 0.001}}, 200000, rate), right = left;
    const IMDResult r = Analyze(left, right, range, rate);
    const double expected = ExpectedPercent({{30000.0, 0.001}}, {{30000.0, 0.001}});
    if (range)
      EXPECT_LT(r.imdLeft, 0.001f);
    else
      EXPECT_NEAR(r.imdLeft, expected, expected * 0.02);
  }
}

TEST(Intermodulation, GeneratorPlaysBothTonesWithFades) {
  std::vector<float> left(kCount, 0.5f), right(kCount, 0.5f);
  IMDGenerateOutput(left.data(), right.data(), kCount, kRate, 0, float(kF1), float(kF2), 6.0f, 18.0f);
  const double a1 = std::pow(10.0, -6.0 / 20), a2 = std::pow(10.0, -18.0 / 20);
  const double w1 = 2.0 * std::numbers::pi * kF1 / kRate, w2 = 2.0 * std::numbers::pi * kF2 / kRate;
  EXPECT_EQ(left[0], 0.0f);
  for (size_t n : {size_t(4000), size_t(70000), size_t(kCount - 501)}) {
    EXPECT_NEAR(left[n], a1 * std::sin(w1 * double(n + 1)) + a2 * std::sin(w2 * double(n + 1)), 4e-6) << n;
    EXPECT_EQ(left[n], right[n]);
  }
  const IMDResult r = Analyze(left, right);
  EXPECT_LT(r.imdLeft, 0.001f);
  EXPECT_LT(r.imdRight, 0.001f);
}

}  // namespace
