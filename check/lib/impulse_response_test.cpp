// SPDX-License-Identifier: GPL-3.0-or-later
// Impulse response: the maximal-length sequence and its correlation, the sweep
// block and its deconvolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "impulse_response.h"
#include "primitives.h"
#include "tsaa_tests.h"

namespace {

using namespace tsaa::lib;
using namespace tsaa::lib::ir;

// Mean square of the Kaiser weights of a 1024 block, to undo KaiserWindowRms.
double KaiserGainAt(int32_t i, int32_t n, double beta) {
  // A block of ones comes out holding the weights themselves, so w[i] is the factor the window
  // applies at index i; the peak expectation in the correlation test multiplies by it.
  std::vector<double> w(size_t(n), 1.0);
  KaiserWindowRms(w.data(), n, beta);
  return w[size_t(i)];
}

// Plus and minus counts sum to 262143 = 2^18 - 1; a maximal-length 18-stage register yields one
// more one than zero per period, hence 131072 against 131071.
TEST(MlsSequence, StartsWithOnePositiveThenSeventeenNegativeAndIsBalanced) {
  std::vector<float> s(kMlsLength);
  MlsSequence(s);
  EXPECT_FLOAT_EQ(s[0], 0.3f);
  for (int i = 1; i <= 17; ++i) EXPECT_FLOAT_EQ(s[size_t(i)], -0.3f) << i;
  EXPECT_FLOAT_EQ(s[18], 0.3f);  // b18 = b0 xor b7
  const auto plus = std::count(s.begin(), s.end(), 0.3f);
  const auto minus = std::count(s.begin(), s.end(), -0.3f);
  EXPECT_EQ(plus, 131072);
  EXPECT_EQ(minus, 131071);
  // The register's recurrence holds over the whole period.
  for (size_t i = 0; i + 18 < s.size(); ++i) {
    const bool b0 = s[i] > 0, b7 = s[i + 7] > 0, b18 = s[i + 18] > 0;
    ASSERT_EQ(b18, b0 != b7) << i;
  }
}

TEST(MlsGenerate, FillsBothChannelsAndSilenceOnlyBeyondTheSequence) {
  struct Case { int32_t count; };
  // Three lengths: exactly one period, a period plus 5000 samples that must turn to silence, and
  // 1000 samples that cut the sequence short with no silence; the 7.0 fill exposes any sample left
  // unwritten.
  for (const Case c : {Case{kMlsLength}, Case{kMlsLength + 5000}, Case{1000}}) {
    std::vector<float> left(size_t(c.count), 7.0f), right(size_t(c.count), 7.0f);
    MLSGenerateOutput(left.data(), right.data(), c.count);
    const int32_t seq = std::min(c.count, kMlsLength);
    for (int32_t i = 0; i < seq; ++i) {
      ASSERT_EQ(std::fabs(left[size_t(i)]), 0.3f) << i;
      ASSERT_EQ(left[size_t(i)], right[size_t(i)]) << i;
    }
    for (int32_t i = seq; i < c.count; ++i) {
      ASSERT_EQ(left[size_t(i)], 0.0f) << i;
      ASSERT_EQ(right[size_t(i)], 0.0f) << i;
    }
  }
}

TEST(MlsAnalyze, SequenceItselfPeaksAt511WithFullCorrelation) {
  const int32_t count = kMlsLength + 3000;
  for (const int32_t delay : {0, 37}) {
    std::vector<float> left(size_t(count), 0.0f), right(size_t(count), 5.0f);
    std::vector<float> seq(kMlsLength);
    MlsSequence(seq);
    // Shifting by delay drops the sequence's last delay samples, so only 262143 - delay products
    // add up at lag 0.
    std::copy(seq.begin(), seq.end() - delay, left.begin() + delay);
    MLSAnalyzeInput(left.data(), right.data(), count);

    const auto peak = std::max_element(left.begin(), left.end(),
                                       [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(peak - left.begin(), kMlsPeakIndex) << delay;
    // 2^-17 * (262143 - delay) * 0.09 before the window; the window's own gain at index 511.
    const double expected = (kMlsLength - delay) * 0.09 / 131072.0 * KaiserGainAt(kMlsPeakIndex, 1024, 7.0);
    EXPECT_NEAR(left[kMlsPeakIndex], expected, 1e-5 * expected) << delay;
    // Everything else is tiny: the sequence correlates with itself only at lag 0.
    for (int32_t j = 0; j < kMlsResponse; ++j)
      if (j != kMlsPeakIndex) {
        ASSERT_LT(std::fabs(left[size_t(j)]), 0.01 * expected) << j;
      }
    // Past kMlsResponse the left channel is zeroed, while the right channel gets the sequence over
    // its first period and keeps its 5.0 fill after it.
    for (int32_t j = kMlsResponse; j < count; ++j) ASSERT_EQ(left[size_t(j)], 0.0f) << j;
    for (int32_t j = 0; j < kMlsLength; ++j) ASSERT_EQ(right[size_t(j)], seq[size_t(j)]) << j;
    for (int32_t j = kMlsLength; j < count; ++j) ASSERT_EQ(right[size_t(j)], 5.0f) << j;
  }
}

// Pinned values for a 400000-sample block at 44100 Hz; 1048576 is 2^20.
TEST(SweepBlock, FadeLengthsAndTransformSize) {
  const FadeLengths f = SweepFades(400000, 44100.0f);
  EXPECT_EQ(f.in, 38976);
  EXPECT_EQ(f.out, 1928);
  EXPECT_EQ(DeconvolutionSize(400000), 1048576);
}

TEST(SweepBlock, SilentEndsHalfAmplitudeAndOptionalRightChannel) {
  const int32_t count = 400000;
  std::vector<float> left(size_t(count), 9.0f), right(size_t(count), 9.0f), alone(size_t(count), 9.0f);
  IRGenerateOutput(left.data(), right.data(), count, 44100.0f);
  // A null right channel still yields the same left samples as the stereo call.
  IRGenerateOutput(alone.data(), nullptr, count, 44100.0f);
  EXPECT_EQ(left, right);
  EXPECT_EQ(left, alone);
  for (int32_t i = 0; i < kSweepSilence; ++i) {
    ASSERT_EQ(left[size_t(i)], 0.0f);
    ASSERT_EQ(left[size_t(count - 1 - i)], 0.0f);
  }
  // Between the fades the sweep has amplitude 0.5.
  const auto mid = std::minmax_element(left.begin() + 50000, left.begin() + 390000);
  EXPECT_NEAR(*mid.second, 0.5f, 1e-4);
  EXPECT_NEAR(*mid.first, -0.5f, 1e-4);
  // The fade-in starts near zero.
  EXPECT_LT(std::fabs(left[kSweepSilence]), 1e-8);
  // The phase A (e^{Ki} - 1), with A = 24 pi / (fs K), reaches pi at
  // i = ln(1 + fs K / 24) / K: a sweep starting at 12 Hz.
  int32_t firstCrossing = -1;
  // Starts two samples past the silence and skips a zero predecessor, so the fade's first samples
  // near zero do not count as a crossing.
  for (int32_t i = kSweepSilence + 2; i < count; ++i)
    if ((left[size_t(i)] > 0) != (left[size_t(i - 1)] > 0) && left[size_t(i - 1)] != 0.0f) {
      firstCrossing = i - kSweepSilence;
      break;
    }
  // Sweep from 12 Hz to 22050 Hz over count - 2000 samples: k is about 1.888e-5, and the first
  // crossing is expected near 1806 samples after the silence, within 1.5.
  const double k = std::log(22050.0 / 12.0) / (count - 2000);
  EXPECT_NEAR(firstCrossing, std::log(1.0 + 44100.0 * k / 24.0) / k, 1.5);
}

// Peak index and the worst level (dB relative to the peak) more than 50
// samples away from it.
struct PeakShape {
  int32_t index;
  double peak;
  double worstAwayDb;
};
// Strict > keeps the earliest index on ties; if every sample beyond 50 of the peak is zero,
// worstAwayDb is minus infinity and still passes the -30 dB check.
PeakShape Shape(const std::vector<float>& h, int32_t n) {
  int32_t p = 0;
  for (int32_t j = 1; j < n; ++j)
    if (std::fabs(h[size_t(j)]) > std::fabs(h[size_t(p)])) p = j;
  double worst = 0.0;
  for (int32_t j = 0; j < n; ++j)
    if (std::abs(j - p) > 50) worst = std::max(worst, double(std::fabs(h[size_t(j)])));
  return {p, h[size_t(p)], 20.0 * std::log10(worst / std::fabs(h[size_t(p)]))};
}

TEST(SweepAnalyze, PureDelayGivesOneCleanPeakAndLeavesTheRestAlone) {
  const int32_t count = 400000;
  const int32_t n = count - 2000;
  const float fs = 44100.0f;
  std::vector<float> sweep(static_cast<size_t>(count));
  IRGenerateOutput(sweep.data(), nullptr, count, fs);
  for (const int32_t delay : {0, 100}) {
    std::vector<float> left(size_t(count), 0.0f), right(size_t(count), 3.0f);
    std::copy(sweep.begin(), sweep.end() - delay, left.begin() + delay);
    // The last 2000 samples are saved to check that the analysis leaves them as they were.
    const std::vector<float> tail(left.end() - 2000, left.end());
    ResponseCurves curves{};
    FRSResult record{1.0f, 2.0f, 3.0f, 4.0f, &curves};
    // A byte copy of the record, so memcmp can show that this call with mode 1 writes no field of
    // it.
    const FRSResult before = record;
    IRAnalyzeInput(left.data(), right.data(), count, fs, 0, &record, 1);

    const PeakShape s = Shape(left, n);
    // Both delays expect the same index, n / 2 - 1 = 198999 for this n of 398000.
    EXPECT_EQ(s.index, n / 2 - 1) << delay;
    EXPECT_LT(s.worstAwayDb, -30.0) << delay;
    EXPECT_GT(s.peak, 0.0) << delay;  // a straight path keeps its polarity
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), left.end() - 2000)) << delay;
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return x == 3.0f; })) << delay;
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << delay;
    RecordProperty("peak_delay_" + std::to_string(delay), std::to_string(s.peak));
    RecordProperty("away_db_delay_" + std::to_string(delay), std::to_string(s.worstAwayDb));
  }
}

TEST(SweepAnalyze, TooShortOrNullInputIsLeftAlone) {
  std::vector<float> left(1500, 0.25f), right(1500, 0.25f);
  // 1500 samples are too few: analysis leaves the input unchanged, while generation writes silence
  // over all of it.
  IRAnalyzeInput(left.data(), right.data(), 1500, 44100.0f, 0, nullptr, 0);
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.25f; }));
  IRGenerateOutput(left.data(), right.data(), 1500, 44100.0f);
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.0f; }));
  // Null buffers with a long count must return without touching memory; reaching the end of the
  // test is the check.
  IRAnalyzeInput(nullptr, nullptr, 400000, 44100.0f, 0, nullptr, 0);
  MLSAnalyzeInput(nullptr, nullptr, 400000);
}

}  // namespace
