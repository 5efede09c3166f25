// SPDX-License-Identifier: GPL-3.0-or-later
// Swept-sine frequency response: sweep constants, level profile, grid, and the
// response and distortion curves of the sweep itself and through a low-pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "primitives.h"
#include "swept_sine.h"
#include "tsaa_tests.h"

namespace {

using namespace tsaa::lib;
using namespace tsaa::lib::frs;

// Checks the sweep generator and analyser on a 400000-sample program at 44100 Hz. Sweep() makes
// the left channel. A test may filter, scale or cut it before AnalyzeSweep passes it to
// FRSAnalyzeInput with a silent right channel. Analysis owns the grid, response and distortion
// arrays, and the analyser writes them through the ResponseCurves that its result points at.
constexpr float kFs = 44100.0f;
constexpr int32_t kCount = 400000;

std::vector<float> Sweep() {
  // The right channel starts at 5.0 and is thrown away here; FrsGenerate below checks that the
  // generator overwrites it with silence.
  std::vector<float> left(kCount), right(kCount, 5.0f);
  FRSGenerateOutput(left.data(), right.data(), kCount, kFs, 0);
  return left;
}

struct Analysis {
  std::vector<float> freq, a, b;
  ResponseCurves rc;
  FRSResult r{};
  // rc points into this object's own vectors, and r.curves points at rc. A copied or moved
  // Analysis would therefore still reach the old rc, so each test builds one in place and passes
  // it by reference.
  Analysis() : freq(kGridPoints), a(kGridPoints), b(kGridPoints) {
    rc = {freq.data(), a.data(), b.data(), kGridPoints, 0.0f, a.data(), 0};
    r.curves = &rc;
  }
  // Reads the response curve at any frequency through CurveAt; the low-pass test compares it with
  // the filter's exact gain.
  float At(float f) const { return CurveAt(rc, f); }
};

// left is taken by value, so the caller's recording is not changed. With scratch false the
// analyser gets null work and spectrum arrays and must still give the same curves.
void AnalyzeSweep(Analysis& out, std::vector<float> left, int32_t lowBand, int32_t mode, bool scratch = true) {
  std::vector<float> right(left.size(), 0.0f);
  std::vector<double> work(16384, 0.0);
  std::vector<float> spectrum(8193, 0.0f);
  FRSAnalyzeInput(left.data(), right.data(), int32_t(left.size()), kFs, 0, &out.r,
                  scratch ? work.data() : nullptr, scratch ? spectrum.data() : nullptr, nullptr, lowBand, mode);
}

TEST(FrsLayout, SweepConstantsLevelProfileAndGrid) {
  // The sweep runs from 16 Hz to fTop: k = 22000 / 16 = 1375 and kappa = ln(1375) / count, so 16
  // exp(kappa count) = 16 * 1375 = 22000.
  const SweepShape s = ComputeSweep(kCount, kFs);
  EXPECT_EQ(s.fTop, 22000);
  EXPECT_EQ(s.k, 1375);
  EXPECT_FLOAT_EQ(s.kappa, float(std::log(1375.0)) / kCount);
  EXPECT_NEAR(16.0 * std::exp(double(s.kappa) * kCount), 22000.0, 0.1);

  struct Level { double f, db; };
  // These values fit a flat -3 dB up to 100 Hz, a fall of 3 dB per decade to -6 dB at 1 kHz, and
  // then 4 dB per natural-log unit, e.g. -6 - 4 ln 10 = -15.2103 at 10 kHz.
  for (const Level l : {Level{50.0, -3.0}, Level{100.0, -3.0}, Level{1000.0, -6.0}, Level{10000.0, -15.2103},
                        Level{20000.0, -17.9829}})
    EXPECT_NEAR(SweepLevelDb(l.f), l.db, 1e-4) << l.f;
  EXPECT_NEAR(SweepLevelDb(100.0001), -3.0, 1e-5);   // continuous at both joints
  EXPECT_NEAR(SweepLevelDb(1000.0001), -6.0, 1e-5);

  std::vector<float> grid(kGridPoints);
  // The grid starts at exactly 20 Hz and ends just above 20 kHz. A few indices are pinned, with
  // tolerances that grow with frequency, and the whole grid must be sorted.
  FillGrid(kFs, grid);
  struct Point { size_t i; float f, tol; };
  for (const Point p : {Point{0, 20.0f, 1e-4f}, Point{1, 21.39f, 0.005f}, Point{2, 22.82f, 0.005f},
                        Point{100, 424.27f, 0.01f}, Point{400, 9599.37f, 0.01f}, Point{599, 20011.39f, 0.02f}})
    EXPECT_NEAR(grid[p.i], p.f, p.tol) << p.i;
  EXPECT_TRUE(std::is_sorted(grid.begin(), grid.end()));
}

TEST(FrsGenerate, FallingLevelOnTheLeftSilenceOnTheRight) {
  std::vector<float> left(kCount), right(kCount, 5.0f);
  FRSGenerateOutput(left.data(), right.data(), kCount, kFs, 0);
  // The right channel started at 5.0, so any sample the generator skipped would fail here.
  EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return x == 0.0f; }));
  auto peak = [&](int32_t from, int32_t to) {
    float m = 0.0f;
    for (int32_t i = from; i < to; ++i) m = std::max(m, std::fabs(left[size_t(i)]));
    return m;
  };
  // -3 dB while the sweep is below 100 Hz, about -18.4 dB near 22 kHz.
  EXPECT_NEAR(peak(0, 20000), std::pow(10.0, -3.0 / 20.0), 1e-3);
  // The last 1000 samples lie near 21950 Hz, close to the 22 kHz top of the sweep.
  EXPECT_NEAR(peak(kCount - 1000, kCount - 100), std::pow(10.0, SweepLevelDb(21950.0) / 20.0), 2e-3);
  // The very last sample must already be faded below 1 % of that closing peak.
  EXPECT_LT(std::fabs(left[kCount - 1]), 0.01f * peak(kCount - 1000, kCount - 100) + 1e-6f);
}

