// SPDX-License-Identifier: GPL-3.0-or-later
#include "frequency_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "lib/biquad.h"
#include "primitives.h"
#include "tsaa_tests.h"

namespace {

using namespace tsaa::lib;

std::vector<ToneEntry> Table(float rate, bool absolute) {
  std::vector<ToneEntry> t(kFrRows);
  BuildFrTable(rate, absolute, t.data());
  return t;
}

TEST(FrTable, WorkedValuesAt44100) {
  const auto t = Table(44100.0f, false);
  struct Row { int i; double f; float level; } rows[] = {
      {0, 4.0, -46.0f},        {1, 9.403, -44.0f},      {2, 14.805, -42.0f},    {3, 20.0, -38.0f},
      {9, 50.0, -26.0f},       {17, 107.615, -24.0f},   {41, 1072.96, -29.0f},  {128, 19716.07, -48.405f},
      {129, 20027.88, -50.0f}, {135, 21761.13, -50.867f}};
  for (const auto& r : rows) {
    EXPECT_NEAR(t[r.i].frequency, r.f, 0.006) << "row " << r.i;
    EXPECT_NEAR(t[r.i].level, r.level, 0.0006) << "row " << r.i;
  }
  for (int i = 130; i < kFrRows; ++i) EXPECT_NEAR(t[i].frequency - t[i - 1].frequency, 288.875, 0.002) << i;
  // Segment boundaries: 3, 6, 8, 24, 46 and 42 rows.
  EXPECT_LT(t[2].frequency, 20.0f);
  EXPECT_LT(t[8].frequency, 50.0f);
  EXPECT_LT(t[16].frequency, 100.0f);
  EXPECT_LT(t[40].frequency, 1000.0f);
  EXPECT_GE(t[41].frequency, 1000.0f);
  EXPECT_LT(t[86].frequency, 10000.0f);
  EXPECT_GE(t[87].frequency, 10000.0f);
  EXPECT_EQ(t[87].level, -40.0f);
  EXPECT_LT(t[128].frequency, 20000.0f);
  for (int i = 1; i < kFrRows; ++i) ASSERT_GT(t[i].frequency, t[i - 1].frequency);
  EXPECT_NEAR(t[135].frequency + 288.875f, 22050.0f, 0.01f);
}

TEST(FrTable, ScalingWithAndWithoutAbsoluteFrequencies) {
  const auto base = Table(44100.0f, false);
  const auto rel = Table(48000.0f, false);
  const auto abs = Table(48000.0f, true);
  const auto abs96 = Table(96000.0f, true);
  for (int i = 0; i < 129; ++i) {
    EXPECT_NEAR(rel[i].frequency / (base[i].frequency * 48000.0 / 44100.0), 1.0, 2e-7) << i;
    EXPECT_EQ(abs[i].frequency, base[i].frequency) << i;
    EXPECT_EQ(abs96[i].frequency, base[i].frequency) << i;
    EXPECT_EQ(rel[i].level, base[i].level);
  }
  // Only the fill moves: from the first value >= 20000 up to one step below half the rate.
  EXPECT_EQ(abs[129].frequency, base[129].frequency);
  EXPECT_NEAR(abs[135].frequency + (24000.0f - abs[129].frequency) / 7.0f, 24000.0f, 0.01f);
  EXPECT_NEAR(abs96[135].frequency + (48000.0f - abs96[129].frequency) / 7.0f, 48000.0f, 0.02f);
  EXPECT_NEAR(rel[129].frequency, base[129].frequency * 48000.0 / 44100.0, 0.01);
}

struct Analysis {
  FRResult result{};
  std::vector<float> freq, a, b;
  ResponseCurves rc{};
  Analysis() : freq(kFrRows), a(kFrRows), b(kFrRows) {
    rc = {freq.data(), a.data(), b.data(), kFrRows, 0.0f, a.data(), 0};
    result.curves = &rc;
  }
  void Run(std::vector<float>& l, std::vector<float>& r, float rate, int fftSize) {
    FRAnalyzeInput(l.data(), r.data(), int32_t(l.size()), rate, 0, &result, fftSize, 40.0f, 15000.0f);
  }
  // Largest deviation from 0 dB of a curve over 20 Hz .. 20 kHz.
  double Worst(const std::vector<float>& c) const {
    double worst = 0.0;
    for (int i = 0; i < kFrRows; ++i)
      if (freq[i] >= 20.0f && freq[i] <= 20000.0f) worst = std::max(worst, std::fabs(double(c[i])));
    return worst;
  }
};

struct LoopCase {
  float rate;
  int absolute;
  int fftSize;
};

class FrLoopback : public ::testing::TestWithParam<LoopCase> {};

// A recording equal to the generated signal is flat and all figures are near 0.
TEST_P(FrLoopback, GeneratedSignalMeasuresFlat) {
  const LoopCase c = GetParam();
  const int count = int(std::trunc(double(c.rate) * 80000.0 / 44100.0));
  std::vector<float> l(count), r(count);
  FRGenerateOutput(l.data(), r.data(), count, c.rate, 0, c.absolute);
  EXPECT_EQ(l, r);
  EXPECT_EQ(l[4999], 0.0f);
  EXPECT_EQ(l[5000], 0.0f);  // first sample of the fade-in
  EXPECT_NE(l[5001], 0.0f);
  Analysis an;
  an.Run(l, r, c.rate, c.fftSize);
  EXPECT_EQ(an.rc.sampleRate, c.rate);
  EXPECT_LT(an.Worst(an.a), 0.05);
  EXPECT_LT(an.Worst(an.b), 0.05);
  for (float v : {an.result.minFull, an.result.maxFull, an.result.minRange, an.result.maxRange})
    EXPECT_NEAR(v, 0.0f, 0.05f);
  for (int i = 0; i < kFrRows; ++i) ASSERT_EQ(an.freq[i], FrTable()[i].frequency);
  // The table's measured column holds the right channel's raw levels: the
  // curve before the join shift and the normalisation, which are common to
  // all fine-pass rows.
  const double offset = FrTable()[60].measured - FrTable()[60].level - an.b[60];
  for (int i = 13; i < kFrRows; ++i)
    ASSERT_NEAR(FrTable()[i].measured - FrTable()[i].level - an.b[i], offset, 1e-3) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, FrLoopback,
                         ::testing::Values(LoopCase{44100.0f, 0, 65536}, LoopCase{48000.0f, 1, 65536},
                                           LoopCase{96000.0f, 0, 131072}, LoopCase{192000.0f, 1, 262144}));

// The generated multitone as a recording whose playback clock runs `ratio`
// times the recording clock (every tone moved by that ratio), each tone
// `levelDb(frequency)` dB off its table level on the left and right.
template <typename LeftDb, typename RightDb>
void OffsetRecording(std::vector<float>& l, std::vector<float>& r, float rate, int absolute, double ratio,
                     LeftDb leftDb, RightDb rightDb) {
  const int count = int(l.size());
  FRGenerateOutput(l.data(), r.data(), count, rate, 0, absolute);  // builds the table
  View vl = MakeView(l.data(), r.data(), count, rate, 0);
  View vr = vl;
  vr.target = r.data();
  ClearChannels(vl, count);
  SeedRandom(1);
  for (int i = 0; i < kFrRows; ++i) {
    const ToneEntry& t = FrTable()[i];
    const float phase = float(double(NextRandom()) / 32767.0 * std::numbers::pi * 2.0);
    AddTone(vl, 5000, count - 5000, t.frequency * ratio, t.level - 3.0f + leftDb(t.frequency), phase);
    AddTone(vr, 5000, count - 5000, t.frequency * ratio, t.level - 3.0f + rightDb(t.frequency), phase);
  }
  View v = vl;
  v.targetMode = 2;
  FadeIn(v, 5000, 100);
  FadeOut(v, count - 100, 100);
}

struct OffsetCase {
  float rate;
  int absolute;
  int fftSize;
  double ppm;
};

class FrClockOffset : public ::testing::TestWithParam<OffsetCase> {};

// A flat device recorded with a clock offset: the tones sit between the walk's
// grid points, and each is still read at the top of its main lobe.
TEST_P(FrClockOffset, FlatDeviceReadsFlat) {
  const OffsetCase c = GetParam();
  // The program's lengths: 80000 samples, or scaled with the rate in the high-resolution mode.
  const int count = c.absolute ? int(std::trunc(double(c.rate) * 80000.0 / 44100.0)) : 80000;
  std::vector<float> l(static_cast<size_t>(count)), r(l.size());
  const auto flat = [](float) { return 0.0f; };
  OffsetRecording(l, r, c.rate, c.absolute, 1.0 + c.ppm * 1e-6, flat, flat);
  Analysis an;
  an.Run(l, r, c.rate, c.fftSize);
  EXPECT_LT(an.Worst(an.a), 0.02) << c.rate << " Hz, " << c.ppm << " ppm";
  EXPECT_LT(an.Worst(an.b), 0.02) << c.rate << " Hz, " << c.ppm << " ppm";
  for (float v : {an.result.minFull, an.result.maxFull, an.result.minRange, an.result.maxRange})
    EXPECT_NEAR(v, 0.0f, 0.02f);
}

std::vector<OffsetCase> OffsetCases() {
  std::vector<OffsetCase> cases;
  const OffsetCase layouts[] = {{44100.0f, 0, 65536, 0}, {48000.0f, 0, 65536, 0},   {48000.0f, 1, 65536, 0},
                                {96000.0f, 0, 65536, 0}, {96000.0f, 1, 131072, 0}, {192000.0f, 0, 65536, 0},
                                {192000.0f, 1, 262144, 0}};
  for (OffsetCase c : layouts)
    for (double ppm : {-1000.0, 200.0, 1000.0}) {
      c.ppm = ppm;
      cases.push_back(c);
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndOffsets, FrClockOffset, ::testing::ValuesIn(OffsetCases()));

// A real response: a level step on the left and a silent right channel; the
// figures follow whichever channel deviates more.
TEST(FrAnalysis, TiltedResponseAndSilentRightChannel) {
  const float rate = 44100.0f;
  const int count = 80000;
  std::vector<float> l(count), r(count);
  // Tones above 16 kHz 6 dB lower on the left, the right flat.
  OffsetRecording(l, r, rate, 0, 1.0, [](float f) { return f > 16000.0f ? -6.0f : 0.0f; },
                  [](float) { return 0.0f; });
  Analysis an;
  an.Run(l, r, rate, 65536);
  EXPECT_NEAR(an.result.maxFull, 0.0f, 0.02f);
  EXPECT_NEAR(an.result.minFull, -6.0f, 0.02f);
  EXPECT_NEAR(an.result.minRange, 0.0f, 0.02f);  // 40 Hz .. 15 kHz stays flat
  EXPECT_NEAR(an.result.maxRange, 0.0f, 0.02f);
  for (int i = 0; i < kFrRows; ++i) {
    if (an.freq[i] > 16000.0f) EXPECT_NEAR(an.a[i], -6.0f, 0.02f) << i;
    if (an.freq[i] >= 20.0f && an.freq[i] <= 20000.0f) EXPECT_NEAR(an.b[i], 0.0f, 0.02f) << i;
  }
  // A silent right channel is the worse one by far.
  std::fill(r.begin(), r.end(), 0.0f);
  an.Run(l, r, rate, 65536);
  EXPECT_LT(an.result.maxFull, -300.0f);
  EXPECT_LT(an.result.maxRange, -300.0f);
  for (int i = 0; i < kFrRows; ++i) EXPECT_LT(an.b[i], -300.0f) << i;
}

// An 8 kHz low-pass on the right channel only: the right curve follows the
// filter's exact response and the figures are the right channel's.
TEST(FrAnalysis, LowPassOnOneChannelGivesTheFigures) {
  for (const float rate : {44100.0f, 96000.0f}) {
    const int count = int(std::trunc(double(rate) * 80000.0 / 44100.0));
    std::vector<float> l(count), r(count);
    FRGenerateOutput(l.data(), r.data(), count, rate, 0, 0);
    const tsaa::check::Biquad lp = tsaa::check::Biquad::LowPass(8000.0, rate);
    lp.Run(r);
    Analysis an;
    an.Run(l, r, rate, 65536);
    double lo = 1e9, hi = -1e9, loBand = 1e9, hiBand = -1e9;
    for (int i = 0; i < kFrRows; ++i) {
      const double f = an.freq[i];
      const double truth = lp.ResponseDb(f, rate);
      if (f >= 20.0 && f <= 20000.0) {
        EXPECT_NEAR(an.a[i], 0.0, 0.02) << f;
        EXPECT_NEAR(an.b[i], truth, 0.02) << f;
      }
      if (f >= 20.0 && f < 20000.0) lo = std::min(lo, truth), hi = std::max(hi, truth);
      if (f >= 40.0 && f < 15000.0) loBand = std::min(loBand, truth), hiBand = std::max(hiBand, truth);
    }
    EXPECT_NEAR(an.result.minFull, lo, 0.03) << rate;
    EXPECT_NEAR(an.result.maxFull, hi, 0.03) << rate;
    EXPECT_NEAR(an.result.minRange, loBand, 0.03) << rate;
    EXPECT_NEAR(an.result.maxRange, hiBand, 0.03) << rate;
  }
}

TEST(FrAnalysis, ShortRecordingAndOddSizesStayInBounds) {
  const float rate = 44100.0f;
  for (int count : {0, 9000, 50000}) {
    std::vector<float> l(count + 1), r(count + 1);
    FRGenerateOutput(l.data(), r.data(), count, rate, 0, 0);
    Analysis an;
    FRAnalyzeInput(l.data(), r.data(), count, rate, 0, &an.result, 65536, 40.0f, 15000.0f);
    EXPECT_FALSE(std::isnan(an.result.maxFull)) << count;
  }
  std::vector<float> l(80000), r(80000);
  FRGenerateOutput(l.data(), r.data(), 80000, rate, 0, 0);
  Analysis an;
  an.rc.count = 10;  // a smaller container receives only its points
  an.Run(l, r, rate, 1000);  // not a power of two: the default size is used
  EXPECT_NEAR(an.result.maxFull, 0.0f, 0.05f);
  EXPECT_EQ(an.freq[10], 0.0f);
  EXPECT_EQ(an.freq[9], FrTable()[9].frequency);
}

}  // namespace
