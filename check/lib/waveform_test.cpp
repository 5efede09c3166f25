// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using tsaa::Waveform;

TEST(Waveform, CreationZeroesAndTargetsLeft) {
  Waveform w(1000, 48000.0f);
  EXPECT_EQ(w.count(), 1000);
  EXPECT_EQ(w.sampleRate(), 48000.0f);
  // A new waveform targets the left channel (mode 0).
  EXPECT_EQ(w.target(), w.left());
  EXPECT_EQ(w.targetMode(), 0);
  for (int i = 0; i < w.count(); ++i) ASSERT_EQ(w.left()[i] + w.right()[i], 0.0f);
}

TEST(Waveform, SelectTargetModes) {
  Waveform w(10, 44100.0f);
  // Mode 2 writes both channels, yet target() then returns the right pointer, just as for mode 1.
  struct Case { int mode; bool right; } cases[] = {{0, false}, {1, true}, {2, true}, {0, false}};
  for (auto c : cases) {
    w.SelectTarget(c.mode);
    EXPECT_EQ(w.targetMode(), c.mode);
    EXPECT_EQ(w.target(), c.right ? w.right() : w.left());
  }
}

TEST(Waveform, AddToneFirstSampleCarriesOneStepOfPhase) {
  Waveform w(8, 48000.0f);
  // 12000 Hz at 48000 Hz is a quarter cycle per sample, so sample i is sin((i+1) pi/2): 1, 0, -1.
  // The phase starts one step in, not at zero.
  w.AddTone(0, 8, 12000.0f, 0.0f);
  EXPECT_EQ(w.left()[0], 1.0f);
  EXPECT_NEAR(w.left()[1], 0.0f, 1e-7);
  EXPECT_EQ(w.left()[2], -1.0f);
  EXPECT_EQ(w.right()[0], 0.0f);  // target left only
}

TEST(Waveform, AddToneFollowsSineOverLongStretch) {
  const int n = 2'000'000;
  Waveform w(n, 44100.0f);
  w.SelectTarget(2);
  // Two million samples test for phase drift against a double-precision sine at amplitude
  // 10^(-6/20), with a limit of 2e-6.
  w.AddTone(100, n - 100, 997.0f, -6.0f);
  const double a = std::pow(10.0, -6.0 / 20.0);
  const double omega = 2.0 * std::numbers::pi * 997.0 / 44100.0;
  double maxErr = 0.0;
  for (int i = 100; i < n; i += 37) {
    const double ref = a * std::sin((i - 100 + 1) * omega);
    maxErr = std::max(maxErr, std::fabs(w.left()[i] - ref));
    ASSERT_EQ(w.left()[i], w.right()[i]);
  }
  EXPECT_LT(maxErr, 2e-6);
  EXPECT_EQ(w.left()[99], 0.0f);
}

TEST(Waveform, AddToneOnRightOnly) {
  Waveform w(100, 44100.0f);
  w.SelectTarget(1);
  w.AddTone(0, 100, 1000.0f, 0.0f);
  EXPECT_EQ(w.PeakDb(0, 100) > -1.0f, true);
  w.SelectTarget(0);
  // PeakDb reads only the target channel and gives -400 for silence.
  EXPECT_EQ(w.PeakDb(0, 100), -400.0f);
}

TEST(Waveform, FadesScaleBothChannels) {
  Waveform w(300, 44100.0f);
  for (int i = 0; i < 300; ++i) w.left()[i] = w.right()[i] = 1.0f;
  // FadeIn scales by i/100 (0 at 0, 0.5 at 50, 0.99 at 99). FadeOut scales by 1 - (i-200)/100 (1
  // at 200, 0.01 at 299).
  w.FadeIn(0, 100);
  w.FadeOut(200, 100);
  EXPECT_EQ(w.left()[0], 0.0f);
  EXPECT_EQ(w.right()[99], 0.99f);
  EXPECT_EQ(w.left()[50], 0.5f);
  EXPECT_EQ(w.left()[150], 1.0f);
  EXPECT_EQ(w.right()[200], 1.0f);
  EXPECT_EQ(w.left()[299], 0.01f);
}

