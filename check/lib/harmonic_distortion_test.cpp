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

// The weighting curve is +2.3 dB at 2 kHz; the divisor stays the unweighted total.
TEST(HarmonicDistortion, WeightedFigureWeighsTheResidualOnly) {
  std::vector<float> left = Tone(1000.0, {{2, 0.01}}), right = Tone(1000.0, {{2, 0.01}});
  const THDResult r = Analyze(left, right);
  EXPECT_NEAR(r.thdnALeft, ExpectedPercent({{2, 0.01}}) * std::pow(10.0, 2.3 / 20.0), 0.02);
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

// A 3 kHz tone at 44100 Hz has twelve harmonic bands (8 ... 19) wholly above
// half the rate; each adds half the square of the Nyquist bin. A component
// c * (-1)^n lands in that bin as c times the beta 16 window's mean over its RMS.
TEST(HarmonicDistortion, HarmonicsAboveHalfTheRateCountTheNyquistBin) {
  const double c = 0.001;
  std::vector<float> left = Tone(3000.0, {}), right = Tone(3000.0, {});
  for (size_t n = 0; n < left.size(); ++n) left[n] = float(double(left[n]) + ((n % 2) ? -c : c));
  double sum = 0.0, sum2 = 0.0;
  for (int i = 0; i < 65536; ++i) {
    const double u = (2.0 * i - 65535.0) / 65535.0;
    const double w = std::cyl_bessel_i(0.0, 16.0 * std::sqrt(1.0 - u * u));
    sum += w;
    sum2 += w * w;
  }
  const double nyquistBin = c * (sum / 65536.0) / std::sqrt(sum2 / 65536.0);
  const double total = std::sqrt(kFundamental * kFundamental / 2.0 + nyquistBin * nyquistBin);
  const THDResult r = Analyze(left, right, 3000.0f);
  EXPECT_NEAR(r.thdLeft, std::sqrt(12.0 * nyquistBin * nyquistBin / 2.0) / total * 100.0, 0.002);
  EXPECT_LT(r.thdRight, 0.001f);
}

TEST(HarmonicDistortion, SilentChannelReadsOneHundredPercent) {
  std::vector<float> left = Tone(1000.0, {}), right(kCount, 0.0f);
  const THDResult r = Analyze(left, right);
  EXPECT_EQ(r.thdRight, 100.0f);
  EXPECT_EQ(r.thdnRight, 100.0f);
  EXPECT_EQ(r.thdnARight, 100.0f);
  EXPECT_LT(r.thdLeft, 0.001f);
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

TEST(HarmonicDistortion, TooShortRecordingReadsOneHundredPercent) {
  std::vector<float> left = Tone(1000.0, {}, 5000 + 65535), right = left;
  OwnedSpectrumPair sp(4096, kRate);
  THDResult r{};
  r.spectra = &sp.pair;
  THDAnalyzeInput(left.data(), right.data(), int32_t(left.size()), kRate, 0, &r, 1000.0f, 3.0f, 4096, 0);
  for (float v : {r.thdLeft, r.thdRight, r.thdnLeft, r.thdnRight, r.thdnALeft, r.thdnARight}) EXPECT_EQ(v, 100.0f);
  EXPECT_EQ(sp.left[100], -400.0f);
}

}  // namespace
