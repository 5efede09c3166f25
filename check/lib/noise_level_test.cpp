// SPDX-License-Identifier: GPL-3.0-or-later
// Noise level analyzer against recordings whose noise, offset and peak are known.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/measure_signals.h"
#include "tsaa_tests.h"

using namespace tsaa::check;

namespace {

struct Recording {
  Recording(int32_t count, float rate) : left(size_t(count)), right(size_t(count)), rate(rate) {}
  std::vector<float> left, right;
  float rate;
  int32_t count() const { return int32_t(left.size()); }
};

NoiseResult Analyze(Recording& r, SpectrumPair* spectra, bool range2020, bool legacyWeighting = false) {
  NoiseResult res{};
  res.spectra = spectra;
  NsAnalyzeInput(r.left.data(), r.right.data(), r.count(), r.rate, 0, &res, spectra ? spectra->fftSize : 4096,
                 (range2020 ? 1 : 0) | (legacyWeighting ? 2 : 0));
  return res;
}

// White noise of RMS 0.001 reads -60 dB over the full band at every rate; the
// A-weighted figure is lower by the mean power gain of the weighting curve over
// 0 ... rate/2, worked out offline: for the IEC 61672-1 curve by numerical
// integration of its closed form, for the legacy 17-point table from the table.
struct WhiteNoiseCase {
  float rate;
  double weightingLossDb;
  bool legacy;
};

class WhiteNoise : public testing::TestWithParam<WhiteNoiseCase> {};

TEST_P(WhiteNoise, ReadsItsRmsAndALowerWeightedLevel) {
  const WhiteNoiseCase c = GetParam();
  Recording r(int32_t(c.rate * 2), c.rate);
  AddWhiteNoise(r.left, 0.001, 11);
  AddWhiteNoise(r.right, 0.001, 12);
  OwnedSpectrumPair sp(4096, c.rate);
  const NoiseResult res = Analyze(r, &sp.pair, false, c.legacy);
  EXPECT_NEAR(res.noiseLeft, -60.0, 0.3);
  EXPECT_NEAR(res.noiseRight, -60.0, 0.3);
  EXPECT_NEAR(res.noiseALeft, -60.0 + c.weightingLossDb, 0.2);
  EXPECT_NEAR(res.noiseARight, -60.0 + c.weightingLossDb, 0.2);
  EXPECT_LT(res.noiseALeft, res.noiseLeft);
  EXPECT_NEAR(res.dcLeft, 0.0, 1e-4);

  // Averaged display spectrum (beta 4, mean-normalised window): a bin of white
  // noise of RMS s averages sqrt(pi / N) * s * sqrt(mean w^2), mean w^2 = 1.2467.
  const double expected = Db(0.001 * std::sqrt(std::numbers::pi / 4096.0) * std::sqrt(1.2467));
  EXPECT_NEAR(MeanLevelDb(sp.left, 100, 1900), expected, 0.3);
  EXPECT_NEAR(MeanLevelDb(sp.right, 100, 1900), expected, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Rates, WhiteNoise,
                         testing::Values(WhiteNoiseCase{44100.0f, -2.405, false}, WhiteNoiseCase{48000.0f, -2.722, false},
                                         WhiteNoiseCase{96000.0f, -5.553, false},
                                         WhiteNoiseCase{192000.0f, -8.536, false},
                                         WhiteNoiseCase{44100.0f, -1.418, true}, WhiteNoiseCase{48000.0f, -1.745, true},
                                         WhiteNoiseCase{96000.0f, -4.639, true},
                                         WhiteNoiseCase{192000.0f, -7.646, true}));

// A tone at each frequency of the IEC 61672-1 table (exact base-ten
// frequencies) reads its A-weighted level below its unweighted one by the
// standard's tabulated value, given to 0.1 dB; the legacy table reads
// its own values at its own points.
struct WeightingCase {
  double frequency;
  double tableDb;
  bool legacy;
};

class WeightedTone : public testing::TestWithParam<WeightingCase> {};

TEST_P(WeightedTone, ReadsTheTabulatedWeighting) {
  const WeightingCase c = GetParam();
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    if (c.frequency > 0.45 * rate) continue;
    Recording r(3000 + 65536 + 2000, rate);
    AddSine(r.left, rate, c.frequency, 0.01);
    AddSine(r.right, rate, c.frequency, 0.01, 1.0);
    const NoiseResult res = Analyze(r, nullptr, false, c.legacy);
    EXPECT_NEAR(res.noiseALeft - res.noiseLeft, c.tableDb, 0.06) << c.frequency << " Hz at " << rate;
    EXPECT_NEAR(res.noiseARight - res.noiseRight, c.tableDb, 0.06) << c.frequency << " Hz at " << rate;
  }
}

constexpr double Nominal(int band) { return 1000.0 * std::pow(10.0, band / 10.0); }

INSTANTIATE_TEST_SUITE_P(
    Iec, WeightedTone,
    testing::Values(WeightingCase{Nominal(-13), -30.2, false}, WeightingCase{Nominal(-10), -19.1, false},
                    WeightingCase{Nominal(-7), -10.9, false}, WeightingCase{Nominal(-4), -4.8, false},
                    WeightingCase{Nominal(-1), -0.8, false}, WeightingCase{1000.0, 0.0, false},
                    WeightingCase{Nominal(1), 0.6, false}, WeightingCase{Nominal(3), 1.2, false},
                    WeightingCase{Nominal(4), 1.3, false}, WeightingCase{Nominal(6), 1.0, false},
                    WeightingCase{Nominal(8), -0.1, false}, WeightingCase{Nominal(10), -2.5, false},
                    WeightingCase{Nominal(12), -6.6, false}, WeightingCase{Nominal(13), -9.3, false},
                    WeightingCase{850.0, 0.0, true}, WeightingCase{2500.0, 2.5, true},
                    WeightingCase{7000.0, 0.0, true}, WeightingCase{200.0, -10.0, true}));

// Digital silence has no noise to measure: the figures say so (NaN) instead of
// a -400 dB that would pass for an excellent result.
TEST(NoiseLevel, ConstantOffsetReadsAsDcAndLeavesNothingToMeasure) {
  Recording r(100000, 44100.0f);
  AddConstant(r.left, 0.01);
  AddConstant(r.right, -0.005);
  OwnedSpectrumPair sp(4096, 44100.0f);
  const NoiseResult res = Analyze(r, &sp.pair, false);
  EXPECT_NEAR(res.dcLeft, 1.0, 1e-5);
  EXPECT_NEAR(res.dcRight, -0.5, 1e-5);
  for (float v : {res.noiseLeft, res.noiseRight, res.noiseALeft, res.noiseARight, res.peakLeft, res.peakRight})
    EXPECT_TRUE(std::isnan(v)) << v;
  EXPECT_EQ(*std::max_element(sp.left.begin(), sp.left.end()), -400.0f);
}

// At 96000 Hz the 20 Hz - 20 kHz option drops the noise above 20 kHz (only
// 13641 of the 32768 bins remain: -3.81 dB) and a 30 kHz tone entirely.
TEST(NoiseLevel, Range2020ExcludesEverythingAbove20kHz) {
  const float rate = 96000.0f;
  Recording r(150000, rate);
  AddWhiteNoise(r.left, 0.001, 21);
  AddWhiteNoise(r.right, 0.001, 22);
  AddSine(r.right, rate, 30000.0, 0.1);
  const NoiseResult full = Analyze(r, nullptr, false);
  EXPECT_NEAR(full.noiseRight, Db(std::sqrt(1e-6 + 0.005)), 0.05);

  Recording r2(150000, rate);
  AddWhiteNoise(r2.left, 0.001, 21);
  AddWhiteNoise(r2.right, 0.001, 22);
  AddSine(r2.right, rate, 30000.0, 0.1);
  const NoiseResult band = Analyze(r2, nullptr, true);
  const double inBand = -60.0 + 10.0 * std::log10(13641.0 / 32768.0);
  EXPECT_NEAR(band.noiseLeft, inBand, 0.3);
  EXPECT_NEAR(band.noiseRight, inBand, 0.3);
}

TEST(NoiseLevel, PeakOnlyWithinTheAnalysedStretch) {
  const int32_t count = 100000;
  Recording r(count, 44100.0f);
  r.left[2999] = 0.9f;           // before the stretch
  r.left[count - 2000] = 0.8f;   // first sample of the tail
  r.left[3000] = 0.25f;          // first analysed sample
  r.right[count - 2001] = -0.5f; // last analysed sample
  const NoiseResult res = Analyze(r, nullptr, false);
  // DC removal shifts the spike by its own share of the mean.
  const double n = count - 5000;
  EXPECT_NEAR(res.peakLeft, Db(0.25 - 0.25 / n), 1e-3);
  EXPECT_NEAR(res.peakRight, Db(0.5 - 0.5 / n), 1e-3);
}

TEST(NoiseLevel, GeneratorWritesSilenceOverTheWholeLength) {
  std::vector<float> left(5000, 0.3f), right(5000, -0.7f);
  NsGenerateOutput(left.data(), right.data(), 5000, 48000.0f, 7);
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float v) { return v == 0.0f; }));
}

TEST(NoiseLevel, TooShortRecordingMeasuresNothing) {
  Recording r(3000 + 65535, 44100.0f);
  AddWhiteNoise(r.left, 0.001, 1);
  OwnedSpectrumPair sp(4096, 44100.0f);
  const NoiseResult res = Analyze(r, &sp.pair, false);
  for (float v : {res.noiseLeft, res.noiseRight, res.noiseALeft, res.noiseARight, res.peakLeft, res.peakRight,
                  res.dcLeft, res.dcRight})
    EXPECT_TRUE(std::isnan(v)) << v;
  EXPECT_EQ(*std::max_element(sp.left.begin(), sp.left.end()), -400.0f);
}

}  // namespace
