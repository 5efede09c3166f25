// SPDX-License-Identifier: GPL-3.0-or-later
// Stereo crosstalk: the tone table, the two bursts, and the leakage read back
// from recordings whose leakage is known.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "crosstalk.h"
#include "lib/biquad.h"
#include "lib/measure_signals.h"
#include "tsaa_tests.h"

using namespace tsaa::check;
using tsaa::lib::CurrentCrosstalkTable;
using tsaa::lib::kCrosstalkRows;

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kCount = 176400;  // 4 s: both 65536-sample blocks fit

std::vector<float> TableFrequencies() {
  std::vector<float> f;
  for (const ToneEntry& t : CurrentCrosstalkTable()) f.push_back(t.frequency);
  return f;
}

// The two bursts built here in double precision from the table's frequencies:
// every tone at -36 dB with the phase drawn from the library's random sequence
// (x = x * 214013 + 2531011, value (x >> 16) & 0x7FFF, seeded with 1), sample n
// carrying the phase of n + 1 steps; 100-sample fades; the right burst a copy
// of the left one from 0.54 of the length on.
struct Multitone {
  std::vector<float> left, right;
  size_t burst = 0, rightStart = 0;
};

Multitone BuildMultitone(int32_t count, double rate, const std::vector<float>& freqs) {
  Multitone m;
  m.left.assign(size_t(count), 0.0f);
  m.right.assign(size_t(count), 0.0f);
  m.burst = size_t(0.45 * count);
  const double a = std::pow(10.0, -36.0 / 20.0);
  std::vector<double> acc(m.burst, 0.0);
  uint32_t x = 1;
  for (float f : freqs) {
    x = x * 214013u + 2531011u;
    const double phase = double((x >> 16) & 0x7FFF) / 32767.0 * 2.0 * std::numbers::pi;
    const double w = 2.0 * std::numbers::pi * double(f) / rate;
    for (size_t n = 0; n < m.burst; ++n) acc[n] += a * std::sin(phase + w * double(n + 1));
  }
  const size_t fadeOut = size_t(0.45 * count - 100);
  for (size_t n = 0; n < m.burst; ++n) {
    double g = 1.0;
    if (n < 100) g = double(n) / 100.0;
    if (n >= fadeOut && n < fadeOut + 100) g *= 1.0 - double(n - fadeOut) / 100.0;
    m.left[n] = float(acc[n] * g);
  }
  m.rightStart = size_t(0.54 * count);
  std::copy_n(m.left.begin(), m.burst, m.right.begin() + long(m.rightStart));
  return m;
}

struct Analysis {
  CTResult result{};
  std::vector<float> freq = std::vector<float>(kCrosstalkRows), a = std::vector<float>(kCrosstalkRows),
                     b = std::vector<float>(kCrosstalkRows);
  ResponseCurves curves{};
};

void Analyze(Analysis& an, std::vector<float>& left, std::vector<float>& right, float rate = kRate,
             float f1 = 100.0f, float f2 = 1000.0f, float f3 = 10000.0f) {
  std::vector<float> scratch(32769);
  an.curves = ResponseCurves{an.freq.data(), an.a.data(), an.b.data(), kCrosstalkRows, 0.0f, an.a.data(), 0};
  an.result.curves = &an.curves;
  CTAnalyzeInput(left.data(), right.data(), int32_t(left.size()), rate, 0, &an.result, nullptr, scratch.data(), f1,
                 f2, f3);
}

TEST(CrosstalkTable, RowsAt44100FollowTheSegmentRule) {
  std::vector<float> l(kCount), r(kCount);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  const auto& t = CurrentCrosstalkTable();
  struct Row {
    int i;
    double f;
  };
  for (Row row : {Row{0, 4.0}, Row{1, 9.403}, Row{2, 14.805}, Row{9, 50.0}, Row{17, 107.615}, Row{41, 1072.96},
                  Row{128, 19716.07}, Row{129, 20027.88}, Row{135, 21761.13}})
    EXPECT_NEAR(t[row.i].frequency, row.f, 0.006) << row.i;
  EXPECT_NEAR(t[130].frequency - t[129].frequency, 288.875, 0.002);
  for (const ToneEntry& e : t) EXPECT_EQ(e.level, -36.0f);
  for (int i = 1; i < kCrosstalkRows; ++i) EXPECT_GT(t[i].frequency, t[i - 1].frequency);
}

