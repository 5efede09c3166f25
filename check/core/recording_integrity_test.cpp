// The recording checked against the generated stimulus: dropouts (held
// samples, lost and inserted blocks) found where they were made, clipping on
// the recording as it came, the clock offset, a recording of other tests, a
// channel that holds none of its stimulus, and no alarm for what a healthy
// device does (filters, gain, polarity, noise, quantisation). Every recording
// is the composed signal changed in the test.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/recording_analysis.h"
#include "app/run/recording_integrity.h"
#include "app/run/run_tests.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(check::libraryPath());
  return library;
}

const std::vector<int32_t> kAll{kTestFR, kTestNoise, kTestDR, kTestTHD, kTestIMD, kTestCT, kTestImdSwept, kTestFRS,
                                kTestThdAc};

struct Rig {
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run{Library(), ui, options};

  Rig(int32_t rate, const std::vector<int32_t>& selection, int32_t bits = kFormatFloat) {
    StreamFormat f;
    f.sampleRate = rate;
    f.bits = bits;
    f.bytesPerSample = BytesPerSample(bits);
    run.SetStreamFormats(f, f);
    run.FillTestParameters();
    run.Select(selection);
    run.ComposeTestSignal();
  }
  // Where test k's stretch starts in the block.
  int32_t StretchAt(int32_t k) {
    int32_t at = 0;
    for (int32_t s : run.selected) {
      if (s == k) return at;
      at += run.test(s).length + run.gapSamples;
    }
    return -1;
  }
  // The recording's integrity as the analysis sees it.
  IntegrityReport Check(Waveform rec) {
    uint8_t pl = 0, pr = 0;
    auto found = FindTestSignal(rec, run.testsLength, &pl, &pr, SyncSearch{1000.0f, true, {}});
    if (!found) return {};
    return run.CheckRecording(*found);
  }
};

using Channel = std::vector<double>;

// The framed signal with `before` samples of silence in front and one second behind.
std::array<Channel, 2> Framed(const Waveform& signal, int32_t before) {
  std::array<Channel, 2> ch;
  for (int k = 0; k < 2; ++k) {
    ch[size_t(k)].assign(size_t(before + signal.count()) + size_t(signal.sampleRate()), 0.0);
    const float* x = k == 0 ? signal.left() : signal.right();
    for (int32_t i = 0; i < signal.count(); ++i) ch[size_t(k)][size_t(before + i)] = x[i];
  }
  return ch;
}

Waveform ToWaveform(const std::array<Channel, 2>& ch, float rate, int32_t bits = kFormatFloat) {
  Waveform w(int32_t(ch[0].size()), rate);
  const double q = bits == kFormatFloat ? 0.0 : std::ldexp(1.0, -(bits - 1));
  for (int k = 0; k < 2; ++k) {
    float* y = k == 0 ? w.left() : w.right();
    for (size_t i = 0; i < ch[size_t(k)].size(); ++i) {
      double v = std::clamp(ch[size_t(k)][i], -1.0, 1.0 - q);
      if (q > 0.0) v = std::round(v / q) * q;
      y[i] = float(v);
    }
  }
  return w;
}

// A second-order section from the usual cookbook formulas.
void Biquad(Channel& x, double rate, double f0, bool highPass) {
  const double w0 = 2.0 * M_PI * f0 / rate, alpha = std::sin(w0) / (2.0 * M_SQRT1_2), c = std::cos(w0);
  const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
  const double b1 = highPass ? -(1.0 + c) : 1.0 - c;
  const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : x) {
    const double y = (b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
  }
}

// A linear-phase low-pass (Blackman-windowed sinc, 511 taps) without delay:
// what a server that converts through a lower rate leaves of the signal.
void ConvertedThrough(Channel& x, double rate, double cutoff) {
  constexpr int kHalf = 255;
  std::vector<double> h(2 * kHalf + 1);
  double sum = 0.0;
  for (int i = -kHalf; i <= kHalf; ++i) {
    const double t = 2.0 * cutoff / rate * i;
    const double sinc = i == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
    const double a = M_PI * (i + kHalf) / kHalf;
    h[size_t(i + kHalf)] = sinc * (0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a));
    sum += h[size_t(i + kHalf)];
  }
  const Channel in = x;
  for (size_t n = 0; n < x.size(); ++n) {
    double y = 0.0;
    for (int i = -kHalf; i <= kHalf; ++i)
      if (long(n) - i >= 0 && size_t(long(n) - i) < in.size()) y += h[size_t(i + kHalf)] * in[size_t(long(n) - i)];
    x[n] = y / sum;
  }
}

