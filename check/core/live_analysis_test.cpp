// SPDX-License-Identifier: GPL-3.0-or-later
// The live generator and the live analysis against truths computed another
// way: the signal's own construction, least-squares sine fits, Parseval band
// powers of an unwindowed transform, the IEC table, the ideal quantiser.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "app/graphs/live_analysis.h"
#include "app/graphs/live_processor.h"
#include "app/run/library_binding.h"
#include "app/run/live_texts.h"
#include "signal/fft.h"
#include "signal/live_generator.h"
#include "support/check_paths.h"
#include "tsaa_tests.h"

namespace tsaa {
namespace {

constexpr double kPi = std::numbers::pi;

struct Part {
  double frequency, amplitude, phase;
};

std::vector<float> Tones(int n, double rate, const std::vector<Part>& parts, double noiseRms = 0.0,
                         unsigned seed = 7) {
  std::vector<float> x(size_t(n), 0.0f);
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, noiseRms > 0.0 ? noiseRms : 1.0);
  for (int i = 0; i < n; ++i) {
    double v = noiseRms > 0.0 ? gauss(rng) : 0.0;
    for (const Part& p : parts) v += p.amplitude * std::sin(2.0 * kPi * p.frequency * i / rate + p.phase);
    x[size_t(i)] = float(v);
  }
  return x;
}

// Amplitude of the best-fitting sine of a known frequency (with offset), by
// solving the normal equations of a sin + b cos + c.
double FittedAmplitude(std::span<const float> x, double frequency, double rate) {
  double m[3][4] = {};
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 2.0 * kPi * frequency * double(i) / rate;
    const double b[3] = {std::sin(w), std::cos(w), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += b[r] * b[c];
      m[r][3] += b[r] * x[i];
    }
  }
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 3; ++r)
      if (r != p) {
        const double f = m[r][p] / m[p][p];
        for (int c = 0; c < 4; ++c) m[r][c] -= f * m[p][c];
      }
  return std::hypot(m[0][3] / m[0][0], m[1][3] / m[1][1]);
}

// Power in [lo, hi] of the whole signal by Parseval over its unwindowed transform.
double ParsevalBandPower(std::span<const float> x, double rate, double lo, double hi) {
  std::vector<std::complex<double>> X(x.size());
  for (size_t i = 0; i < x.size(); ++i) X[i] = x[i];
  fft::Forward(X);
  const double n = double(x.size());
  double p = 0.0;
  for (size_t k = 1; k < x.size() / 2; ++k) {
    const double f = double(k) * rate / n;
    if (f >= lo && f <= hi) p += 2.0 * std::norm(X[k]) / (n * n);
  }
  return p;
}

ChannelFigures Analyse(const std::vector<float>& x, double rate, int fft, LiveAnalysisSettings settings = {}) {
  settings.fftSize = fft;
  LiveScratch scratch;
  return AnalyseLiveBlock(std::span<const float>(x.data(), size_t(fft)), rate, settings, scratch);
}

// THD of a 1 % second harmonic: 1.00 % in the live analysis and in the batch
// test of the measurement library, on the very same samples.
TEST(LiveAnalysis, OnePercentSecondHarmonicAgreesWithTheBatchTest) {
  const double rate = 48000.0;
  const int count = 5000 + 2 * 65536 + 2000;
  std::vector<float> x = Tones(count, rate, {{1000.0, 0.5, 0.3}, {2000.0, 0.005, 1.1}}, 1e-6);
  // Relative to the whole RMS, as both report it.
  const double truth = 0.005 / std::hypot(0.5, 0.005) * 100.0;

  const ChannelFigures live = Analyse(std::vector<float>(x.begin() + 5000, x.end()), rate, 65536);
  ASSERT_TRUE(live.hasTone);
  EXPECT_NEAR(live.thdPercent, truth, 0.01);
  EXPECT_NEAR(live.thdnPercent, truth, 0.01);
  EXPECT_NEAR(live.frequencyHz, 1000.0, 0.01);

  TestLibrary library;
  ASSERT_TRUE(library.LoadFrom(check::libraryPath())) << library.error();
  auto analyze = TSAA_LIBRARY_FUNCTION([&](const char* n) { return library.Symbol(n); }, THDAnalyzeInput);
  ASSERT_NE(analyze, nullptr);
  std::vector<float> left = x, right = x;
  THDResult batch{};
  analyze(left.data(), right.data(), count, float(rate), 0, &batch, 1000.0f, 0.0f, 65536, 1);
  EXPECT_NEAR(batch.thdLeft, truth, 0.01);
  EXPECT_NEAR(live.thdPercent, batch.thdLeft, 0.01);
}

