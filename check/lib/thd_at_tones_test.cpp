// SPDX-License-Identifier: GPL-3.0-or-later
// Distortion at a set of tones and levels: tone layout, ramp and the two
// distortion curves read from a recording with a known second harmonic.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "primitives.h"
#include "thd_at_tones.h"
#include "tsaa_tests.h"

namespace {

using namespace tsaa::lib;
using namespace tsaa::lib::thdac;

constexpr float kFs = 44100.0f;
constexpr float kStartLevel = -60.0f;

struct Tones {
  float fStart, fEnd;
  int32_t steps;
};
constexpr Tones kTones{1000.0f, 8000.0f, 3};  // 1000, 2000, 4000 Hz

// The ramped tones the generator makes, plus a second harmonic at `harmonic`
// times each tone's own amplitude (so the distortion is the same at every level).
std::vector<float> Recording(const Tones& t, double harmonic) {
  std::vector<float> x;
  for (int32_t s = 0; s < t.steps; ++s) {
    const float f = ToneFrequency(t.fStart, t.fEnd, t.steps, s);
    const int32_t n = kBlocksPerLength * BlockLength(f, kFs);
    const int32_t m = 1 + int32_t(0.004 * n);
    const double w = 2.0 * std::numbers::pi * f / kFs;
    for (int32_t i = 0; i < n; ++i) {
      double g = FromDb(RampLevelDb(kStartLevel, n, i));
      if (i >= n - m) g *= 1.0 - double(i - (n - m)) / m;
      x.push_back(float(g * (std::sin((i + 1) * w) + harmonic * std::sin(2.0 * (i + 1) * w + 0.3))));
    }
  }
  return x;
}

struct Curves {
  std::vector<float> freq, a, b;
  ResponseCurves rc;
  explicit Curves(int32_t n) : freq(size_t(n)), a(size_t(n)), b(size_t(n)) {
    rc = {freq.data(), a.data(), b.data(), n, 0.0f, a.data(), 0};
  }
};

Curves Analyze(std::vector<float> left, float levelA, float levelB, int32_t mode, int32_t measured) {
  std::vector<float> right(left.size(), 0.0f);
  Curves c(kTones.steps);
  ThdAcResult r{};
  for (float& x : r.reserved) x = 7.0f;
  r.curves = &c.rc;
  ThdAcAnalyzeInput(left.data(), right.data(), int32_t(left.size()), kFs, 0, &r, levelA, levelB, mode, measured);
  for (float x : r.reserved) EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(c.rc.sampleRate, kFs);
  return c;
}

// Declared first: in a fresh process no generator has run yet, so the tones
// come from the parameters of the length query alone and the scale is 1.
TEST(ThdAcAnalyze, BeforeAnyGeneratorUsesTheLengthQueryParameters) {
  ThdAcTellSize(kFs, kTones.fStart, kTones.fEnd, kTones.steps, kStartLevel);
  const Curves c = Analyze(Recording(kTones, 0.01), -30.0f, -10.0f, 0, 0);
  for (int32_t s = 0; s < kTones.steps; ++s) {
    EXPECT_NEAR(c.freq[size_t(s)], 1000.0f * float(1 << s), 0.05f);
    EXPECT_NEAR(c.a[size_t(s)], -40.0f, 0.5f) << s;
    EXPECT_NEAR(c.b[size_t(s)], -40.0f, 0.5f) << s;
  }
}

TEST(ThdAcLayout, TellSizeBlockLengthsAndTones) {
  EXPECT_EQ(ThdAcTellSize(kFs, 20.0f, 20000.0f, 1, kStartLevel), 655360);
  EXPECT_EQ(ThdAcTellSize(kFs, 20.0f, 20000.0f, 0, kStartLevel), 0);
  EXPECT_EQ(ThdAcTellSize(kFs, 20.0f, 20000.0f, -3, kStartLevel), 0);
  EXPECT_EQ(ThdAcTellSize(kFs, 1000.0f, 8000.0f, 3, kStartLevel), 3 * 20480);
  struct Case { float f; int32_t l; };
  // At least 12 periods: 1024 samples from 517 Hz up at 44100 Hz, twice the
  // length at twice the rate.
  for (const Case c : {Case{1000.0f, 1024}, Case{100.0f, 8192}, Case{20.0f, 32768}, Case{20000.0f, 1024},
                       Case{517.0f, 1024}, Case{516.0f, 2048}})
    EXPECT_EQ(BlockLength(c.f, kFs), c.l) << c.f;
  EXPECT_EQ(BlockLength(517.0f * 2.0f, 2.0f * kFs), 1024);
  EXPECT_EQ(BlockLength(516.0f * 2.0f, 2.0f * kFs), 2048);
  EXPECT_EQ(BlockLength(100.0f, 192000.0f), 32768);
  EXPECT_EQ(ThdAcTellSize(192000.0f, 100.0f, 200.0f, 1, kStartLevel), 20 * 32768);
  // Three tones over three decades: the last lies one step below fEnd.
  EXPECT_NEAR(ToneFrequency(20.0f, 20000.0f, 3, 0), 20.0f, 1e-4f);
  EXPECT_NEAR(ToneFrequency(20.0f, 20000.0f, 3, 1), 200.0f, 1e-3f);
  EXPECT_NEAR(ToneFrequency(20.0f, 20000.0f, 3, 2), 2000.0f, 1e-2f);
  // Nonsense frequencies still give a bounded block.
  EXPECT_EQ(BlockLength(0.0f, kFs), 1 << 22);
  EXPECT_EQ(BlockLength(std::nanf(""), kFs), 1 << 22);
}

TEST(ThdAcLayout, RampAndBlockPlacement) {
  const int32_t l = 1024, n = 20 * l, pos = 5 * n;
  // The ramp runs from startLevel to -0.1 dB; at the centre of block 79
  // (79.5/80 of the tone) it is 0.00625 startLevel - 0.099375.
  EXPECT_NEAR(RampLevelDb(kStartLevel, n, 0), -60.0, 1e-12);
  EXPECT_NEAR(RampLevelDb(kStartLevel, n, n), -0.1, 1e-8);
  EXPECT_NEAR(RampLevelDb(kStartLevel, n, 79.5 / 80.0 * n), -0.474375, 1e-8);
  // Blocks are spaced a quarter block apart; the first two and the last two
  // are held inside the tone.
  EXPECT_EQ(BlockStart(pos, l, 0), pos);
  EXPECT_EQ(BlockStart(pos, l, 1), pos);
  EXPECT_EQ(BlockStart(pos, l, 2), pos + l / 8);
  EXPECT_EQ(BlockStart(pos, l, 40), pos + 40 * l / 4 + l / 8 - l / 2);
  EXPECT_EQ(BlockStart(pos, l, 77), pos + 77 * l / 4 + l / 8 - l / 2);
  EXPECT_EQ(BlockStart(pos, l, 78), pos + 19 * l);
  EXPECT_EQ(BlockStart(pos, l, 79), pos + 19 * l);
  // So the last block's centre lies at 19.5/20 of the tone, where the ramp is:
  EXPECT_NEAR(RampLevelDb(kStartLevel, n, 19.5 * l), -1.5975, 1e-8);
}

TEST(ThdAcGenerate, RampedTonesOnTheLeftOnly) {
  const int32_t count = ThdAcTellSize(kFs, kTones.fStart, kTones.fEnd, kTones.steps, kStartLevel);
  std::vector<float> left(size_t(count), 3.0f), right(size_t(count), 3.0f);
  ThdAcGenerateOutput(left.data(), right.data(), count, kFs, 16, kTones.fStart, kTones.fEnd, kTones.steps,
                      kStartLevel);
  const std::vector<float> expected = Recording(kTones, 0.0);
  ASSERT_EQ(expected.size(), left.size());
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_NEAR(left[i], expected[i], 2e-6f) << i;
    ASSERT_EQ(right[i], 0.0f) << i;
  }
  // A caller array shorter than the tones gets only the tones that fit.
  std::vector<float> shortL(30000, 3.0f), shortR(30000, 3.0f);
  ThdAcGenerateOutput(shortL.data(), shortR.data(), 30000, kFs, 16, kTones.fStart, kTones.fEnd, kTones.steps,
                      kStartLevel);
  for (size_t i = 20480; i < shortL.size(); ++i) ASSERT_EQ(shortL[i], 0.0f) << i;
}