void AddNoise(std::array<Channel, 2>& ch, double db, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> n(0.0, std::pow(10.0, db / 20.0));
  for (auto& c : ch)
    for (double& v : c) v += n(gen);
}

TEST(RecordingIntegrity, AHealthyDeviceRaisesNoAlarm) {
  struct Case {
    const char* name;
    int32_t rate;
    int32_t bits;
    std::function<void(std::array<Channel, 2>&, double rate)> device;
  };
  const Case cases[] = {
      {"clean float, 44.1 kHz", 44100, kFormatFloat, [](auto&, double) {}},
      {"clean 16 bit, 48 kHz", 48000, kFormat16, [](auto&, double) {}},
      {"clean 8 bit, 44.1 kHz", 44100, kFormat8, [](auto&, double) {}},
      {"20 Hz high-pass and 10 kHz low-pass, 0 dB, 24 bit, 48 kHz", 48000, kFormat24,
       [](auto& ch, double rate) {
         for (auto& c : ch) Biquad(c, rate, 20.0, true), Biquad(c, rate, 10000.0, false);
       }},
      {"filters at 192 kHz", 192000, kFormat24,
       [](auto& ch, double rate) {
         for (auto& c : ch) Biquad(c, rate, 20.0, true), Biquad(c, rate, 10000.0, false);
       }},
      {"noise at -60 dBFS, right inverted 6 dB down, 16 bit, 44.1 kHz", 44100, kFormat16,
       [](auto& ch, double) {
         for (double& v : ch[1]) v *= -0.5;
         AddNoise(ch, -60.0, 3);
       }},
      // The tops of the sweeps are gone: those edges cannot tell.
      {"through a server at 44.1 kHz, 48 kHz", 48000, kFormat24,
       [](auto& ch, double rate) {
         for (auto& c : ch) ConvertedThrough(c, rate, 21500.0);
         AddNoise(ch, -100.0, 4);
       }},
      {"-40 dB, 16 bit, 88.2 kHz", 88200, kFormat16,
       [](auto& ch, double) {
         for (auto& c : ch)
           for (double& v : c) v *= 0.01;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.rate, kAll, c.bits);
    auto ch = Framed(*rig.run.signal, 5000);
    c.device(ch, c.rate);
    const IntegrityReport r = rig.Check(ToWaveform(ch, float(c.rate), c.bits));
    EXPECT_TRUE(r.matchesSelection);
    EXPECT_TRUE(r.clipped.empty());
    EXPECT_TRUE(r.emptyChannels.empty());
    for (const Dropout& d : r.dropouts) ADD_FAILURE() << "dropout in " << d.test << " at " << d.time << " s, " << d.samples;
    // Edges of different spectra pass the filters with different delays.
    EXPECT_NEAR(r.clockOffsetPpm, 0.0, 3.0);
  }
}

}  // namespace
}  // namespace tsaa

