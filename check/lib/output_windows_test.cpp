// SPDX-License-Identifier: GPL-3.0-or-later
// Generators asked for windows of their stretch: every sample inside a window
// is bit for bit what the whole call writes there, for every generator at the
// usual rates; the windows hold for one call; the analyzer's state is the
// whole call's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tsaa_tests.h"

namespace {

using Generate = std::function<void(float*, float*, int32_t, float)>;

struct Kind {
  std::string name;
  int32_t base;  // stretch length at 44100 Hz
  Generate generate;
};

std::vector<Kind> Kinds() {
  return {
      {"FR", 80000, [](float* l, float* r, int32_t n, float fs) { FRGenerateOutput(l, r, n, fs, 0, 1); }},
      {"NL", 90000, [](float* l, float* r, int32_t n, float fs) { NsGenerateOutput(l, r, n, fs, 0); }},
      {"DR", 90000, [](float* l, float* r, int32_t n, float fs) { DRGenerateOutput(l, r, n, fs, 0, 1000.0f, -20.0f); }},
      {"THD", 90000,
       [](float* l, float* r, int32_t n, float fs) { THDGenerateOutput(l, r, n, fs, 0, 1000.0f, 3.0f); }},
      {"IMD", 90000,
       [](float* l, float* r, int32_t n, float fs) { IMDGenerateOutput(l, r, n, fs, 0, 60.0f, 7000.0f, 4.0f, 16.0f); }},
      {"CT", 240000, [](float* l, float* r, int32_t n, float fs) { CTGenerateOutput(l, r, n, fs, 0); }},
      {"SIMD", 160000, [](float* l, float* r, int32_t n, float fs) { ImdSweptGenerateOutput(l, r, n, fs, 0, -3.0f); }},
      {"FRS", 400000, [](float* l, float* r, int32_t n, float fs) { FRSGenerateOutput(l, r, n, fs, 0); }},
      {"THDAC", 0,
       [](float* l, float* r, int32_t n, float fs) {
         ThdAcGenerateOutput(l, r, n, fs, 0, 200.0f, 5000.0f, 4, -40.0f);
       }},
      {"MLS", 262143, [](float* l, float* r, int32_t n, float) { MLSGenerateOutput(l, r, n); }},
      {"IR", 200000, [](float* l, float* r, int32_t n, float fs) { IRGenerateOutput(l, r, n, fs); }},
  };
}

int32_t LengthAt(const Kind& k, float rate) {
  if (k.base == 0) return ThdAcTellSize(rate, 200.0f, 5000.0f, 4, -40.0f);
  if (k.name == "MLS") return k.base;
  return int32_t(double(rate) * k.base / 44100.0);
}

// Edges and a few places inside, as the integrity check asks for them; one
// reaches past the end and one starts before 0, both to be clipped.
std::vector<int32_t> WindowsOf(int32_t n) {
  return {-500, 1024,              //
          n / 7, n / 7 + 1,        // a single sample
          n / 2 - 1025, n / 2 + 1024,  //
          int32_t(0.61 * n), int32_t(0.61 * n) + 4096,  //
          n - 1025, n + 300};
}

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(int32_t n, float fill)
      : left(size_t(n), fill), right(size_t(n), fill) {}
};