TEST(ThdAcAnalyze, KnownSecondHarmonicReadsMinus40dB) {
  const int32_t count = ThdAcTellSize(kFs, kTones.fStart, kTones.fEnd, kTones.steps, kStartLevel);
  std::vector<float> gl(static_cast<size_t>(count)), gr(static_cast<size_t>(count));
  ThdAcGenerateOutput(gl.data(), gr.data(), count, kFs, 0, kTones.fStart, kTones.fEnd, kTones.steps, kStartLevel);
  const std::vector<float> rec = Recording(kTones, 0.01);

  struct Case {
    int32_t mode, measured;
    float levelA, levelB;
    float expected;
  };
  // Levels inside the ramp, and beyond both ends (first and last block).
  const Case cases[] = {{0, 0, -30.0f, -10.0f, -40.0f}, {2, 0, -30.0f, -10.0f, -40.0f},
                        {0, 1, -30.0f, -10.0f, -40.0f}, {0, 0, 0.0f, -70.0f, -40.0f},
                        {2, 0, 0.0f, -70.0f, -40.0f}};
  for (const Case& c : cases) {
    const Curves r = Analyze(rec, c.levelA, c.levelB, c.mode, c.measured);
    for (int32_t s = 0; s < kTones.steps; ++s) {
      EXPECT_NEAR(r.freq[size_t(s)], ToneFrequency(kTones.fStart, kTones.fEnd, kTones.steps, s), 1e-3f);
      EXPECT_NEAR(r.a[size_t(s)], c.expected, 0.5f) << "mode " << c.mode << " tone " << s;
      EXPECT_NEAR(r.b[size_t(s)], c.expected, 0.5f) << "mode " << c.mode << " tone " << s;
    }
  }
  // The third-harmonic band leaves the second harmonic out.
  const Curves third = Analyze(rec, -30.0f, -10.0f, 3, 0);
  for (int32_t s = 0; s < kTones.steps; ++s) {
    EXPECT_LT(third.a[size_t(s)], -80.0f) << s;
    EXPECT_LT(third.b[size_t(s)], -80.0f) << s;
  }
}