namespace tsaa {
namespace {

// All nine tests at `rate` in 24 bits, composed once per rate.
Rig& Composed(int32_t rate) {
  static std::map<int32_t, std::unique_ptr<Rig>> rigs;
  auto& rig = rigs[rate];
  if (!rig) rig = std::make_unique<Rig>(rate, kAll, kFormat24);
  return *rig;
}

// Drops `n` samples at `at` (n > 0) or repeats the `-n` samples before it (n < 0).
void Slip(std::array<Channel, 2>& ch, size_t at, int32_t n) {
  for (auto& c : ch) {
    if (n > 0)
      c.erase(c.begin() + long(at), c.begin() + long(at) + n);
    else
      c.insert(c.begin() + long(at), c.begin() + long(at) + n, c.begin() + long(at));
  }
}

TEST(RecordingIntegrity, DropoutsAreFoundWithTheirTestTimeAndLength) {
  struct Case {
    const char* name;
    int32_t rate;
    int32_t test;
    double into;      // seconds into the test's stretch
    int32_t held;     // samples set to zero
    int32_t slipped;  // samples lost (> 0) or repeated (< 0)
  };
  const Case cases[] = {
      {"1024 zeros in THD", 48000, kTestTHD, 1.3, 1024, 0},
      {"2048 zeros in FR", 44100, kTestFR, 0.9, 2048, 0},
      {"16 zeros in the swept sine", 96000, kTestFRS, 2.0, 16, 0},
      {"256 lost in FR", 44100, kTestFR, 1.1, 0, 256},
      {"256 lost in THD", 48000, kTestTHD, 2.2, 0, 256},
      {"256 lost in the swept sine", 192000, kTestFRS, 3.3, 0, 256},
      {"256 lost in swept IMD", 44100, kTestImdSwept, 1.5, 0, 256},
      {"256 lost in IMD", 48000, kTestIMD, 0.5, 0, 256},
      {"512 repeated in crosstalk", 88200, kTestCT, 1.0, 0, -512},
      // No edge after it places the recording: found by the stretch's end falling silent early.
      {"256 lost in the THD set of tones", 44100, kTestThdAc, 0.7, 0, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig& rig = Composed(c.rate);
    const int32_t before = 3000;
    auto ch = Framed(*rig.run.signal, before);
    const int32_t at = before + LeadSamples(float(c.rate)) + rig.StretchAt(c.test) + int32_t(c.into * c.rate);
    for (auto& x : ch)
      for (int32_t i = 0; i < c.held; ++i) x[size_t(at + i)] = 0.0;
    if (c.slipped != 0) Slip(ch, size_t(at), c.slipped);
    const IntegrityReport r = rig.Check(ToWaveform(ch, float(c.rate), kFormat24));
    EXPECT_TRUE(r.matchesSelection);
    for (const Dropout& d : r.dropouts) std::printf("  found %d at %.6f s, %d samples\n", d.test, d.time, d.samples);
    ASSERT_EQ(r.dropouts.size(), 1u);
    EXPECT_EQ(r.dropouts[0].test, c.test);
    // A held run may take in a stimulus sample that happens to be zero next to it.
    EXPECT_NEAR(r.dropouts[0].samples, c.held + std::abs(c.slipped), 1);
    // A held run is placed to the sample, a slip to within the windows that
    // follow each lag; a slip in the last test only to within its stretch.
    const double tolerance = c.held > 0 ? 1.5 / c.rate : c.test == kTestThdAc ? rig.run.test(c.test).length / double(c.rate) : 0.1;
    EXPECT_NEAR(r.dropouts[0].time, double(at) / c.rate, tolerance);
    EXPECT_NEAR(r.clockOffsetPpm, 0.0, 1.0);
  }
}

TEST(RecordingIntegrity, ClockOffsetIsMeasured) {
  for (double ppm : {-1000.0, 200.0, 50.0}) {
    SCOPED_TRACE(ppm);
    Rig& rig = Composed(48000);
    const auto clean = Framed(*rig.run.signal, 2000);
    // The recording clock runs ppm faster: it holds more samples for the same signal.
    std::array<Channel, 2> ch;
    const double step = 1.0 / (1.0 + ppm * 1e-6);
    for (int k = 0; k < 2; ++k) {
      const Channel& x = clean[size_t(k)];
      for (double t = 0.0; t + 1.0 < double(x.size()); t += step) {
        const size_t i = size_t(t);
        const double f = t - double(i);
        ch[size_t(k)].push_back(x[i] * (1.0 - f) + x[i + 1] * f);
      }
    }
    const IntegrityReport r = rig.Check(ToWaveform(ch, 48000.0f, kFormat24));
    EXPECT_NEAR(r.clockOffsetPpm, ppm, 2.0);
    for (const Dropout& d : r.dropouts) ADD_FAILURE() << "dropout in " << d.test << " at " << d.time << " s, " << d.samples;
    EXPECT_TRUE(r.matchesSelection);
  }
}

TEST(RecordingIntegrity, ARecordingOfOtherTestsDoesNotMatch) {
  Rig recorded(48000, {kTestFR, kTestTHD, kTestIMD});
  auto ch = Framed(*recorded.run.signal, 1000);
  Rig other(48000, {kTestIMD, kTestTHD, kTestFR});
  EXPECT_FALSE(other.Check(ToWaveform(ch, 48000.0f)).matchesSelection);
  Rig fewer(48000, {kTestTHD});
  EXPECT_FALSE(fewer.Check(ToWaveform(ch, 48000.0f)).matchesSelection);
  EXPECT_TRUE(recorded.Check(ToWaveform(ch, 48000.0f)).matchesSelection);
}

TEST(RecordingIntegrity, ClippingCountsOnTheRecordingAsItCame) {
  Rig rig(44100, {kTestNoise, kTestTHD, kTestFR});
  auto ch = Framed(*rig.run.signal, 1000);
  // 6 dB too loud: the THD tone (-3 dBFS) and the multitone peaks clip, the
  // noise test's dither does not; the normalisation brings the sync tone back.
  for (auto& c : ch)
    for (double& v : c) v *= 2.0;
  const IntegrityReport r = rig.Check(ToWaveform(ch, 44100.0f));
  EXPECT_EQ(r.clipped, (std::vector<int32_t>{kTestTHD, kTestFR}));
}

// A channel that holds none of its own stimulus is named, whatever else it
// holds; one that carries it, however quietly, is not. Judged by the stimulus
// a channel follows, never by its level.
TEST(RecordingIntegrity, AChannelWithoutItsStimulusIsNamed) {
  constexpr const char* kLeftText = "The left channel of the recording holds no test signal (silent or not connected).";
  constexpr const char* kRightText = "The right channel of the recording holds no test signal (silent or not connected).";
  auto scale = [](Channel& c, double g) {
    for (double& v : c) v *= g;
  };
  auto noise = [](Channel& c, double db, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(0.0, std::pow(10.0, db / 20.0));
    for (double& v : c) v += n(gen);
  };
  struct Case {
    const char* name;
    std::vector<int32_t> selection;
    std::function<void(std::array<Channel, 2>&)> wiring;
    bool matches;
    std::vector<std::string> lines;
  };
  const std::vector<int32_t> thdSimd{kTestTHD, kTestImdSwept};
  const Case cases[] = {
      {"left silent", thdSimd, [&](auto& ch) { scale(ch[0], 0.0); }, true, {kLeftText}},
      {"right silent, all tests", kAll, [&](auto& ch) { scale(ch[1], 0.0); }, true, {kRightText}},
      {"left only noise at -60 dBFS", kAll, [&](auto& ch) { scale(ch[0], 0.0), noise(ch[0], -60.0, 5); }, true,
       {kLeftText}},
      {"right only 50 Hz hum at -20 dBFS and noise", thdSimd,
       [&](auto& ch) {
         for (size_t i = 0; i < ch[1].size(); ++i) ch[1][i] = 0.1 * std::sin(2.0 * M_PI * 50.0 * double(i) / 48000.0);
         noise(ch[1], -90.0, 6);
       },
       true, {kRightText}},
      {"left at -80 dB under noise at -110 dBFS", kAll, [&](auto& ch) { scale(ch[0], 1e-4), noise(ch[0], -110.0, 7); },
       true, {}},
      {"left inverted at -80 dB", thdSimd, [&](auto& ch) { scale(ch[0], -1e-4); }, true, {}},
      // The tests that play the same on both channels cannot tell the wiring;
      // crosstalk plays one at a time and finds the right input without its own.
      {"mono wiring: the left on both inputs", kAll, [&](auto& ch) { ch[1] = ch[0]; }, true, {}},
      {"mono wiring, crosstalk alone", {kTestCT}, [&](auto& ch) { ch[1] = ch[0]; }, true, {kRightText}},
      {"swapped, THD and swept IMD", thdSimd, [&](auto& ch) { std::swap(ch[0], ch[1]); }, true, {}},
      // The swept sine and the tones play on the left only: not the recorded signal.
      {"swapped, all tests", kAll, [&](auto& ch) { std::swap(ch[0], ch[1]); }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Rig> own = c.selection == kAll ? nullptr : std::make_unique<Rig>(48000, c.selection, kFormat24);
    Rig& rig = own ? *own : Composed(48000);
    auto ch = Framed(*rig.run.signal, 4000);
    c.wiring(ch);
    const IntegrityReport r = rig.Check(ToWaveform(ch, 48000.0f, kFormat24));
    EXPECT_EQ(r.matchesSelection, c.matches);
    if (!c.matches) continue;
    EXPECT_EQ(ProblemTexts(r, {}), c.lines);
    for (const Dropout& d : r.dropouts) ADD_FAILURE() << "dropout in " << d.test << " at " << d.time << " s, " << d.samples;
  }
}

}  // namespace
}  // namespace tsaa

namespace tsaa {
namespace {

// The check of a recording made elsewhere, whose stimulus is made only where
// the check reads it, each window from its own start: every stretch not made
// whole at once starts as NaN, so a read of a sample not made shows in the report.
IntegrityReport CheckOnDemand(const Rig& composed, Waveform rec) {
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run{Library(), ui, options};
  run.SetStreamFormats(composed.run.outputFormat, composed.run.inputFormat);
  run.FillTestParameters();
  run.Select(composed.run.selected);
  run.PrepareForAnalysis(composed.run.inputFormat);
  EXPECT_EQ(run.testsLength, composed.run.testsLength);
  int32_t at = 0;
  for (int32_t k : run.selected) {
    const int32_t n = run.test(k).length;
    if (run.test(k).WritesWindows()) {
      std::fill_n(run.stimulus->left() + at, n, std::numeric_limits<float>::quiet_NaN());
      std::fill_n(run.stimulus->right() + at, n, std::numeric_limits<float>::quiet_NaN());
    }
    at += n + run.gapSamples;
  }
  uint8_t pl = 0, pr = 0;
  auto found = FindTestSignal(rec, run.testsLength, &pl, &pr, SyncSearch{1000.0f, true, {}});
  if (!found) return {};
  return run.CheckRecording(*found);
}

void ExpectSameReport(const IntegrityReport& a, const IntegrityReport& b) {
  EXPECT_EQ(a.matchesSelection, b.matchesSelection);
  // The stimulus made in windows is the whole one's within rounding: the
  // offset within far less than the 0.1 ppm it is told to.
  EXPECT_NEAR(a.clockOffsetPpm, b.clockOffsetPpm, 1e-3);
  EXPECT_EQ(a.clipped, b.clipped);
  EXPECT_EQ(a.emptyChannels, b.emptyChannels);
  ASSERT_EQ(a.dropouts.size(), b.dropouts.size());
  for (size_t i = 0; i < a.dropouts.size(); ++i) {
    EXPECT_EQ(a.dropouts[i].test, b.dropouts[i].test);
    EXPECT_EQ(a.dropouts[i].time, b.dropouts[i].time);
    EXPECT_EQ(a.dropouts[i].samples, b.dropouts[i].samples);
  }
}

TEST(RecordingIntegrity, AStimulusMadeWhereItIsReadGivesTheSameVerdicts) {
  struct Case {
    const char* name;
    int32_t rate;
    int32_t bits;
    std::function<void(Rig&, std::array<Channel, 2>&)> device;
    int dropouts;  // -1: many (held runs where it clips)
    int32_t dropoutTest = -1;  // the test of the first dropout, when it matters
    std::vector<int32_t> empty = {};
    bool matches = true;
  };
  auto at = [](Rig& rig, int32_t test, double into) {
    return size_t(2000 + LeadSamples(float(rig.run.outputFormat.sampleRate)) + rig.StretchAt(test) +
                  int32_t(into * rig.run.outputFormat.sampleRate));
  };
  // Sample `n` after the middle of a test's stretch, clear of the windows the check always
  // reads: only a check that reads where the fault is finds it there.
  auto middle = [](Rig& rig, int32_t test, int32_t n) {
    return size_t(2000 + LeadSamples(float(rig.run.outputFormat.sampleRate)) + rig.StretchAt(test) +
                  rig.run.test(test).length / 2 + n);
  };
  const Case cases[] = {
      {"clean 16 bit, 44.1 kHz", 44100, kFormat16, [](Rig&, auto&) {}, 0},
      {"1024 zeros in THD and 256 lost in FR, 48 kHz", 48000, kFormat24,
       [&](Rig& rig, auto& ch) {
         for (auto& x : ch) std::fill_n(x.begin() + long(at(rig, kTestTHD, 1.3)), 1024, 0.0);
         Slip(ch, at(rig, kTestFR, 1.1), 256);
       }, 2},
      {"512 repeated in crosstalk, 16 zeros in the swept sine, 192 kHz", 192000, kFormat24,
       [&](Rig& rig, auto& ch) {
         for (auto& x : ch) std::fill_n(x.begin() + long(at(rig, kTestFRS, 2.0)), 16, 0.0);
         Slip(ch, at(rig, kTestCT, 1.0), -512);
       }, 2},
      {"6 dB too loud, 44.1 kHz", 44100, kFormatFloat,
       [](Rig&, auto& ch) {
         for (auto& c : ch)
           for (double& v : c) v *= 2.0;
       }, -1},
      {"5 ms of zeros inside IMD, 16 bit, 44.1 kHz", 44100, kFormat16,
       [&](Rig& rig, auto& ch) {
         for (auto& x : ch) std::fill_n(x.begin() + long(middle(rig, kTestIMD, 20000)), 221, 0.0);
       }, 1, kTestIMD},
      {"20 ms of silence in the middle of the swept sine, 48 kHz", 48000, kFormat24,
       [&](Rig& rig, auto& ch) {
         for (auto& x : ch) std::fill_n(x.begin() + long(middle(rig, kTestFRS, -3333)), 960, 0.0);
       }, 1, kTestFRS},
      {"the right channel dead, 16 bit, 44.1 kHz", 44100, kFormat16,
       [](Rig&, auto& ch) { std::fill(ch[1].begin(), ch[1].end(), 0.0); }, 0, -1, {1}},
      {"the pair swapped, 48 kHz", 48000, kFormat24, [](Rig&, auto& ch) { std::swap(ch[0], ch[1]); }, 0, -1, {},
       false},
      {"played at 48 kHz through a converter at 44.1 kHz", 48000, kFormat24,
       [](Rig&, auto& ch) {
         for (auto& c : ch) ConvertedThrough(c, 48000.0, 21500.0);
         AddNoise(ch, -100.0, 4);
       }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.rate, kAll, c.bits);
    auto ch = Framed(*rig.run.signal, 2000);
    c.device(rig, ch);
    const IntegrityReport whole = rig.Check(ToWaveform(ch, float(c.rate), c.bits));
    EXPECT_EQ(whole.matchesSelection, c.matches);
    EXPECT_EQ(whole.emptyChannels, c.empty);
    if (c.dropouts >= 0) {
      EXPECT_EQ(whole.dropouts.size(), size_t(c.dropouts));
    } else {
      EXPECT_GT(whole.dropouts.size(), 100u);
    }
    if (c.dropoutTest >= 0 && !whole.dropouts.empty()) {
      EXPECT_EQ(whole.dropouts[0].test, c.dropoutTest);
    }
    ExpectSameReport(CheckOnDemand(rig, ToWaveform(ch, float(c.rate), c.bits)), whole);
  }
  // Other tests than the selection's.
  Rig recorded(48000, {kTestFR, kTestTHD, kTestIMD});
  const auto ch = Framed(*recorded.run.signal, 1000);
  Rig other(48000, {kTestIMD, kTestTHD, kTestFR});
  const IntegrityReport whole = other.Check(ToWaveform(ch, 48000.0f));
  EXPECT_FALSE(whole.matchesSelection);
  ExpectSameReport(CheckOnDemand(other, ToWaveform(ch, 48000.0f)), whole);
}

}  // namespace
}  // namespace tsaa
