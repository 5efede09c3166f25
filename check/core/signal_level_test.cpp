// Finding the test signal in recordings made at low input levels, with the two
// channels at different levels or inverted, with noise, and refusing one that
// starts after its sync tone. The recordings are the composed test signal
// changed in the test the way a device would change it.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/results/spectrum_data.h"
#include "app/results/test_data.h"
#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/recording_analysis.h"
#include "app/run/run_failure.h"
#include "app/run/run_tests.h"
#include "app/run/run_words.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(check::libraryPath());
  return library;
}

struct Rig {
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run{Library(), ui, options};

  Rig(int32_t rate, std::vector<int32_t> selection) {
    run.onNotice = [this](const RunNotice& n) { TellRunNotice(ui, n); };
    StreamFormat f;
    f.sampleRate = rate;
    f.bits = kFormatFloat;
    f.bytesPerSample = 4;
    run.SetStreamFormats(f, f);
    run.FillTestParameters();
    run.Select(selection);
    run.ComposeTestSignal();
  }
};

struct Device {
  double gain[2] = {1.0, 1.0};  // linear, negative inverts
  double noiseDb = -400.0;      // RMS of white noise added to both channels, dBFS
  int32_t before = 0;           // samples of silence in front (negative: the recording starts late)
};

Waveform Record(const Waveform& signal, const Device& d) {
  const float rate = signal.sampleRate();
  const int32_t tail = int32_t(rate);
  const int32_t count = signal.count() + d.before + tail;
  Waveform rec(count, rate);
  std::mt19937 gen(7);
  std::normal_distribution<double> noise(0.0, std::pow(10.0, d.noiseDb / 20.0));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = i - d.before;
    const bool in = j >= 0 && j < signal.count();
    rec.left()[i] = float((in ? signal.left()[j] * d.gain[0] : 0.0) + noise(gen));
    rec.right()[i] = float((in ? signal.right()[j] * d.gain[1] : 0.0) + noise(gen));
  }
  return rec;
}

double Db(double db) { return std::pow(10.0, db / 20.0); }

// The FR curve of one channel relative to its level at 1 kHz.
std::vector<float> Shape(const TestData& data, int32_t channel) {
  const FRData& fr = *data.curveData();
  std::vector<float> out;
  int32_t near1k = 0;
  for (int32_t p = 0; p < fr.points; ++p)
    if (std::fabs(fr.frequencies[size_t(p)] - 1000.0f) < std::fabs(fr.frequencies[size_t(near1k)] - 1000.0f)) near1k = p;
  const float ref = fr.row(channel)[size_t(near1k)];
  for (int32_t p = 0; p < fr.points; ++p)
    if (fr.frequencies[size_t(p)] >= 20.0f && fr.frequencies[size_t(p)] <= 20000.0f)
      out.push_back(fr.row(channel)[size_t(p)] - ref);
  return out;
}

struct LevelCase {
  const char* name;
  int32_t rate;
  Device device;
  uint8_t pl, pr;
};

TEST(SignalLevel, QuietUnevenAndInvertedRecordingsReadAsAtFullLevel) {
  const LevelCase cases[] = {
      {"-20 dB", 48000, {{Db(-20), Db(-20)}, -400, 4321}, 0, 0},
      {"-40 dB", 88200, {{Db(-40), Db(-40)}, -400, 777}, 0, 0},
      {"right 20 dB below left, -20 dB", 44100, {{Db(-20), Db(-40)}, -400, 10}, 0, 0},
      {"left 20 dB below right, right inverted", 96000, {{Db(-30), -Db(-10)}, -400, 96000}, 0, 1},
      {"-40 dB, both inverted", 192000, {{-Db(-40), -Db(-40)}, -400, 12345}, 1, 1},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig reference(c.rate, {kTestFR});
    ASSERT_TRUE(reference.run.AnalyzeRecording(Record(*reference.run.signal, Device{})));
    ASSERT_NE(reference.run.results[kTestFR], nullptr);

    Rig rig(c.rate, {kTestFR});
    ASSERT_TRUE(rig.run.AnalyzeRecording(Record(*rig.run.signal, c.device)));
    ASSERT_NE(rig.run.results[kTestFR], nullptr);
    EXPECT_EQ(rig.run.polarityInverted[0], c.pl);
    EXPECT_EQ(rig.run.polarityInverted[1], c.pr);
    for (int32_t ch = 0; ch < 2; ++ch) {
      const std::vector<float> want = Shape(*reference.run.results[kTestFR], ch);
      const std::vector<float> got = Shape(*rig.run.results[kTestFR], ch);
      ASSERT_EQ(got.size(), want.size());
      ASSERT_GT(got.size(), 10u);
      for (size_t p = 0; p < got.size(); ++p) ASSERT_NEAR(got[p], want[p], 0.05) << "channel " << ch << " point " << p;
    }
  }
}

// With noise at -60 dBFS the figures carry the noise; the cut must still be exact.
TEST(SignalLevel, NoisyQuietRecordingsAreCutToTheSample) {
  const LevelCase cases[] = {
      {"-40 dB", 48000, {{Db(-40), Db(-40)}, -60, 777}, 0, 0},
      {"-40 dB left, -20 dB right inverted", 44100, {{Db(-40), -Db(-20)}, -60, 3}, 0, 1},
      {"-40 dB, both inverted", 192000, {{-Db(-40), -Db(-40)}, -60, 200000}, 1, 1},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.rate, {kTestTHD, kTestFR, kTestIMD});
    Waveform rec = Record(*rig.run.signal, c.device);
    uint8_t pl = 9, pr = 9;
    auto found = FindTestSignal(rec, rig.run.testsLength, &pl, &pr, SyncSearch{1000.0f, true, {}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, c.device.before + LeadSamples(float(c.rate)));
    EXPECT_EQ(pl, c.pl);
    EXPECT_EQ(pr, c.pr);
  }
}

TEST(SignalLevel, ARecordingThatStartsAfterItsSyncToneIsRefused) {
  for (int32_t rate : {44100, 96000}) {
    // The first test is a tone at the sync tone's frequency: it must not pass for the sync tone.
    Rig rig(rate, {kTestTHD, kTestFR});
    Waveform rec = Record(*rig.run.signal, Device{{1.0, 1.0}, -90, -int32_t(0.6 * rate)});
    EXPECT_THROW(rig.run.AnalyzeRecording(std::move(rec)), RunFailure);
    ASSERT_FALSE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.messages.back().text, kNoSyncText);
    for (const auto& r : rig.run.results) EXPECT_EQ(r, nullptr);
  }
}

}  // namespace
}  // namespace tsaa