TEST(ThdAcAnalyze, FirstBlocksDoNotHearThePreviousTone) {
  // Everything but the fundamental (mode 1) at a level below the ramp reads the
  // first block of each tone; a clean signal must read clean there too.
  const int32_t count = ThdAcTellSize(kFs, kTones.fStart, kTones.fEnd, kTones.steps, kStartLevel);
  std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
  ThdAcGenerateOutput(left.data(), right.data(), count, kFs, 0, kTones.fStart, kTones.fEnd, kTones.steps,
                      kStartLevel);
  const Curves r = Analyze(left, -70.0f, -0.05f, 1, 0);
  for (int32_t s = 0; s < kTones.steps; ++s) {
    EXPECT_LT(r.a[size_t(s)], -60.0f) << s;
    EXPECT_LT(r.b[size_t(s)], -60.0f) << s;
  }
}

TEST(ThdAcAnalyze, ShortRecordingAndMissingCurvesAreSafe) {
  ThdAcTellSize(kFs, kTones.fStart, kTones.fEnd, kTones.steps, kStartLevel);
  std::vector<float> left(5000, 0.1f), right(5000, 0.0f);
  Curves c(kTones.steps);
  ThdAcResult r{};
  r.curves = &c.rc;
  ThdAcAnalyzeInput(left.data(), right.data(), 5000, kFs, 0, &r, -30.0f, -10.0f, 0, 0);
  for (float v : c.a) EXPECT_TRUE(std::isfinite(v));
  r.curves = nullptr;
  ThdAcAnalyzeInput(left.data(), right.data(), 5000, kFs, 0, &r, -30.0f, -10.0f, 0, 0);
  ThdAcAnalyzeInput(left.data(), right.data(), 5000, kFs, 0, nullptr, -30.0f, -10.0f, 0, 0);
}

}  // namespace