TEST(Waveform, DitherIsSeededTriangularAndRepeatable) {
  Waveform a(50000, 44100.0f), b(50000, 44100.0f);
  a.SelectTarget(2);
  b.SelectTarget(2);
  a.AddDither(16);
  b.AddDither(16);
  // First generator values after seed 1: 41, 18467, 6334, 26500.
  const float step = float((1.0 / 32768.0) / 32767.0);
  EXPECT_EQ(a.left()[0], float(41 - 18467) * step);
  EXPECT_EQ(a.right()[0], float(6334 - 26500) * step);
  double sumSq = 0.0;
  for (int i = 0; i < a.count(); ++i) {
    ASSERT_LE(std::fabs(a.left()[i]), 1.0f / 32768.0f);
    ASSERT_LE(std::fabs(a.right()[i]), 1.0f / 32768.0f);
    ASSERT_EQ(a.left()[i], b.left()[i]);
    ASSERT_EQ(a.right()[i], b.right()[i]);
    sumSq += double(a.left()[i]) * a.left()[i];
  }
  // Triangular over +-1 LSB: variance LSB^2/6.
  const double lsb = 1.0 / 32768.0;
  // Within 5 % of the variance expected for triangular dither.
  EXPECT_NEAR(sumSq / a.count(), lsb * lsb / 6.0, lsb * lsb / 6.0 * 0.05);
}

// Dither added to parts only is, sample for sample, the whole stretch's.
TEST(Waveform, DitherOfPartsIsTheWholeStretchs) {
  for (int mode : {2, 1}) {
    Waveform whole(70000, 48000.0f), parts(70000, 48000.0f);
    whole.SelectTarget(mode);
    parts.SelectTarget(mode);
    whole.AddDither(24);
    // Some parts reach outside the buffer and are clipped. Matching the whole-stretch dither means
    // the value at each index depends only on that index.
    const int32_t bounds[][2] = {{-10, 3}, {17, 18}, {4095, 9000}, {65000, 80000}};
    for (const auto& b : bounds) parts.AddDither(24, b[0], b[1]);
    for (const auto& b : bounds)
      for (int32_t i = std::max(b[0], 0); i < std::min(b[1], 70000); ++i) {
        // Proves that the stretch really received dither before the two are compared.
        ASSERT_NE(whole.target()[i], 0.0f) << i;
        ASSERT_EQ(parts.left()[i], whole.left()[i]) << i;
        ASSERT_EQ(parts.right()[i], whole.right()[i]) << i;
      }
    // Index 10000 lies outside every part, so it stays zero.
    EXPECT_EQ(parts.left()[10000], 0.0f);
  }
}

TEST(Waveform, DitherOnOneChannelLeavesTheOther) {
  Waveform w(100, 44100.0f);
  w.SelectTarget(1);
  w.AddDither(24);
  EXPECT_EQ(w.PeakDb(0, 100) > -400.0f, true);
  w.SelectTarget(0);
  EXPECT_EQ(w.PeakDb(0, 100), -400.0f);
}

TEST(Waveform, CopySecondsAndCycles) {
  Waveform w(4, 44100.0f);
  w.left()[2] = 0.25f;
  w.CopyLeftToRight();
  EXPECT_EQ(w.right()[2], 0.25f);
  // 0.5 s * 44100 = 22050 samples.
  EXPECT_EQ(w.SecondsToSamples(0.5f), 22050.0f);
  EXPECT_EQ(w.SamplesPerCycle(1000.0f), (1.0f / 1000.0f) * 44100.0f);
}

TEST(Waveform, LevelsInDb) {
  Waveform w(48000, 48000.0f);
  EXPECT_EQ(w.RmsDb(0, 48000), -400.0f);
  EXPECT_EQ(w.PeakDb(0, 48000), -400.0f);
  w.AddTone(0, 48000, 1000.0f, 0.0f);
  // A full-scale sine has an RMS of -3.0103 dB.
  EXPECT_NEAR(w.RmsDb(0, 48000), -3.0103f, 0.001f);
  EXPECT_NEAR(w.PeakDb(0, 48000), 0.0f, 0.001f);
  // Right is ignored while the target is left. In mode 2 the peak of 2.0 reads 20 log10 2 = 6.0206
  // dB.
  w.right()[10] = -2.0f;
  EXPECT_NEAR(w.PeakDb(0, 48000), 0.0f, 0.001f);
  w.SelectTarget(2);
  EXPECT_NEAR(w.PeakDb(0, 48000), 6.0206f, 0.001f);
}