// Frequency to 0.01 Hz off the bin grid, the fundamental's level against a
// least-squares fit, at the rates and sizes a bench uses.
TEST(LiveAnalysis, FundamentalFrequencyAndLevel) {
  struct Case {
    double rate, frequency, amplitude;
    int fft;
  };
  for (const Case& c : {Case{48000, 1000.37, 0.5, 65536}, Case{44100, 997.0, 0.25, 65536},
                        Case{96000, 15001.3, 0.1, 65536}, Case{192000, 1000.0, 0.7, 262144},
                        Case{48000, 1000.2, 0.5, 16384}}) {
    SCOPED_TRACE(c.frequency);
    const std::vector<float> x = Tones(c.fft, c.rate, {{c.frequency, c.amplitude, 0.7}}, 1e-5);
    const ChannelFigures f = Analyse(x, c.rate, c.fft);
    ASSERT_TRUE(f.hasTone);
    EXPECT_NEAR(f.frequencyHz, c.frequency, 0.01);
    const double fitted = FittedAmplitude(x, c.frequency, c.rate);
    EXPECT_NEAR(f.levelDbfs, 20.0 * std::log10(fitted), 0.01);
    EXPECT_NEAR(f.rmsDbfs, 20.0 * std::log10(c.amplitude / std::sqrt(2.0)), 0.02);
    EXPECT_FALSE(f.clipped);
  }
}

// THD + N and noise of a tone in white noise, against the noise's Parseval
// band power (the notch takes 20 bins of 32768 away: 0.06 %).
TEST(LiveAnalysis, ThdPlusNoiseAndNoiseAgainstParseval) {
  const double rate = 48000.0;
  const int n = 65536;
  const std::vector<float> noise = Tones(n, rate, {}, 1e-3, 11);
  std::vector<float> x = Tones(n, rate, {{1000.0, 0.5, 0.0}, {3000.0, 0.0005, 0.2}}, 1e-3, 11);
  const double noiseBand = ParsevalBandPower(noise, rate, 20.0, 20000.0);
  const double total = 0.5 * 0.5 / 2 + 0.0005 * 0.0005 / 2 + 1e-6;
  const double truth = std::sqrt((noiseBand + 0.0005 * 0.0005 / 2) / total) * 100.0;
  const ChannelFigures f = Analyse(x, rate, n);
  ASSERT_TRUE(f.hasTone);
  EXPECT_NEAR(f.thdnPercent, truth, truth * 0.02);
  EXPECT_NEAR(f.thdPercent, 0.0005 / 0.5 * 100.0, 0.002);
  EXPECT_NEAR(f.sinadDb, -20.0 * std::log10(truth / 100.0), 0.2);
  EXPECT_NEAR(f.enob, (f.sinadDb - 1.76) / 6.02, 1e-9);
  // Without the tone and its harmonics, what is left is the noise.
  EXPECT_NEAR(f.noiseDbfs, 10.0 * std::log10(noiseBand), 0.15);

  const ChannelFigures silent = Analyse(noise, rate, n);
  EXPECT_FALSE(silent.hasTone);
  EXPECT_TRUE(std::isnan(silent.thdPercent));
  EXPECT_NEAR(silent.noiseDbfs, 10.0 * std::log10(noiseBand), 0.15);
  LiveAnalysisSettings wide;
  wide.band22 = true;
  const ChannelFigures silent22 = Analyse(noise, rate / 2 * 2, n, wide);
  EXPECT_NEAR(silent22.noiseDbfs, 10.0 * std::log10(ParsevalBandPower(noise, rate, 22.0, 22000.0)), 0.15);
}

