// SPDX-License-Identifier: GPL-3.0-or-later
// Swept-frequency intermodulation: sweep constants, the analysis grid, the
// sweeping pair, and the curves of clean and distorted pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "swept_imd.h"
#include "tsaa_tests.h"

namespace {

using namespace tsaa::lib::imdswept;

constexpr float kFs = 44100.0f;
constexpr int32_t kCount = 160000;  // the stretch length at 44100 Hz
constexpr float kPairLevel = -3.0f;

// The pair written independently of the generator: phases summed in double,
// the lower tone at 2000 e^{n rate}, the fades at both ends.
std::vector<float> Pair(int32_t count, float fs) {
  const SweepConstants c = ComputeConstants(count, fs);
  const double amp = std::pow(10.0, kPairLevel / 20.0) / 2.0;
  std::vector<float> x(static_cast<size_t>(count));
  double p1 = 0.0, p2 = 0.0;
  for (int32_t n = 0; n < count; ++n) {
    const double f1 = float(2000.0 * std::exp(double(float(double(n) * c.rate))));
    p1 += 2.0 * std::numbers::pi * f1 / fs;
    p2 += 2.0 * std::numbers::pi * (f1 + 1000.0) / fs;
    double g = 1.0;
    if (n < 100) g = n / 100.0;
    if (n >= count - 100) g = 1.0 - (n - (count - 100)) / 100.0;
    x[size_t(n)] = float(g * amp * (std::sin(p1) + std::sin(p2)));
  }
  return x;
}

struct Analysis {
  std::vector<float> freq, a, b;
  ResponseCurves rc;
  ImdSweptResult r{};
  Analysis() : freq(kGridPoints), a(kGridPoints), b(kGridPoints) {
    rc = {freq.data(), a.data(), b.data(), kGridPoints, 0.0f, a.data(), 0};
    r.curves = &rc;
  }
};

void AnalyzePair(Analysis& out, std::vector<float> left, std::vector<float> right, int32_t range2020,
         float f1 = 3000.0f, float f2 = 8000.0f, float f3 = 15000.0f) {
  ImdSweptAnalyzeInput(left.data(), right.data(), int32_t(left.size()), kFs, 0, &out.r, range2020, f1, f2, f3);
}

// Declared first: in a fresh process the analyzer works from the recording's
// own length and rate before any generator has run.
TEST(ImdSweptAnalyze, BeforeAnyGeneratorFollowsTheSweepOfThisLength) {
  const std::vector<float> pair = Pair(kCount, kFs);
  Analysis an;
  AnalyzePair(an, pair, pair, 0);
  EXPECT_EQ(an.rc.sampleRate, kFs);
  EXPECT_LT(*std::max_element(an.a.begin(), an.a.end()), -80.0f);
  EXPECT_LT(*std::max_element(an.b.begin(), an.b.end()), -80.0f);
}

TEST(ImdSweptLayout, ConstantsGridAndBlockSize) {
  const SweepConstants c = ComputeConstants(kCount, kFs);
  EXPECT_FLOAT_EQ(c.top, 21050.0f);
  EXPECT_NEAR(c.rate, std::log(21050.0 / 2000.0) / kCount, 1e-12);

  std::vector<float> grid(kGridPoints);
  FillGrid(c.top, grid);
  struct Point { size_t j; float f; };
  for (const Point p : {Point{0, 2491.67f}, Point{1, 2507.23f}, Point{100, 4287.03f}, Point{300, 9330.21f},
                        Point{599, 20481.55f}})
    EXPECT_NEAR(grid[p.j], p.f, 0.01f) << p.j;
  FillGrid(ComputeConstants(kCount, 96000.0f).top, grid);
  EXPECT_NEAR(grid[599], 46345.13f, 0.02f);

  struct Block { float fs; int32_t n; };
  for (const Block b : {Block{44100.0f, 2048}, Block{60000.0f, 2048}, Block{96000.0f, 4096},
                        Block{120000.0f, 4096}, Block{192000.0f, 8192}})
    EXPECT_EQ(BlockSize(b.fs), b.n) << b.fs;
}

TEST(ImdSweptGenerate, PairOnBothChannelsMatchesIndependentSynthesis) {
  std::vector<float> left(kCount, 9.0f), right(kCount, 9.0f);
  ImdSweptGenerateOutput(left.data(), right.data(), kCount, kFs, 0, kPairLevel);
  EXPECT_EQ(left, right);
  const std::vector<float> ref = Pair(kCount, kFs);
  double worst = 0.0;
  for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, double(std::fabs(left[i] - ref[i])));
  EXPECT_LT(worst, 1e-4);
  EXPECT_EQ(left[0], 0.0f);  // the fade-in starts at zero
  EXPECT_NEAR(*std::max_element(left.begin(), left.end()), std::pow(10.0, kPairLevel / 20.0), 0.01);
}