TEST(CrosstalkTable, FrequenciesScaleWithTheRate) {
  std::vector<float> l(kCount), r(kCount);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  const std::vector<float> at44 = TableFrequencies();
  CTGenerateOutput(l.data(), r.data(), kCount, 48000.0f, 0);
  const std::vector<float> at48 = TableFrequencies();
  for (int i = 0; i < kCrosstalkRows; ++i) EXPECT_NEAR(at48[i], at44[i] * 48000.0 / 44100.0, at44[i] * 2e-6) << i;
  EXPECT_NEAR(at48[135], 21761.13 * 48000.0 / 44100.0, 0.01);
  EXPECT_LT(at48[135], 24000.0f);
}

TEST(Crosstalk, GeneratorWritesTheTwoBursts) {
  std::vector<float> l(kCount, 0.7f), r(kCount, -0.7f);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  const Multitone m = BuildMultitone(kCount, kRate, TableFrequencies());
  double worst = 0.0;
  for (size_t n = 0; n < size_t(kCount); ++n)
    worst = std::max({worst, std::abs(double(l[n]) - m.left[n]), std::abs(double(r[n]) - m.right[n])});
  EXPECT_LT(worst, 1e-5);
  EXPECT_EQ(l[0], 0.0f);
  // Silence outside the bursts is exact.
  for (size_t n = m.burst + 1; n < size_t(kCount); ++n) ASSERT_EQ(l[n], 0.0f) << n;
  for (size_t n = 0; n < m.rightStart; ++n) ASSERT_EQ(r[n], 0.0f) << n;
}

TEST(Crosstalk, PerfectSeparationReadsMinus364Everywhere) {
  std::vector<float> l(kCount), r(kCount);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  Analysis an;
  Analyze(an, l, r);
  const CTResult& res = an.result;
  for (float v : {res.ctLeftToRight100, res.ctRightToLeft100, res.ctLeftToRight1k, res.ctRightToLeft1k,
                  res.ctLeftToRight10k, res.ctRightToLeft10k})
    EXPECT_NEAR(v, -364.0f, 0.01f);
  for (int i = 0; i < kCrosstalkRows; ++i) {
    ASSERT_NEAR(an.a[i], -364.0f, 0.01f) << i;
    ASSERT_NEAR(an.b[i], -364.0f, 0.01f) << i;
  }
  EXPECT_EQ(an.freq, TableFrequencies());
  EXPECT_EQ(an.curves.selected, an.b.data());
  EXPECT_EQ(an.curves.selectedIndex, 1);
  EXPECT_EQ(an.curves.sampleRate, kRate);
}

// The left burst leaks into the right channel at -60 dB, the right burst into
// the left at -80 dB: the curves read those levels at every tone.
class KnownLeakage : public testing::TestWithParam<float> {};