TEST(FrsAnalyze, SweepAnalysedUnchangedIsFlatWithLowDistortion) {
  Analysis an;
  AnalyzeSweep(an, Sweep(), 0, 0);
  // The analyser stores the sample rate in the caller's curves.
  EXPECT_EQ(an.rc.sampleRate, kFs);
  EXPECT_NEAR(an.freq[599], 20011.39f, 0.02f);
  EXPECT_NEAR(an.r.max40to15k, 0.0f, 0.1f);
  EXPECT_NEAR(an.r.min40to15k, 0.0f, 0.1f);
  for (size_t i = 0; i < kGridPoints; ++i) {
    if (an.freq[i] < 40.0f || an.freq[i] >= 15000.0f) continue;
    ASSERT_NEAR(an.a[i], 0.0f, 0.1f) << an.freq[i];
    // The longest blocks at the bottom see some of the sweep's own skirt in
    // the harmonic bands; above 200 Hz only rounding noise is left.
    ASSERT_LT(an.b[i], an.freq[i] < 200.0f ? -60.0f : -100.0f) << an.freq[i];
  }
  RecordProperty("flat_max", std::to_string(an.r.max40to15k));
  RecordProperty("flat_min", std::to_string(an.r.min40to15k));
  // Grid points 60 to 559 only, leaving out both ends of the grid.
  RecordProperty("distortion_max", std::to_string(*std::max_element(an.b.begin() + 60, an.b.begin() + 560)));

  // The caller's scratch arrays change nothing in the result.
  Analysis own;
  // The same recording again, this time with null scratch arrays.
  AnalyzeSweep(own, Sweep(), 0, 0, false);
  EXPECT_EQ(own.a, an.a);
  EXPECT_EQ(own.b, an.b);
}