// A-weighting: a residue at 100 Hz and at 10 kHz is weighted by the values the
// IEC standard tabulates (-19.1 dB, -2.5 dB, to its 0.1 dB).
TEST(LiveAnalysis, AWeightedThdPlusNoiseFollowsTheIecTable) {
  const double rate = 48000.0;
  const int n = 65536;
  for (auto [f, tableDb] : {std::pair{100.0, -19.1}, std::pair{10000.0, -2.5}}) {
    const std::vector<float> x = Tones(n, rate, {{1000.0, 0.5, 0.0}, {f, 0.005, 0.4}}, 1e-7);
    const ChannelFigures r = Analyse(x, rate, n);
    ASSERT_TRUE(r.hasTone);
    EXPECT_NEAR(r.thdnADb - r.thdnDb, tableDb, 0.06) << f;
  }
}

// The ideal 16-bit quantiser: SINAD 6.02 N + 1.76 dB, so ENOB 16.
TEST(LiveAnalysis, EnobOfAnIdealSixteenBitQuantiser) {
  const double rate = 44100.0;
  const int n = 65536;
  std::vector<float> x = Tones(n, rate, {{997.0, 1.0 - std::ldexp(1.0, -15), 0.1}});
  for (float& v : x) v = float(std::round(double(v) * 32768.0) / 32768.0);
  LiveAnalysisSettings s;
  s.band22 = true;  // 22 Hz - 22 kHz holds all but 0.3 % of the quantisation noise at this rate
  const ChannelFigures f = Analyse(x, rate, n, s);
  EXPECT_NEAR(f.enob, 16.0, 0.05);
}

// Two tones: the SMPTE sidebands relative to the high tone, the CCIF
// difference products relative to the pair's peak.
TEST(LiveAnalysis, TwoToneIntermodulation) {
  const double rate = 48000.0;
  const int n = 65536;
  const std::vector<float> smpte = Tones(n, rate,
                                         {{60.0, 0.4, 0.0}, {7000.0, 0.1, 0.3}, {6940.0, 0.001, 0.1},
                                          {7060.0, 0.001, 0.9}, {6880.0, 0.0005, 1.3}, {7120.0, 0.0005, 2.0}},
                                         1e-7);
  const ChannelFigures a = Analyse(smpte, rate, n);
  ASSERT_TRUE(a.twoTone);
  EXPECT_NEAR(a.secondToneHz, 7000.0, 0.01);
  EXPECT_NEAR(a.imdPercent, std::sqrt(2 * 1e-6 + 2 * 0.25e-6) / 0.1 * 100.0, 0.01);
  EXPECT_TRUE(std::isnan(a.thdPercent));  // one tone's distortion means nothing here

  const std::vector<float> ccif = Tones(n, rate,
                                        {{19000.0, 0.25, 0.0}, {20000.0, 0.25, 0.5}, {1000.0, 0.0005, 0.2},
                                         {18000.0, 0.00025, 0.7}, {21000.0, 0.00025, 1.9}},
                                        1e-7);
  const ChannelFigures b = Analyse(ccif, rate, n);
  ASSERT_TRUE(b.twoTone);
  EXPECT_NEAR(b.imdPercent, std::sqrt(0.25e-6 + 2 * 0.0625e-6) / 0.5 * 100.0, 0.002);

  // A 1 % harmonic is no second tone.
  const ChannelFigures c = Analyse(Tones(n, rate, {{1000.0, 0.5, 0.0}, {2000.0, 0.005, 0.0}}, 1e-6), rate, n);
  EXPECT_FALSE(c.twoTone);
}

