// SPDX-License-Identifier: GPL-3.0-or-later
// Harmonic distortion analyzer against tones with known harmonics.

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
constexpr double kFundamental = 0.5;

struct Harmonic {
  int order;
  double ratio;  // amplitude re the fundamental
};

// Fundamental of amplitude 0.5 with the given harmonics (each with its own phase).
std::vector<float> Tone(double f, const std::vector<Harmonic>& harmonics, size_t count = kCount,
                        double rate = kRate) {
  std::vector<float> x(count);
  AddSine(x, rate, f, kFundamental);
  for (const Harmonic& h : harmonics) AddSine(x, rate, f * h.order, kFundamental * h.ratio, 0.3 * h.order);
  return x;
}

// Percent of the whole RMS, as the analyzer reports it.
double ExpectedPercent(const std::vector<Harmonic>& harmonics) {
  double h2 = 0.0;
  for (const Harmonic& h : harmonics) h2 += h.ratio * h.ratio;
  return std::sqrt(h2) / std::sqrt(1.0 + h2) * 100.0;
}

THDResult Analyze(std::vector<float>& left, std::vector<float>& right, float tone = 1000.0f, bool range2020 = false,
                  float rate = kRate) {
  THDResult r{};
  r.reserved1 = r.reserved2 = 12345.0f;
  THDAnalyzeInput(left.data(), right.data(), int32_t(left.size()), rate, 0, &r, tone, 3.0f, 4096, range2020 ? 1 : 0);
  EXPECT_EQ(r.reserved1, 12345.0f);
  EXPECT_EQ(r.reserved2, 12345.0f);
  return r;
}

struct HarmonicCase {
  std::string name;
  std::vector<Harmonic> harmonics;
  double tolerance;
};

class KnownHarmonics : public testing::TestWithParam<HarmonicCase> {};

TEST_P(KnownHarmonics, ThdAndThdPlusNoiseReadTheHarmonics) {
  const HarmonicCase& c = GetParam();
  std::vector<float> left = Tone(1000.0, c.harmonics), right = Tone(1000.0, c.harmonics);
  const THDResult r = Analyze(left, right);
  const double expected = ExpectedPercent(c.harmonics);
  EXPECT_NEAR(r.thdLeft, expected, c.tolerance);
  EXPECT_NEAR(r.thdRight, expected, c.tolerance);
  // Nothing but harmonics beside the fundamental, so THD + N reads the same.
  EXPECT_NEAR(r.thdnLeft, expected, c.tolerance);
  EXPECT_NEAR(r.thdnRight, expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownHarmonics,
    testing::Values(HarmonicCase{"Pure", {}, 0.001}, HarmonicCase{"Second1Percent", {{2, 0.01}}, 0.02},
                    HarmonicCase{"SecondAndThird01Percent", {{2, 0.001}, {3, 0.001}}, 0.005},
                    HarmonicCase{"Fifth03Percent", {{5, 0.003}}, 0.006},
                    HarmonicCase{"Nineteenth1Percent", {{19, 0.01}}, 0.02}),
    [](const testing::TestParamInfo<HarmonicCase>& i) { return i.param.name; });

// A device y = x + a*x^2 driven at -3 dB: its only harmonic is the second, of
// amplitude a*A^2/2 (its DC is removed), so its THD is that over the RMS of all
// it plays. Read within 1 % of the truth at every rate and tone.
struct DeviceCase {
  float rate;
  double tone;
  double thdPercent;
};

class SquareLawDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(SquareLawDevice, ReadsItsSecondHarmonic) {
  const DeviceCase c = GetParam();
  const double amplitude = std::pow(10.0, -3.0 / 20.0);
  const double a = 2.0 * c.thdPercent / 100.0 / amplitude;
  const size_t count = 5000 + 131072 + 2000 + 100;
  std::vector<float> left(count);
  const double w = 2.0 * std::numbers::pi * c.tone / c.rate;
  for (size_t n = 0; n < count; ++n) {
    const double x = amplitude * std::sin(w * double(n) + 0.3);
    left[n] = float(x + a * x * x);
  }
  std::vector<float> right = left;
  const double h2 = a * amplitude * amplitude / 2.0;
  const double truth = (h2 / std::sqrt(2.0)) / std::sqrt(amplitude * amplitude / 2.0 + h2 * h2 / 2.0) * 100.0;
  const THDResult r = Analyze(left, right, float(c.tone), false, c.rate);
  EXPECT_NEAR(r.thdLeft, truth, truth * 0.01);
  EXPECT_NEAR(r.thdnLeft, truth, truth * 0.01);
}

std::vector<DeviceCase> DeviceCases() {
  std::vector<DeviceCase> cases;
  for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
    for (double tone : {100.0, 1000.0, 6000.0})
      for (double thd : {1.0, 0.01}) cases.push_back({rate, tone, thd});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, SquareLawDevice, testing::ValuesIn(DeviceCases()),
                         [](const testing::TestParamInfo<DeviceCase>& i) {
                           return std::to_string(int(i.param.rate)) + "Hz_" + std::to_string(int(i.param.tone)) +
                                  "Hz_" + (i.param.thdPercent >= 1.0 ? "1pct" : "001pct");
                         });

// Noise must not read as distortion. A distortion-free tone at -3 dB plus white
// noise at -60 dB: the truth is the harmonic content a least-squares fit finds
// at the exact harmonic frequencies of the 65536-sample figure block (the noise
// that happens to lie there; the tone has a whole number of periods in the
// block, so the fit is the long DFT at those bins). Over eight recordings THD
// reads on average at most 2 dB above it; searching +-2 % around each harmonic
// for the largest bin read 13 dB above it.
TEST(HarmonicDistortion, NoiseAloneReadsNoMoreThanTheHarmonicContent) {
  const float rate = 48000.0f;
  const int32_t block = 65536;
  const int32_t periods = 1365;
  const double tone = double(periods) * rate / block;  // 999.76 Hz
  const double amplitude = std::pow(10.0, -3.0 / 20.0);
  double readPower = 0.0, truthPower = 0.0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const size_t count = 5000 + 131072 + 2000 + 100;
    std::vector<float> left(count);
    AddSine(left, rate, tone, amplitude, 0.7);
    AddWhiteNoise(left, 0.001, seed);
    std::vector<float> right = left;
    // Truth, computed before the analyzer removes DC in place.
    double total2 = 0.0, harmonic2 = 0.0;
    for (int32_t n = 0; n < block; ++n) total2 += double(left[size_t(5000 + n)]) * left[size_t(5000 + n)];
    for (int h = 2; h <= 19; ++h) {
      double re = 0.0, im = 0.0;
      for (int32_t n = 0; n < block; ++n) {
        const double phase = 2.0 * std::numbers::pi * double((int64_t(h) * periods * n) % block) / block;
        re += left[size_t(5000 + n)] * std::cos(phase);
        im += left[size_t(5000 + n)] * std::sin(phase);
      }
      const double a = 2.0 / block * std::hypot(re, im);
      harmonic2 += a * a / 2.0;
    }
    const double truth = std::sqrt(harmonic2 / (total2 / block)) * 100.0;
    const THDResult r = Analyze(left, right, 1000.0f, false, rate);
    readPower += double(r.thdLeft) * r.thdLeft;
    truthPower += truth * truth;
  }
  const double excessDb = 10.0 * std::log10(readPower / truthPower);
  EXPECT_LT(excessDb, 2.0);
  EXPECT_GT(excessDb, -3.0);
}