TEST(FrsAnalyze, FirstOrderLowPassAndQuieterPath) {
  // One-pole low-pass y[n] = (1-c) x[n] + c y[n-1] with its corner near 3 kHz.
  const double c = std::exp(-2.0 * std::numbers::pi * 3000.0 / kFs);
  auto gainDb = [&](double f) {
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / kFs);
    return 20.0 * std::log10(std::abs((1.0 - c) / (1.0 - c * z)));
  };
  std::vector<float> filtered = Sweep();
  double y = 0.0;
  // The filter state y is kept in double precision across all samples.
  for (float& x : filtered) x = float(y = (1.0 - c) * x + c * y);

  struct Case { int32_t lowBand; };
  for (const Case cs : {Case{0}, Case{1}}) {
    // The reading is relative to the mean over the normalisation frequencies.
    double mean = 0.0;
    int points = 0;
    // lowBand 0 averages the gain from 100 Hz to 10 kHz in steps of 1.2x, and lowBand 1 averages
    // it from 60 to 100 Hz in steps of 1.05x. The expected reading is the gain minus that mean.
    const float from = cs.lowBand ? 60.0f : 100.0f, to = cs.lowBand ? 100.0f : 10000.0f;
    for (float f = from; f < to; f *= cs.lowBand ? 1.05f : 1.2f, ++points) mean += gainDb(f);
    mean /= points;
    Analysis an;
    AnalyzeSweep(an, filtered, cs.lowBand, 0);
    double worst = 0.0;
    for (const double f : {1000.0, 5000.0, 10000.0}) {
      EXPECT_NEAR(an.At(float(f)), gainDb(f) - mean, 0.3) << f << " lowBand " << cs.lowBand;
      worst = std::max(worst, std::fabs(an.At(float(f)) - (gainDb(f) - mean)));
    }
    RecordProperty("lowpass_error_lowband_" + std::to_string(cs.lowBand), std::to_string(worst));
  }

  // A path 6 dB down reads 0 dB at 60 ... 100 Hz with the low-band reference.
  std::vector<float> quiet = Sweep();
  for (float& x : quiet) x *= 0.5f;
  Analysis an;
  AnalyzeSweep(an, quiet, 1, 0);
  for (const float f : {60.0f, 80.0f, 99.0f, 1000.0f, 10000.0f}) EXPECT_NEAR(an.At(f), 0.0f, 0.1f) << f;
}

TEST(FrsAnalyze, BandOutsideTheSweepAndSilence) {
  // Everything outside the swept band (mode 1) also stays far below a clean sweep.
  Analysis an;
  // Mode 1 reads everything outside the swept band.
  AnalyzeSweep(an, Sweep(), 0, 1);
  for (size_t i = 0; i < kGridPoints; ++i)
    if (an.freq[i] >= 40.0f && an.freq[i] < 15000.0f) {
      ASSERT_LT(an.b[i], -60.0f) << an.freq[i];
    }

  Analysis silent;
  // On silence each distortion point must sit at the -150 dB floor, and the response must stay
  // finite.
  AnalyzeSweep(silent, std::vector<float>(kCount, 0.0f), 0, 0);
  for (float v : silent.b) ASSERT_NEAR(v, -150.0f, 1e-3f);
  for (float v : silent.a) ASSERT_TRUE(std::isfinite(v));
}

TEST(FrsAnalyze, RecordingShorterThanTheSweepIsSafe) {
  std::vector<float> part = Sweep();
  // Only 20000 of the 400000 samples remain, so most of the grid has nothing to read, yet every
  // value must stay finite.
  part.resize(20000);
  Analysis an;
  AnalyzeSweep(an, part, 0, 0);
  for (size_t i = 0; i < kGridPoints; ++i) ASSERT_TRUE(std::isfinite(an.a[i]) && std::isfinite(an.b[i])) << i;
  // A null result, null scratch arrays and the same array for both channels must not crash.
  FRSAnalyzeInput(part.data(), part.data(), 20000, kFs, 0, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

}  // namespace