// DC of 1 % of full scale under a 60 Hz tone that fills no whole number of
// periods: the tone adds nothing to it.
TEST(LiveAnalysis, DcBesideALowTone) {
  std::vector<float> x = Tones(32768, 44100.0, {{60.0, 0.4, 0.3}});
  for (float& v : x) v += 0.01f;
  EXPECT_NEAR(Analyse(x, 44100.0, 32768).dcPercent, 1.0, 0.001);
}

TEST(LiveAnalysis, ClippedSignalIsFlagged) {
  std::vector<float> x = Tones(16384, 48000.0, {{1000.0, 1.2, 0.0}});
  for (float& v : x) v = std::clamp(v, -1.0f, 1.0f);
  EXPECT_TRUE(Analyse(x, 48000.0, 16384).clipped);
}

// Display spectrum: a tone reads its amplitude on the WAV spectrum's scale
// after the window's coherent gain, N-frame averaging is the mean of the
// frames' powers, peak hold keeps the largest.
TEST(LiveAnalysis, DisplayAveragingAndPeakHold) {
  const double rate = 48000.0;
  const int n = 4096;
  LiveAnalysisSettings s;
  s.fftSize = n;
  s.windowType = kWindowHann;
  s.averaging = LiveAveraging::Frames;
  s.averageCount = 3;
  s.peakHold = true;
  LiveDisplayState st;
  std::vector<std::vector<float>> frames;
  const double levels[] = {0.1, 0.5, 0.1, 0.1, 0.2};
  for (double a : levels) {
    frames.push_back(Tones(n, rate, {{1500.0, a, 0.0}}));  // 1500 Hz sits on bin 128
    AddDisplayFrame(st, frames.back(), s);
  }
  std::vector<float> avg(size_t(n) / 2 + 1), held(avg.size());
  DisplaySpectrumDb(st, false, avg);
  DisplaySpectrumDb(st, true, held);
  // Hann on a bin-centred tone: |X| = a n / 2 times its mean (0.5 / sqrt(0.375) after unit mean square).
  const double gain = 0.5 / std::sqrt(0.375);
  auto db = [&](double meanSquare) { return 20.0 * std::log10(std::sqrt(meanSquare) * gain); };
  EXPECT_NEAR(avg[128], db((0.1 * 0.1 + 0.1 * 0.1 + 0.2 * 0.2) / 3.0), 0.001);
  EXPECT_NEAR(held[128], db((0.1 * 0.1 + 0.5 * 0.5) / 2.0), 0.001);  // after the second frame
}

// A stream fed in blocks of any length: figures every quarter of the FFT size
// (75 % overlap), the display at least ten times a second, and the summary's
// medians reading what every frame reads.
TEST(LiveProcessor, FramesFallOnTheirHopsAndTheMedianReadsTheSignal) {
  struct Case {
    double rate;
    int fft;
    size_t displayHop;
  };
  for (const Case& c : {Case{48000, 65536, 4096}, Case{192000, 65536, 16384}, Case{44100, 4096, 1024}}) {
    SCOPED_TRACE(c.rate);
    const int seconds = 6;
    const std::vector<float> x =
        Tones(int(c.rate) * seconds, c.rate, {{1000.0, 0.5, 0.3}, {2000.0, 0.005, 1.1}}, 1e-6);
    LiveAnalysisSettings s;
    s.fftSize = c.fft;
    LiveProcessor p(c.rate, s);
    EXPECT_EQ(p.displayHop(), c.displayHop);
    EXPECT_LE(double(p.displayHop()), c.rate / 10.0);
    int analysed = 0;
    for (size_t at = 0; at < x.size(); at += 1000) {
      const size_t n = std::min<size_t>(1000, x.size() - at);
      analysed += p.Feed({x.data() + at, n}, {x.data() + at, n});
    }
    const int64_t after = int64_t(x.size()) - c.fft;
    EXPECT_EQ(p.frames(), 1 + after / (c.fft / 4));
    EXPECT_EQ(analysed, p.frames());
    EXPECT_EQ(p.displayFrames(), 1 + after / int64_t(c.displayHop));
    const LiveFrameFigures m = p.Median();
    EXPECT_NEAR(m.channels[0].thdPercent, 0.005 / std::hypot(0.5, 0.005) * 100.0, 0.01);
    EXPECT_NEAR(m.channels[1].frequencyHz, 1000.0, 0.01);
    const SpectrumData shown = p.Spectrum(false);
    EXPECT_EQ(shown.fftSize, c.fft);
    // The tone's bin stands far above the floor.
    EXPECT_GT(shown.ValueAt(1000.0f, 0), shown.ValueAt(5000.0f, 0) + 60.0f);
  }
}