// At 2 kHz the IEC 61672-1 curve is +1.2 dB (the standard's table), the legacy
// table +2.3 dB; the divisor stays the unweighted total.
TEST(HarmonicDistortion, WeightedFigureWeighsTheResidualOnly) {
  for (const auto& [flags, db] : {std::pair{0, 1.2}, std::pair{2, 2.3}}) {
    std::vector<float> left = Tone(1000.0, {{2, 0.01}}), right = Tone(1000.0, {{2, 0.01}});
    THDResult r{};
    THDAnalyzeInput(left.data(), right.data(), kCount, kRate, 0, &r, 1000.0f, 3.0f, 4096, flags);
    const double expected = ExpectedPercent({{2, 0.01}}) * std::pow(10.0, db / 20.0);
    EXPECT_NEAR(r.thdnALeft, expected, expected * 0.006) << flags;
  }
}

TEST(HarmonicDistortion, DcDoesNotChangeTheFigures) {
  std::vector<float> left = Tone(1000.0, {{2, 0.01}}), right = Tone(1000.0, {{3, 0.001}});
  const THDResult clean = Analyze(left, right);
  std::vector<float> left2 = Tone(1000.0, {{2, 0.01}}), right2 = Tone(1000.0, {{3, 0.001}});
  AddConstant(left2, 0.05);
  AddConstant(right2, -0.1);
  const THDResult offset = Analyze(left2, right2);
  EXPECT_NEAR(offset.thdLeft, clean.thdLeft, 1e-4);
  EXPECT_NEAR(offset.thdnLeft, clean.thdnLeft, 1e-4);
  EXPECT_NEAR(offset.thdRight, clean.thdRight, 1e-4);
  EXPECT_NEAR(offset.thdnRight, clean.thdnRight, 1e-4);
  EXPECT_NEAR(offset.thdnARight, clean.thdnARight, 1e-4);
}