TEST(ImdSweptAnalyze, CleanPairProductAndOptionalBandAboveTwentyKilohertz) {
  std::vector<float> pair(kCount), right(kCount);
  ImdSweptGenerateOutput(pair.data(), right.data(), kCount, kFs, 0, kPairLevel);
  const double pairRms = std::pow(10.0, kPairLevel / 20.0) / 2.0;  // two tones of amplitude A/2

  // A clean pair: far below -80 dB everywhere, on both channels.
  Analysis clean;
  AnalyzePair(clean, pair, pair, 0);
  EXPECT_LT(*std::max_element(clean.a.begin(), clean.a.end()), -80.0f);
  EXPECT_LT(*std::max_element(clean.b.begin(), clean.b.end()), -80.0f);
  EXPECT_LT(clean.r.imdLeftAt2, 0.01f);
  EXPECT_LT(clean.r.imdRightAt2, 0.01f);
  EXPECT_EQ(clean.rc.selected, clean.rc.curveB);
  EXPECT_NEAR(clean.freq[599], 20481.55f, 0.01f);

  // A difference-frequency product (f2 - f1 = 1000 Hz) 40 dB below the pair on
  // the left only, and a product at 21 kHz 40 dB below the pair on the right.
  auto with = [&](double f) {
    std::vector<float> x = pair;
    const double amp = 0.01 * pairRms * std::sqrt(2.0);
    for (size_t n = 0; n < x.size(); ++n) x[n] += float(amp * std::sin(2.0 * std::numbers::pi * f * n / kFs));
    return x;
  };
  const std::vector<float> low = with(1000.0), high = with(21000.0);
  for (const int32_t range2020 : {0, 1}) {
    Analysis an;
    AnalyzePair(an, low, high, range2020);
    // The lower band starts at the notch width, 800 Hz up to a pair centre of
    // 16 kHz and wider above; the 1000 Hz product is read in full below that.
    for (size_t j = 0; j < 540; ++j) ASSERT_NEAR(an.a[j], -40.0f, 1.0f) << j;
    EXPECT_NEAR(an.r.imdLeftAt1, 1.0f, 0.12f);
    EXPECT_NEAR(an.r.imdLeftAt2, 1.0f, 0.12f);
    EXPECT_NEAR(an.r.imdLeftAt3, 1.0f, 0.12f);
    // While the notch around the pair stays clear of 21 kHz the right curve
    // reads the product, unless the band is cut at 20 kHz.
    for (size_t j = 0; j < 400; ++j) {
      if (range2020)
        ASSERT_LT(an.b[j], -80.0f) << j;
      else
        ASSERT_NEAR(an.b[j], -40.0f, 1.0f) << j;
    }
  }
}

TEST(ImdSweptAnalyze, SilentChannelReadsMinus250) {
  std::vector<float> pair(kCount), right(kCount);
  ImdSweptGenerateOutput(pair.data(), right.data(), kCount, kFs, 0, kPairLevel);
  Analysis an;
  AnalyzePair(an, pair, std::vector<float>(kCount, 0.0f), 0);
  for (float v : an.b) ASSERT_EQ(v, -250.0f);
  EXPECT_NEAR(an.r.imdRightAt1, std::pow(10.0, -12.5) * 100.0, 1e-16);
}

TEST(ImdSweptSmoothing, ForwardThenBackwardIsSymmetric) {
  std::vector<float> x(kGridPoints, 0.0f);
  x[300] = 1.0f;
  SmoothTwoWay(x, 0.3f);
  EXPECT_GT(x[300], 0.0f);
  EXPECT_LT(x[300], 1.0f);
  for (size_t k = 1; k < 40; ++k) {
    EXPECT_GT(x[300 - k], 0.0f) << k;
    EXPECT_NEAR(x[300 + k], x[300 - k], 1e-6f * x[300]) << k;
  }
  // The spread keeps falling away from the outlier.
  EXPECT_LT(x[310], x[305]);
}

TEST(ImdSweptAnalyze, ShortRecordingAndMissingRecordAreSafe) {
  std::vector<float> left(1000, 0.1f), right(1000, 0.1f);
  Analysis an;
  AnalyzePair(an, left, right, 0);
  for (float v : an.a) ASSERT_TRUE(std::isfinite(v));
  ImdSweptAnalyzeInput(left.data(), right.data(), 1000, kFs, 0, nullptr, 0, 1.0f, 2.0f, 3.0f);
}

}  // namespace
