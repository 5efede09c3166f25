// SPDX-License-Identifier: GPL-3.0-or-later
// Figures of recordings limited only by their sample format: each analyzer
// must read the quantisation error itself, not its own window's leakage. The
// truth is the error's RMS computed directly from the samples (Parseval): the
// quantised signal minus the ideal one over the figure block. With the program's
// default 20 Hz - 20 kHz band, a dithered error being white, the band keeps
// (20000 - 20) / (rate / 2) of its power. Without dither the error of a pure
// tone is not white, so 24-bit recordings are held to their floors only.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "lib/measure_signals.h"
#include "tsaa_tests.h"

using namespace tsaa::check;

namespace {

constexpr size_t kCount = 5000 + 131072 + 2000 + 100;
constexpr size_t kFigureStart = 5000;  // THD and IMD; the noise and dynamic range blocks start at 3000
constexpr size_t kFigureBlock = 65536;

struct Format {
  int bits;
  bool dither;  // TPDF of +-1 LSB before rounding
};

// Ideal signal, and the same signal quantised to the format.
struct Quantised {
  std::vector<double> ideal;
  std::vector<float> samples;
};

Quantised Quantise(std::vector<double> ideal, Format f, uint32_t seed) {
  const double scale = std::ldexp(1.0, f.bits - 1);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  Quantised q{std::move(ideal), {}};
  q.samples.resize(q.ideal.size());
  for (size_t n = 0; n < q.ideal.size(); ++n) {
    const double d = f.dither ? u(gen) + u(gen) : 0.0;
    q.samples[n] = float(std::round(q.ideal[n] * scale + d) / scale);
  }
  return q;
}

std::vector<double> Tones(double rate, std::initializer_list<std::pair<double, double>> tones) {
  std::vector<double> x(kCount);
  for (const auto& [f, db] : tones) {
    const double a = std::pow(10.0, db / 20.0), w = 2.0 * std::numbers::pi * f / rate;
    for (size_t n = 0; n < kCount; ++n) x[n] += a * std::sin(w * double(n) + 0.4);
  }
  return x;
}

// RMS of the quantisation error and of the quantised signal over a block.
double ErrorRms(const Quantised& q, size_t first) {
  double e2 = 0.0;
  for (size_t n = first; n < first + kFigureBlock; ++n) {
    const double e = double(q.samples[n]) - q.ideal[n];
    e2 += e * e;
  }
  return std::sqrt(e2 / kFigureBlock);
}
double SignalRms(const Quantised& q, size_t first) {
  double s2 = 0.0;
  for (size_t n = first; n < first + kFigureBlock; ++n) s2 += double(q.samples[n]) * q.samples[n];
  return std::sqrt(s2 / kFigureBlock);
}

struct FloorCase {
  float rate;
  Format format;
  double drAtLeast;     // dB
  double thdnAtMost;    // dB
  double imdnAtMost;    // dB
};

class FormatFloor : public testing::TestWithParam<FloorCase> {};

TEST_P(FormatFloor, FiguresReadTheQuantisationError) {
  const FloorCase c = GetParam();
  const double rate = c.rate;
  const double inBand = std::sqrt((20000.0 - 20.0) / (rate / 2.0));

  // Dynamic range: the -60 dB tone at 997 Hz.
  Quantised dr = Quantise(Tones(rate, {{997.0, -60.0}}), c.format, 1);
  const double drTruth = -Db(ErrorRms(dr, 3000) * inBand);
  std::vector<float> right = dr.samples;
  DRResult d{};
  DRAnalyzeInput(dr.samples.data(), right.data(), int32_t(kCount), c.rate, 0, &d, 4096, 1);
  if (c.format.dither) {
    EXPECT_NEAR(d.drLeft, drTruth, 0.5);
  }
  EXPECT_GE(d.drLeft, c.drAtLeast);

  // THD + N: the -3 dB tone at 1 kHz.
  Quantised thd = Quantise(Tones(rate, {{1000.0, -3.0}}), c.format, 2);
  const double thdnTruth = Db(ErrorRms(thd, kFigureStart) * inBand / SignalRms(thd, kFigureStart));
  right = thd.samples;
  THDResult t{};
  THDAnalyzeInput(thd.samples.data(), right.data(), int32_t(kCount), c.rate, 0, &t, 1000.0f, 3.0f, 4096, 1);
  if (c.format.dither) {
    EXPECT_NEAR(Db(t.thdnLeft / 100.0), thdnTruth, 0.5);
  }
  EXPECT_LE(Db(t.thdnLeft / 100.0), c.thdnAtMost);

  // IMD + N: 60 Hz at -5 dB and 7 kHz at -17 dB.
  Quantised imd = Quantise(Tones(rate, {{60.0, -5.0}, {7000.0, -17.0}}), c.format, 3);
  const double imdnTruth = Db(ErrorRms(imd, kFigureStart) * inBand / SignalRms(imd, kFigureStart));
  right = imd.samples;
  IMDResult i{};
  IMDAnalyzeInput(imd.samples.data(), right.data(), int32_t(kCount), c.rate, 0, &i, 60.0f, 7000.0f, 5.0f, 17.0f, 4096,
                  1);
  if (c.format.dither) {
    EXPECT_NEAR(Db(i.imdLeft / 100.0), imdnTruth, 0.5);
  }
  EXPECT_LE(Db(i.imdLeft / 100.0), c.imdnAtMost);

  // Noise of dithered (or plain) digital silence reads the samples' own RMS.
  if (c.format.dither) {
    Quantised silence = Quantise(std::vector<double>(kCount), c.format, 4);
    right = silence.samples;
    NoiseResult nr{};
    NsAnalyzeInput(silence.samples.data(), right.data(), int32_t(kCount), c.rate, 0, &nr, 4096, 1);
    EXPECT_NEAR(nr.noiseLeft, Db(SignalRms(silence, 3000) * inBand), 0.1);
  }
}

std::vector<FloorCase> FloorCases() {
  std::vector<FloorCase> cases;
  for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
    cases.push_back({rate, {24, false}, 140.0, -135.0, -130.0});
    // 16 bits with TPDF dither: its own noise, half an LSB RMS (-96.3 dB).
    cases.push_back({rate, {16, true}, 95.0, -89.0, -86.0});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, FormatFloor, testing::ValuesIn(FloorCases()),
                         [](const testing::TestParamInfo<FloorCase>& i) {
                           return std::to_string(int(i.param.rate)) + "Hz_" + std::to_string(i.param.format.bits) +
                                  (i.param.format.dither ? "bit_tpdf" : "bit");
                         });

}  // namespace