// The right channel runs 1 % fast: its own fundamental and harmonics are found.
TEST(HarmonicDistortion, EachChannelFindsItsOwnFundamental) {
  std::vector<float> left = Tone(1000.0, {{2, 0.01}}), right = Tone(1010.0, {{2, 0.01}});
  const THDResult r = Analyze(left, right);
  EXPECT_NEAR(r.thdRight, 1.0, 0.02);
  EXPECT_NEAR(r.thdnRight, 1.0, 0.02);
  EXPECT_NEAR(r.thdLeft, 1.0, 0.02);
}

// A 3 kHz tone at 44100 Hz has its harmonics 8 ... 19 above half the rate:
// there is nothing to read there. A component c * (-1)^n at half the rate is
// no harmonic (THD stays clean) but is noise: THD + N reads c over the total.
TEST(HarmonicDistortion, NothingAboveHalfTheRateCountsAsAHarmonic) {
  const double c = 0.001;
  std::vector<float> left = Tone(3000.0, {}), right = Tone(3000.0, {});
  for (size_t n = 0; n < left.size(); ++n) left[n] = float(double(left[n]) + ((n % 2) ? -c : c));
  const double total = std::sqrt(kFundamental * kFundamental / 2.0 + c * c);
  const THDResult r = Analyze(left, right, 3000.0f);
  EXPECT_LT(r.thdLeft, 0.0005f);
  EXPECT_NEAR(r.thdnLeft, c / total * 100.0, 0.002);
  EXPECT_LT(r.thdRight, 0.0005f);
}

// Without its fundamental a channel has no distortion to measure: no figure
// (NaN), not 100 %. Silence, and noise alone.
TEST(HarmonicDistortion, ChannelWithoutItsToneIsNoMeasurement) {
  std::vector<float> left = Tone(1000.0, {}), right(kCount, 0.0f);
  const THDResult r = Analyze(left, right);
  EXPECT_TRUE(std::isnan(r.thdRight));
  EXPECT_TRUE(std::isnan(r.thdnRight));
  EXPECT_TRUE(std::isnan(r.thdnARight));
  EXPECT_LT(r.thdLeft, 0.001f);
  std::vector<float> noise(kCount, 0.0f), left2 = Tone(1000.0, {});
  AddWhiteNoise(noise, 0.01, 5);
  const THDResult r2 = Analyze(left2, noise);
  EXPECT_TRUE(std::isnan(r2.thdRight));
  EXPECT_TRUE(std::isnan(r2.thdnRight));
}

// At 96000 Hz with the 20 Hz - 20 kHz option, an ultrasonic tone is no noise.
TEST(HarmonicDistortion, Range2020LimitsOnlyThdPlusNoise) {
  const float rate = 96000.0f;
  const size_t count = 200000;
  for (bool range : {false, true}) {
    std::vector<float> left = Tone(1000.0, {}, count, rate), right = Tone(1000.0, {}, count, rate);
    AddSine(left, rate, 30500.0, 0.005);
    const THDResult r = Analyze(left, right, 1000.0f, range, rate);
    EXPECT_LT(r.thdLeft, 0.001f);
    EXPECT_NEAR(r.thdnLeft, range ? 0.0 : 1.0, 0.01);
  }
}

TEST(HarmonicDistortion, GeneratorFadesTheToneInAndOut) {
  std::vector<float> left(kCount, 0.2f), right(kCount, 0.2f);
  THDGenerateOutput(left.data(), right.data(), kCount, kRate, 0, 1000.0f, 3.0f);
  const double a = std::pow(10.0, -3.0 / 20.0);
  const double w = 2.0 * std::numbers::pi * 1000.0 / kRate;
  EXPECT_EQ(left[0], 0.0f);
  for (size_t n : {size_t(1500), size_t(3000), size_t(60000), size_t(kCount - 501)}) {
    const double fade = n < 3000 ? double(float(n) / 3000.0f) : 1.0;
    EXPECT_NEAR(left[n], fade * a * std::sin(w * double(n + 1)), 2e-6) << n;
    EXPECT_EQ(left[n], right[n]);
  }
  EXPECT_NEAR(left[kCount - 1], a * std::sin(w * kCount) / 500.0, 2e-6);

  const THDResult r = Analyze(left, right);
  EXPECT_LT(r.thdLeft, 0.001f);
  EXPECT_LT(r.thdnRight, 0.001f);
}

TEST(HarmonicDistortion, TooShortRecordingIsNoMeasurement) {
  std::vector<float> left = Tone(1000.0, {}, 5000 + 65535), right = left;
  OwnedSpectrumPair sp(4096, kRate);
  THDResult r{};
  r.spectra = &sp.pair;
  THDAnalyzeInput(left.data(), right.data(), int32_t(left.size()), kRate, 0, &r, 1000.0f, 3.0f, 4096, 0);
  for (float v : {r.thdLeft, r.thdRight, r.thdnLeft, r.thdnRight, r.thdnALeft, r.thdnARight})
    EXPECT_TRUE(std::isnan(v)) << v;
  EXPECT_EQ(sp.left[100], -400.0f);
}

}  // namespace