TEST_P(KnownLeakage, ReadsTheLeakedLevel) {
  const float rate = GetParam();
  const int32_t count = int32_t(4 * rate);
  std::vector<float> l(count), r(count);
  CTGenerateOutput(l.data(), r.data(), count, rate, 0);
  Multitone m = BuildMultitone(count, rate, TableFrequencies());
  for (size_t n = 0; n < m.burst; ++n) {
    m.right[n] = float(1e-3 * m.left[n]);
    m.left[m.rightStart + n] = float(1e-4 * m.right[m.rightStart + n]);
  }
  Analysis an;
  Analyze(an, m.left, m.right, rate);
  const CTResult& res = an.result;
  // Read within 0.002 dB here; a window's coherent gain left in would cost 5 to 6.4 dB.
  EXPECT_NEAR(res.ctLeftToRight100, -60.0, 0.05);
  EXPECT_NEAR(res.ctLeftToRight1k, -60.0, 0.05);
  EXPECT_NEAR(res.ctLeftToRight10k, -60.0, 0.05);
  EXPECT_NEAR(res.ctRightToLeft100, -80.0, 0.05);
  EXPECT_NEAR(res.ctRightToLeft1k, -80.0, 0.05);
  EXPECT_NEAR(res.ctRightToLeft10k, -80.0, 0.05);
  for (int i = 0; i < kCrosstalkRows; ++i) {
    EXPECT_NEAR(an.a[i], -60.0, 0.05) << i;
    EXPECT_NEAR(an.b[i], -80.0, 0.05) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, KnownLeakage, testing::Values(44100.0f, 96000.0f, 192000.0f));

// A path with an 8 kHz low-pass on both channels and a flat -40 dB leak (before
// the filter), and a clock offset on the flat -60 dB leak of the plain path:
// crosstalk is the leak relative to what the driven channel recorded, so both
// read flat whatever the response and wherever the tones land between bins.
struct DeviceCase {
  float rate;
  double ppm;
  bool lowPass;
};

class CrosstalkDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(CrosstalkDevice, LeakReadsAgainstTheDrivenChannel) {
  const DeviceCase c = GetParam();
  const int32_t count = int32_t(4 * c.rate);
  std::vector<float> l(count), r(count);
  CTGenerateOutput(l.data(), r.data(), count, c.rate, 0);
  std::vector<float> freqs = TableFrequencies();
  for (float& f : freqs) f = float(f * (1.0 + c.ppm * 1e-6));
  Multitone m = BuildMultitone(count, c.rate, freqs);
  const double leak = c.lowPass ? 1e-2 : 1e-3;
  for (size_t n = 0; n < m.burst; ++n) {
    m.right[n] = float(leak * m.left[n]);
    m.left[m.rightStart + n] = float(leak * m.right[m.rightStart + n]);
  }
  if (c.lowPass) {
    const tsaa::check::Biquad lp = tsaa::check::Biquad::LowPass(8000.0, c.rate);
    lp.Run(m.left);
    lp.Run(m.right);
  }
  Analysis an;
  Analyze(an, m.left, m.right, c.rate);
  const double truth = Db(leak);
  const double tol = 0.02;
  for (float v : {an.result.ctLeftToRight100, an.result.ctRightToLeft100, an.result.ctLeftToRight1k,
                  an.result.ctRightToLeft1k, an.result.ctLeftToRight10k, an.result.ctRightToLeft10k})
    EXPECT_NEAR(v, truth, tol) << c.rate << " Hz, " << c.ppm << " ppm";
  for (int i = 0; i < kCrosstalkRows; ++i) {
    if (an.freq[i] < 20.0f || an.freq[i] > 20000.0f) continue;
    EXPECT_NEAR(an.a[i], truth, tol) << an.freq[i] << " Hz, " << c.rate << " Hz, " << c.ppm << " ppm";
    EXPECT_NEAR(an.b[i], truth, tol) << an.freq[i] << " Hz, " << c.rate << " Hz, " << c.ppm << " ppm";
  }
}

INSTANTIATE_TEST_SUITE_P(RatesOffsetsAndFilters, CrosstalkDevice,
                         testing::Values(DeviceCase{44100.0f, 0.0, true}, DeviceCase{48000.0f, 0.0, true},
                                         DeviceCase{96000.0f, 0.0, true}, DeviceCase{192000.0f, 0.0, true},
                                         DeviceCase{44100.0f, 1000.0, false}, DeviceCase{48000.0f, -1000.0, false},
                                         DeviceCase{96000.0f, 200.0, false}, DeviceCase{192000.0f, 1000.0, false},
                                         DeviceCase{48000.0f, 200.0, true}));

// Leakage through a first difference rises with frequency, so smoothing shows.
// The table's `measured` column keeps the raw right-into-left readings; the
// driven channel, played unchanged, reads its -36 dB within 0.01 dB.
TEST(Crosstalk, SmoothingSparesTheFourRowsAtEachEnd) {
  std::vector<float> l(kCount), r(kCount);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  Multitone m = BuildMultitone(kCount, kRate, TableFrequencies());
  for (size_t n = 1; n < m.burst; ++n)
    m.left[m.rightStart + n] = float(1e-2 * (m.right[m.rightStart + n] - m.right[m.rightStart + n - 1]));
  Analysis an;
  Analyze(an, m.left, m.right, kRate, 100.0f, 2000.0f, 10000.0f);
  const auto& t = CurrentCrosstalkTable();
  std::vector<double> raw(kCrosstalkRows);
  for (int i = 0; i < kCrosstalkRows; ++i) raw[i] = double(t[i].measured) - t[i].level;
  for (int i : {0, 1, 2, 3, 132, 133, 134, 135}) EXPECT_NEAR(an.b[i], raw[i], 0.01) << i;
  for (int k = 4; k < 132; ++k) {
    double mean = 0.0;
    for (int j = k - 4; j <= k + 4; ++j) mean += raw[j] / 9.0;
    EXPECT_NEAR(an.b[k], mean, 0.01) << k;
  }
  // The raw rows follow the difference's gain |2 sin(pi f / rate)|, 40 dB down.
  for (int i = 20; i < kCrosstalkRows; ++i)
    EXPECT_NEAR(raw[i], -40.0 + Db(2.0 * std::sin(std::numbers::pi * t[i].frequency / kRate)), 0.5) << i;

  // A report frequency of 2000 Hz reads the smoothed curve at 2000 Hz, linearly
  // between the rows around it.
  const int hi = int(std::find_if(an.freq.begin(), an.freq.end(), [](float f) { return f >= 2000.0f; }) -
                     an.freq.begin());
  const double u = (2000.0 - an.freq[hi - 1]) / (an.freq[hi] - an.freq[hi - 1]);
  EXPECT_NEAR(an.result.ctRightToLeft1k, an.b[hi - 1] + u * (an.b[hi] - an.b[hi - 1]), 1e-3);
  EXPECT_NEAR(an.result.ctRightToLeft1k, -40.0 + Db(2.0 * std::sin(std::numbers::pi * 2000.0 / kRate)), 0.5);
}

// Without a generator run at the recording's rate the analyzer builds the
// table for that rate itself rather than reading stale rows.
TEST(Crosstalk, AnalyzerBuildsTheTableForItsOwnRate) {
  std::vector<float> l(kCount), r(kCount);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  const int32_t count = 200000;
  std::vector<float> l2(count), r2(count);
  Analysis an;
  Analyze(an, l2, r2, 48000.0f);
  EXPECT_EQ(tsaa::lib::CrosstalkTableRate(), 48000.0f);
  EXPECT_NEAR(an.freq[0], 4.0 * 48000.0 / 44100.0, 1e-5);
  // Nothing recorded on either channel: no separation is claimed.
  EXPECT_EQ(an.result.ctLeftToRight1k, 0.0f);
}

// Too short for the blocks: no separation is claimed, nothing is read outside.
TEST(Crosstalk, TooShortRecordingReadsZeroDb) {
  std::vector<float> l(kCount), r(kCount);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  std::vector<float> shortL(140000), shortR(140000);
  Analysis an;
  Analyze(an, shortL, shortR);
  EXPECT_EQ(an.result.ctLeftToRight1k, 0.0f);
  EXPECT_EQ(an.result.ctRightToLeft10k, 0.0f);
  EXPECT_EQ(an.a[50], 0.0f);
  EXPECT_EQ(an.freq, TableFrequencies());
  EXPECT_EQ(an.curves.selectedIndex, 1);
}

TEST(Crosstalk, FiguresWithoutScratchOrCurves) {
  std::vector<float> l(kCount), r(kCount);
  CTGenerateOutput(l.data(), r.data(), kCount, kRate, 0);
  for (size_t n = 0; n < size_t(0.45 * kCount); ++n) r[n] = float(1e-3 * l[n]);
  CTResult res{};
  CTAnalyzeInput(l.data(), r.data(), kCount, kRate, 0, &res, nullptr, nullptr, 100.0f, 1000.0f, 10000.0f);
  EXPECT_NEAR(res.ctLeftToRight1k, -60.0, 0.5);
  EXPECT_NEAR(res.ctRightToLeft1k, -364.0f, 0.01f);
}

}  // namespace