// Generator: the sine's level and frequency by least-squares fit, channels
// and polarity, the two-tone shares.
TEST(LiveGenerator, SineLevelChannelsAndPolarity) {
  const double rate = 48000.0;
  GeneratorSettings g;
  g.frequency = 1234.5;
  g.levelDbfs = -6.0;
  g.invertRight = true;
  LiveGenerator gen(rate, g);
  std::vector<float> l(48000), r(48000);
  gen.Render(l.data(), r.data(), 24000);  // in two blocks
  gen.Render(l.data() + 24000, r.data() + 24000, 24000);
  const std::span<const float> steady(l.data() + 1000, 40000);
  EXPECT_NEAR(20.0 * std::log10(FittedAmplitude(steady, 1234.5, rate)), -6.0, 0.001);
  for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(r[i], -l[i]);

  g.channels = LiveChannels::Left;
  g.invertRight = false;
  LiveGenerator left(rate, g);
  left.Render(l.data(), r.data(), 4800);
  for (size_t i = 0; i < 4800; ++i) ASSERT_EQ(r[i], 0.0f);

  g.signal = LiveSignal::Smpte;
  g.channels = LiveChannels::Both;
  LiveGenerator smpte(rate, g);
  smpte.Render(l.data(), r.data(), 48000);
  const std::span<const float> s(l.data() + 1000, 40000);
  const double peak = std::pow(10.0, -6.0 / 20.0);
  EXPECT_NEAR(FittedAmplitude(s, 60.0, rate), 0.8 * peak, 1e-4);
  EXPECT_NEAR(FittedAmplitude(s, 7000.0, rate), 0.2 * peak, 1e-4);
}

// A change while playing fades out and in: no step between samples larger
// than the steepest slope either sine has.
TEST(LiveGenerator, ChangesDoNotClick) {
  const double rate = 48000.0;
  GeneratorSettings g;
  g.frequency = 1000.0;
  g.levelDbfs = -1.0;
  LiveGenerator gen(rate, g);
  std::vector<float> l(9600), r(9600);
  gen.Render(l.data(), r.data(), 4801);
  g.frequency = 3000.0;
  gen.Change(g);
  gen.Render(l.data() + 4801, r.data() + 4801, 4799);
  const double amplitude = std::pow(10.0, -1.0 / 20.0);
  const double steepest = 2.0 * kPi * 3000.0 / rate * amplitude;
  double largest = 0.0;
  for (size_t i = 1; i < l.size(); ++i) largest = std::max(largest, double(std::abs(l[i] - l[i - 1])));
  EXPECT_LE(largest, steepest * 1.01);
  // And the new tone did arrive, at its level.
  EXPECT_NEAR(FittedAmplitude(std::span<const float>(l.data() + 6000, 3600), 3000.0, rate), amplitude, 1e-3);
}

// White noise at its RMS and flat; pink noise at its RMS with equal power in
// every octave (Parseval sums of a long unwindowed transform).
TEST(LiveGenerator, WhiteAndPinkNoise) {
  const double rate = 44100.0;
  const int n = 1 << 19;
  for (LiveSignal kind : {LiveSignal::WhiteNoise, LiveSignal::PinkNoise}) {
    GeneratorSettings g;
    g.signal = kind;
    g.levelDbfs = -20.0;
    LiveGenerator gen(rate, g);
    std::vector<float> l(size_t(n) + 4096), r(l.size());
    gen.Render(l.data(), r.data(), l.size());
    const std::span<const float> x(l.data() + 4096, size_t(n));
    double squares = 0.0;
    for (float v : x) squares += double(v) * v;
    EXPECT_NEAR(10.0 * std::log10(squares / n), -20.0, 0.1);
    const double slope = kind == LiveSignal::PinkNoise ? 0.0 : 10.0 * std::log10(2.0);
    double previous = 0.0;
    for (double f = 100.0; f < 10000.0; f *= 2.0) {
      const double band = 10.0 * std::log10(ParsevalBandPower(x, rate, f, 2.0 * f));
      if (f > 100.0) {
        EXPECT_NEAR(band - previous, slope, 0.5) << f;
      }
      previous = band;
    }
  }
}