TEST(Waveform, FindLouderAndQuieter) {
  Waveform w(10000, 44100.0f);
  // Arguments are start and length, so the tone runs from 4000 to 7000. FindQuieter over 4000 +
  // 6000 then finds the silence at 7000.
  w.AddTone(4000, 3000, 1000.0f, -10.0f);
  EXPECT_EQ(w.FindLouder(0, 10000, -40.0f, 500), 4000);
  EXPECT_EQ(w.FindQuieter(4000, 6000, -40.0f, 500), 7000);
  EXPECT_EQ(w.FindLouder(0, 500, -400.0f, 500), -1);  // range < block + 1: no block
  // With a threshold below the -400 floor even silence counts as louder, so the single block at 0
  // matches.
  EXPECT_EQ(w.FindLouder(0, 501, -500.0f, 500), 0);
  EXPECT_EQ(w.FindLouder(0, 3000, -40.0f, 500), -1);
  // A block length of 0 finds nothing.
  EXPECT_EQ(w.FindLouder(0, 10000, -40.0f, 0), -1);
}

TEST(Waveform, OutOfRangeArgumentsTouchOnlyTheBuffer) {
  Waveform w(100, 44100.0f);
  w.SelectTarget(2);
  w.AddTone(-50, 1000, 1000.0f, 0.0f);
  w.FadeIn(-10, 1000);
  w.FadeOut(90, 1000);
  w.Clear(95, 1 << 30);
  EXPECT_EQ(w.left()[97], 0.0f);
  // The range is clipped to the buffer, and the faded tone there reads below 0 dB.
  EXPECT_LT(w.RmsDb(-1000, 1 << 30), 0.0f);
  EXPECT_EQ(w.RmsDb(200, 10), -400.0f);
  EXPECT_EQ(w.FindQuieter(1 << 30, 1 << 30, 0.0f, 1 << 30), -1);
  // A negative size gives an empty waveform, on which these calls must do nothing.
  Waveform empty(-5, 44100.0f);
  EXPECT_EQ(empty.count(), 0);
  empty.AddDither(16);
  empty.CopyLeftToRight();
}

TEST(Waveform, MoveKeepsSamples) {
  Waveform a(10, 44100.0f);
  a.left()[3] = 0.5f;
  a.SelectTarget(1);
  Waveform b(std::move(a));
  EXPECT_EQ(b.left()[3], 0.5f);
  EXPECT_EQ(b.target(), b.right());
  // The target mode moves along with the samples, and the moved-from waveform is left empty.
  EXPECT_EQ(a.count(), 0);
}

// A borrowing waveform works on the caller's arrays and leaves them alive.
TEST(Waveform, BorrowingWritesTheCallersArrays) {
  std::vector<float> l(100, 0.0f), r(100, 0.0f);
  {
    // Wraps l[10..59] and r[10..59] without owning them. Writes land in the caller's vectors,
    // which stay readable after w and moved are gone.
    Waveform w = Waveform::Borrowing(l.data() + 10, r.data() + 10, 50, 48000.0f);
    ASSERT_EQ(w.count(), 50);
    EXPECT_EQ(w.left(), l.data() + 10);
    w.SelectTarget(2);
    w.AddTone(0, 50, 1000.0f, 0.0f);
    Waveform moved = std::move(w);
    EXPECT_EQ(moved.right(), r.data() + 10);
  }
  for (int i = 0; i < 100; ++i) {
    const bool inside = i >= 10 && i < 60;
    EXPECT_EQ(l[size_t(i)] != 0.0f, inside) << i;
    // Mode 2 wrote both channels, so the two arrays match everywhere, including the untouched
    // zeros.
    EXPECT_EQ(r[size_t(i)], l[size_t(i)]) << i;
  }
}

TEST(Waveform, UninitialisedHasItsSizeAndRate) {
  // Contents start unset, so the test fills both channels before reading. RmsDb of 0.25 is 20
  // log10 0.25, about -12.04 dB.
  Waveform w = Waveform::Uninitialised(1000, 96000.0f);
  ASSERT_EQ(w.count(), 1000);
  EXPECT_EQ(w.sampleRate(), 96000.0f);
  EXPECT_EQ(w.target(), w.left());
  std::fill_n(w.left(), 1000, 0.25f);
  std::fill_n(w.right(), 1000, -0.25f);
  EXPECT_NEAR(w.RmsDb(0, 1000), 20.0 * std::log10(0.25), 1e-4);
}

}  // namespace