// Curve arrays of `count` points and the record pointing at them.
struct Curves {
  std::vector<float> freq, a, b;
  ResponseCurves rc;
  explicit Curves(int32_t count)
      : freq(size_t(count)), a(size_t(count)), b(size_t(count)),
        rc{freq.data(), a.data(), b.data(), count, 0.0f, a.data(), 0} {}
  Curves(const Curves&) = delete;
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(OutputWindows, EveryWindowHoldsTheWholeStretchBitForBit) {
  for (const Kind& k : Kinds()) {
    for (float rate : {44100.0f, 48000.0f, 192000.0f}) {
      SCOPED_TRACE(k.name);
      SCOPED_TRACE(rate);
      const int32_t n = LengthAt(k, rate);
      ASSERT_GT(n, 20000);
      Stereo whole(n, 0.0f);
      k.generate(whole.left.data(), whole.right.data(), n, rate);
      double energy = 0.0;
      for (int32_t i = 0; i < n; ++i) energy += double(whole.left[size_t(i)]) * whole.left[size_t(i)];
      if (k.name != "NL") {
        ASSERT_GT(energy, 1.0) << "the whole stretch should hold a signal";
      }

      const std::vector<int32_t> bounds = WindowsOf(n);
      Stereo part(n, std::numeric_limits<float>::quiet_NaN());
      SetOutputWindows(bounds.data(), int32_t(bounds.size() / 2));
      k.generate(part.left.data(), part.right.data(), n, rate);
      int32_t compared = 0, differing = 0;
      for (size_t w = 0; w < bounds.size(); w += 2)
        for (int32_t i = std::max(bounds[w], 0); i < std::min(bounds[w + 1], n); ++i, ++compared)
          if (!SameBits(part.left[size_t(i)], whole.left[size_t(i)]) ||
              !SameBits(part.right[size_t(i)], whole.right[size_t(i)]))
            ++differing;
      EXPECT_EQ(compared, 8195);
      EXPECT_EQ(differing, 0);
    }
  }
}

// Near windows start each recurrence from its state computed directly: every
// sample inside a window within rounding of the whole call (the sweeps' phase
// sums their steps in closed form), nothing outside touched by the tones.
TEST(OutputWindows, NearWindowsHoldTheWholeStretchWithinRounding) {
  for (const Kind& k : Kinds()) {
    for (float rate : {44100.0f, 48000.0f, 192000.0f}) {
      SCOPED_TRACE(k.name);
      SCOPED_TRACE(rate);
      const int32_t n = LengthAt(k, rate);
      Stereo whole(n, 0.0f);
      k.generate(whole.left.data(), whole.right.data(), n, rate);
      const std::vector<int32_t> bounds = WindowsOf(n);
      Stereo part(n, std::numeric_limits<float>::quiet_NaN());
      SetOutputWindowsNear(bounds.data(), int32_t(bounds.size() / 2));
      k.generate(part.left.data(), part.right.data(), n, rate);
      const bool sweep = k.name == "FRS" || k.name == "SIMD";
      double worst = 0.0, peak = 0.0;
      for (size_t w = 0; w < bounds.size(); w += 2)
        for (int32_t i = std::max(bounds[w], 0); i < std::min(bounds[w + 1], n); ++i) {
          const size_t j = size_t(i);
          worst = std::max({worst, std::fabs(double(part.left[j]) - whole.left[j]),
                            std::fabs(double(part.right[j]) - whole.right[j])});
          peak = std::max(peak, double(std::fabs(whole.left[j])));
        }
      EXPECT_TRUE(std::isfinite(worst));
      EXPECT_LE(worst, sweep ? 1e-4 : 1e-7) << "peak " << peak;
      if (k.name != "NL") {
        EXPECT_GT(peak, 0.05);
      }
      // Between the windows the tones and sweeps leave the arrays alone.
      if (k.name != "MLS" && k.name != "IR" && k.name != "CT") {
        EXPECT_TRUE(std::isnan(part.left[size_t(n / 3)]));
        EXPECT_TRUE(std::isnan(part.right[size_t(n / 3)]));
      }
    }
  }
}

// The windows of the crosstalk stretch's right burst come from its left one.
TEST(OutputWindows, TheCrosstalkRightBurstIsCopiedFromTheLeftOneBitForBit) {
  const float rate = 48000.0f;
  const int32_t n = int32_t(240000.0 * 48000.0 / 44100.0);
  Stereo whole(n, 0.0f);
  CTGenerateOutput(whole.left.data(), whole.right.data(), n, rate, 0);
  int32_t firstRight = 0;
  while (firstRight < n && whole.right[size_t(firstRight)] == 0.0f) ++firstRight;
  ASSERT_LT(firstRight, n);
  const int32_t bounds[] = {firstRight + 5000, firstRight + 7048};
  Stereo part(n, std::numeric_limits<float>::quiet_NaN());
  SetOutputWindows(bounds, 1);
  CTGenerateOutput(part.left.data(), part.right.data(), n, rate, 0);
  double energy = 0.0;
  for (int32_t i = bounds[0]; i < bounds[1]; ++i) {
    EXPECT_TRUE(SameBits(part.right[size_t(i)], whole.right[size_t(i)])) << i;
    EXPECT_TRUE(SameBits(part.left[size_t(i)], whole.left[size_t(i)])) << i;
    energy += double(part.right[size_t(i)]) * part.right[size_t(i)];
  }
  EXPECT_GT(energy, 1.0);
}

// The windows hold for the next call only, with or without arrays.
TEST(OutputWindows, HoldForOneCallOnly) {
  const float rate = 44100.0f;
  const int32_t n = 80000;
  Stereo whole(n, 0.0f);
  THDGenerateOutput(whole.left.data(), whole.right.data(), n, rate, 0, 1000.0f, 3.0f);
  const int32_t bounds[] = {100, 200};
  for (bool withArrays : {true, false}) {
    SetOutputWindows(bounds, 1);
    Stereo scrap(n, 0.0f);
    THDGenerateOutput(withArrays ? scrap.left.data() : nullptr, withArrays ? scrap.right.data() : nullptr, n, rate,
                      0, 1000.0f, 3.0f);
    Stereo next(n, std::numeric_limits<float>::quiet_NaN());
    THDGenerateOutput(next.left.data(), next.right.data(), n, rate, 0, 1000.0f, 3.0f);
    EXPECT_EQ(std::memcmp(next.left.data(), whole.left.data(), size_t(n) * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(next.right.data(), whole.right.data(), size_t(n) * sizeof(float)), 0);
  }
}

// What a windowed call leaves for the analyzer is the whole call's: the
// swept-IMD analysis of the same recording gives the same bits after either.
TEST(OutputWindows, LeaveTheWholeCallsStateForTheAnalyzer) {
  const float rate = 44100.0f;
  const int32_t n = 160000;
  Stereo signal(n, 0.0f);
  ImdSweptGenerateOutput(signal.left.data(), signal.right.data(), n, rate, 0, -3.0f);
  auto analyse = [&] {
    Curves c(600);
    ImdSweptResult r{};
    r.curves = &c.rc;
    Stereo copy = signal;
    ImdSweptAnalyzeInput(copy.left.data(), copy.right.data(), n, rate, 0, &r, 0, 1000.0f, 5000.0f, 10000.0f);
    std::vector<float> out{r.imdLeftAt1, r.imdRightAt1, r.imdLeftAt2, r.imdRightAt2, r.imdLeftAt3, r.imdRightAt3};
    out.insert(out.end(), c.a.begin(), c.a.end());
    return out;
  };
  const std::vector<float> afterWhole = analyse();
  Stereo scrap(n / 2, 0.0f);
  ImdSweptGenerateOutput(scrap.left.data(), scrap.right.data(), n / 2, 96000.0f, 0, -3.0f);
  const int32_t bounds[] = {0, 2048, n - 2048, n};
  SetOutputWindows(bounds, 2);
  Stereo part(n, 0.0f);
  ImdSweptGenerateOutput(part.left.data(), part.right.data(), n, rate, 0, -3.0f);
  const std::vector<float> afterWindows = analyse();
  ASSERT_EQ(afterWhole.size(), afterWindows.size());
  EXPECT_EQ(std::memcmp(afterWhole.data(), afterWindows.data(), afterWhole.size() * sizeof(float)), 0);
}

// THD at tones reads the whole signal's level, also after a call that wrote
// windows only, with or without other parameters' calls in between.
TEST(OutputWindows, ThdAtTonesLeavesTheWholeSignalsLevelForTheAnalyzer) {
  const float rate = 48000.0f;
  const int32_t n = ThdAcTellSize(rate, 200.0f, 5000.0f, 4, -40.0f);
  Stereo signal(n, 0.0f);
  ThdAcGenerateOutput(signal.left.data(), signal.right.data(), n, rate, 0, 200.0f, 5000.0f, 4, -40.0f);
  for (int32_t i = 0; i < n; ++i) signal.left[size_t(i)] *= 0.5f;  // a path 6 dB down
  auto analyse = [&] {
    Curves c(4);
    ThdAcResult r{};
    r.curves = &c.rc;
    Stereo copy = signal;
    ThdAcAnalyzeInput(copy.left.data(), copy.right.data(), n, rate, 0, &r, -30.0f, -10.0f, 0, 0);
    std::vector<float> out = c.freq;
    out.insert(out.end(), c.a.begin(), c.a.end());
    out.insert(out.end(), c.b.begin(), c.b.end());
    return out;
  };
  const std::vector<float> afterWhole = analyse();
  const std::vector<int32_t> bounds = WindowsOf(n);
  for (bool near : {false, true})
    for (bool otherFirst : {true, false}) {
      SCOPED_TRACE(near);
      SCOPED_TRACE(otherFirst);
      if (otherFirst) {
        Stereo scrap(n / 2, 0.0f);
        ThdAcGenerateOutput(scrap.left.data(), scrap.right.data(), n / 2, rate, 0, 300.0f, 2000.0f, 3, -20.0f);
      }
      (near ? SetOutputWindowsNear : SetOutputWindows)(bounds.data(), int32_t(bounds.size() / 2));
      Stereo part(n, std::numeric_limits<float>::quiet_NaN());
      ThdAcGenerateOutput(part.left.data(), part.right.data(), n, rate, 0, 200.0f, 5000.0f, 4, -40.0f);
      EXPECT_TRUE(std::isnan(part.left[size_t(n / 3)]));
      const std::vector<float> afterWindows = analyse();
      ASSERT_EQ(afterWhole.size(), afterWindows.size());
      EXPECT_EQ(std::memcmp(afterWhole.data(), afterWindows.data(), afterWhole.size() * sizeof(float)), 0);
    }
}

}  // namespace