// The dither the test signals carry: triangular, +-1 step, RMS step / sqrt(6).
TEST(LiveGenerator, DitherOnSilence) {
  GeneratorSettings g;
  g.signal = LiveSignal::Silence;
  g.ditherBits = 16;
  LiveGenerator gen(48000.0, g);
  std::vector<float> l(200000), r(l.size());
  gen.Render(l.data(), r.data(), l.size());
  const double lsb = std::ldexp(1.0, -15);
  double squares = 0.0;
  for (float v : l) {
    ASSERT_LE(std::abs(v), lsb * 1.0001);
    squares += double(v) * v;
  }
  EXPECT_NEAR(std::sqrt(squares / double(l.size())), lsb / std::sqrt(6.0), lsb * 0.01);
}

TEST(LiveGenerator, SettingsItCannotPlayAreRefused) {
  struct Case {
    const char* what;
    std::function<void(GeneratorSettings&)> change;
    double rate;
    const char* english;  // as tsaa-cli prints it; "" accepted
  };
  const std::vector<Case> cases = {
      {"defaults", [](GeneratorSettings&) {}, 48000.0, ""},
      {"sine below 10 Hz", [](GeneratorSettings& g) { g.frequency = 5.0; }, 48000.0,
       "The frequency must lie between 10 Hz and 21600 Hz at this sample rate."},
      {"sine above 0.45 x rate", [](GeneratorSettings& g) { g.frequency = 0.46 * 48000.0; }, 48000.0,
       "The frequency must lie between 10 Hz and 21600 Hz at this sample rate."},
      {"sine at a low rate", [](GeneratorSettings&) {}, 2000.0,
       "The frequency must lie between 10 Hz and 900 Hz at this sample rate."},
      {"level above full scale", [](GeneratorSettings& g) { g.levelDbfs = 0.5; }, 48000.0,
       "The level must lie between -200 and 0 dBFS."},
      {"no rate", [](GeneratorSettings&) {}, 0.0, "The sample rate is not usable."},
      {"rate not a number", [](GeneratorSettings&) {}, std::nan(""), "The sample rate is not usable."},
      // 20000 / 0.475 = 42105.3 and 7000 / 0.475 = 14736.8, rounded up.
      {"CCIF pair at 32 kHz", [](GeneratorSettings& g) { g.signal = LiveSignal::Ccif; }, 32000.0,
       "The 20000 Hz tone of this pair needs a sample rate of at least 42106 Hz."},
      {"CCIF pair at 44.1 kHz", [](GeneratorSettings& g) { g.signal = LiveSignal::Ccif; }, 44100.0, ""},
      {"SMPTE pair at 8 kHz", [](GeneratorSettings& g) { g.signal = LiveSignal::Smpte; }, 8000.0,
       "The 7000 Hz tone of this pair needs a sample rate of at least 14737 Hz."},
      {"dither of no format", [](GeneratorSettings& g) { g.ditherBits = 12; }, 48000.0,
       "The dither must be that of format 8, 16, 24, 32 or 33."},
  };
  for (const Case& c : cases) {
    GeneratorSettings g;
    c.change(g);
    const std::optional<GeneratorProblem> problem = GeneratorSettingsProblem(g, c.rate);
    EXPECT_EQ(problem ? English(GeneratorProblemLine(*problem)) : "", c.english) << c.what;
  }
}

}  // namespace
}  // namespace tsaa
