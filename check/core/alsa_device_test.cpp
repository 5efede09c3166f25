// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA device against a private PulseAudio server with a null sink: ALSA's
// "default" device plays into the sink and records its monitor, so what is
// played comes back, a true loopback without a sound card.
#include "app/audio/alsa_device.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/audio/device_events.h"
#include "support/core_app.h"
#include "support/check_paths.h"
#include "support/pulse_server.h"

namespace tsaa {
namespace {

using check::PulseServer;

// ALSA reads its configuration once per process, so the server (and a small
// user configuration with one conversion-only device) must exist before the
// first ALSA call of any test.
const auto* const g_env = check::AddProcessPulseServer([] {
  const std::string home = check::tempDir("alsa-home");
  // A device that takes 16-bit samples only: float needs ALSA's conversion.
  std::ofstream(home + "/.asoundrc") << "pcm.tsaa_linear16 {\n  type linear\n  slave { pcm { type null } format S16_LE }\n}\n"
                                        "pcm.tsaa_s16only {\n  type plug\n  slave.pcm \"tsaa_linear16\"\n}\n";
  ::setenv("HOME", home.c_str(), 1);
});

QCoreApplication& App() { return check::CoreApp(); }

// Counts the completion events that reach the main thread.
struct EventCounter {
  DeviceEvents events;
  int played = 0;
  int recorded = 0;
  EventCounter() {
    App();
    QObject::connect(&events, &DeviceEvents::deviceEvent, [this](DeviceEvent e) {
      if (e == DeviceEvent::MM_WOM_DONE) ++played;
      if (e == DeviceEvent::MM_WIM_DATA) ++recorded;
    });
  }
  // Runs the event loop until `done` holds or the time is up.
  template <class Pred>
  bool WaitFor(Pred done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  void Settle(double seconds) {
    WaitFor([] { return false; }, seconds);
  }
};

struct Formats {
  StreamFormat format;
  WaveFormatEx plain;
  WaveFormatExtensible extensible;
  Formats(int rate, int code) {
    format = StreamFormat{rate, code, 2, 0, 0};
    BuildWaveFormats(format, plain, extensible);
  }
};

// Tones after 0.3 s of silence, as a test signal starts with silence too: the
// first milliseconds of a recording depend on the server's start-up.
std::unique_ptr<Waveform> TwoTones(int rate, double seconds, double fLeft, double aLeft, double fRight,
                                   double aRight) {
  const int lead = int(0.3 * rate);
  const int n = int(rate * seconds);
  auto w = std::make_unique<Waveform>(lead + n, float(rate));
  for (int i = 0; i < n; ++i) {
    w->left()[lead + i] = float(aLeft * std::sin(2 * M_PI * fLeft * i / rate));
    w->right()[lead + i] = float(aRight * std::sin(2 * M_PI * fRight * i / rate));
  }
  return w;
}

struct ToneMeasure {
  bool found = false;
  int first = -1, last = -1;  // first and last sample above the threshold
  double rmsDb = -400;
  double frequency = 0;
};

// Finds where the tone is, then measures RMS level and frequency (by
// interpolated upward zero crossings) over `seconds` in its middle.
ToneMeasure MeasureTone(const float* x, int n, int rate, double seconds) {
  ToneMeasure m;
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (std::fabs(x[i]) > 0.02f) {
      if (first < 0) first = i;
      last = i;
    }
  const int span = int(seconds * rate);
  m.first = first;
  m.last = last;
  if (first < 0 || last - first < span) return m;
  const int start = (first + last) / 2 - span / 2;
  double sum = 0;
  for (int i = start; i < start + span; ++i) sum += double(x[i]) * x[i];
  m.rmsDb = 10 * std::log10(sum / span);
  double t0 = -1, t1 = -1;
  int cycles = -1;
  for (int i = start; i < start + span - 1; ++i)
    if (x[i] <= 0 && x[i + 1] > 0) {
      const double t = i + double(-x[i]) / (double(x[i + 1]) - x[i]);
      if (t0 < 0) t0 = t;
      t1 = t;
      ++cycles;
    }
  if (cycles > 0) m.frequency = cycles * rate / (t1 - t0);
  m.found = true;
  return m;
}

class AlsaDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseServer::binaryAvailable()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NE(check::ProcessPulseServer(), nullptr);
    TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  }
  EventCounter counter;
};

TEST_F(AlsaDevice, ListsDefaultFirstThenTheHintedDevices) {
  CAlsaDevice device(&counter.events);
  ASSERT_GE(device.GetOutputCount(), 1);
  ASSERT_GE(device.GetInputCount(), 1);
  DeviceInfo out, in;
  ASSERT_TRUE(device.GetOutputInfo(0, out));
  ASSERT_TRUE(device.GetInputInfo(0, in));
  EXPECT_STREQ(out.name, "[ALSA] default");
  EXPECT_STREQ(in.name, "[ALSA] default");
  EXPECT_EQ(out.deviceId, -1);
  EXPECT_EQ(in.deviceId, -1);
  EXPECT_EQ(out.device, &device);
  for (int i = 1; i < device.GetOutputCount(); ++i) {
    DeviceInfo e;
    ASSERT_TRUE(device.GetOutputInfo(i, e));
    EXPECT_EQ(e.deviceId, i - 1);
    EXPECT_EQ(std::string(e.name).rfind("[ALSA] ", 0), 0u) << e.name;
    EXPECT_STRNE(e.name, "[ALSA] default");
  }
  DeviceInfo none;
  EXPECT_FALSE(device.GetOutputInfo(device.GetOutputCount(), none));
  EXPECT_FALSE(device.GetInputInfo(-1, none));
}

// Plays two tones through "default" while recording the sink's monitor, for
// every sample format, and gets both back at their level and frequency.
TEST_F(AlsaDevice, PlayedTonesComeBackThroughTheMonitor) {
  struct Case {
    int rate, code, useExtensible;
  };
  const Case cases[] = {{44100, 16, 1}, {48000, 24, 1}, {44100, 8, 0}, {96000, 32, 1}, {48000, 33, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, code " << c.code);
    CAlsaDevice device(&counter.events);
    Formats f(c.rate, c.code);
    counter.played = counter.recorded = 0;
    ASSERT_TRUE(device.OpenInput(f.plain, f.extensible, c.useExtensible, -1, f.format)) << device.LastError();
    ASSERT_TRUE(device.OpenOutput(f.plain, f.extensible, c.useExtensible, -1)) << device.LastError();
    EXPECT_EQ(device.outputTransparent(), c.useExtensible == 1);
    auto tone = TwoTones(c.rate, 1.0, 1000.0, 0.5, 2500.0, 0.25);
    ASSERT_TRUE(device.StartRecording(3 * c.rate)) << device.LastError();
    ASSERT_TRUE(device.Play(*tone, f.format)) << device.LastError();
    ASSERT_TRUE(counter.WaitFor([&] { return counter.played == 1; }, 10));
    EXPECT_TRUE(device.ReleasePlayback()) << device.LastError();
    EXPECT_TRUE(device.CloseOutput()) << device.LastError();
    ASSERT_TRUE(device.StopRecording()) << device.LastError();
    ASSERT_TRUE(counter.WaitFor([&] { return counter.recorded == 1; }, 5));
    auto rec = device.GetRecording();
    ASSERT_NE(rec, nullptr) << device.LastError();
    EXPECT_TRUE(device.CloseInput());
    EXPECT_EQ(rec->sampleRate(), float(c.rate));
    EXPECT_GT(rec->count(), int(1.3 * c.rate));
    EXPECT_LT(rec->count(), 3 * c.rate);
    const ToneMeasure left = MeasureTone(rec->left(), rec->count(), c.rate, 0.5);
    const ToneMeasure right = MeasureTone(rec->right(), rec->count(), c.rate, 0.5);
    ASSERT_TRUE(left.found && right.found);
    // The whole tone came back, not more and not less.
    EXPECT_NEAR(left.last - left.first, c.rate, 0.01 * c.rate);
    // 0.5 peak = -9.03 dB RMS, 0.25 peak = -15.05 dB RMS.
    EXPECT_NEAR(left.rmsDb, -9.031, 0.15);
    EXPECT_NEAR(right.rmsDb, -15.051, 0.15);
    EXPECT_NEAR(left.frequency, 1000.0, 0.5);
    EXPECT_NEAR(right.frequency, 2500.0, 1.0);
    EXPECT_EQ(counter.played, 1);
    EXPECT_EQ(counter.recorded, 1);
  }
}

TEST_F(AlsaDevice, BitTransparentOpenFallsBackToThePlainOneSilently) {
  CAlsaDevice device(&counter.events);
  int id = -2;
  for (int i = 1; i < device.GetOutputCount(); ++i) {
    DeviceInfo e;
    device.GetOutputInfo(i, e);
    if (std::string(e.name).rfind("[ALSA] tsaa_s16only", 0) == 0) id = e.deviceId;
  }
  ASSERT_NE(id, -2) << "the conversion-only test device is not listed";
  Formats f(48000, 33);  // the device takes 16-bit only without conversion
  ASSERT_TRUE(device.OpenOutput(f.plain, f.extensible, 1, id)) << device.LastError();
  EXPECT_FALSE(device.outputTransparent());
  EXPECT_STREQ(device.LastError(), "");
  EXPECT_TRUE(device.CloseOutput());
  Formats s16(48000, 16);
  ASSERT_TRUE(device.OpenOutput(s16.plain, s16.extensible, 1, id)) << device.LastError();
  EXPECT_TRUE(device.outputTransparent());
  EXPECT_TRUE(device.CloseOutput());
}

TEST_F(AlsaDevice, FailureTextsCarryTheDriverReport) {
  CAlsaDevice device(&counter.events);
  Formats f(44100, 16);
  auto w = TwoTones(44100, 0.1, 1000, 0.5, 1000, 0.5);

  EXPECT_FALSE(device.Play(*w, f.format));
  EXPECT_STREQ(device.LastError(), "Audio device has not been opened");
  EXPECT_TRUE(device.ReleasePlayback());  // nothing was left behind
  EXPECT_FALSE(device.StartRecording(100));
  EXPECT_STREQ(device.LastError(), "Audio device has not been opened");

  EXPECT_FALSE(device.OpenOutput(f.plain, f.extensible, 1, device.GetOutputCount()));
  EXPECT_STREQ(device.LastError(), "Cannot open specified audio device for playback \nDRIVER REPORTED: No such device");

  WaveFormatEx bad = f.plain;
  bad.wFormatTag = 0x55;
  WaveFormatExtensible badExt = f.extensible;
  badExt.SubFormat = FormatGuid{};
  EXPECT_FALSE(device.OpenInput(bad, badExt, 1, -1, f.format));
  EXPECT_STREQ(device.LastError(),
               "Cannot open specified audio device for recording \nDRIVER REPORTED: Invalid argument");

  ASSERT_TRUE(device.OpenInput(f.plain, f.extensible, 1, -1, f.format)) << device.LastError();
  EXPECT_EQ(device.GetRecording(), nullptr);  // nothing recorded yet
  EXPECT_EQ(std::string(device.LastError()).rfind("Cannot unprepare memory buffer \nDRIVER REPORTED: ", 0), 0u);

  ASSERT_TRUE(device.StartRecording(10 * 44100));
  EXPECT_EQ(device.GetRecording(), nullptr);  // still recording: the buffer stays
  EXPECT_STREQ(device.LastError(), "Cannot unprepare memory buffer \nDRIVER REPORTED: Device or resource busy");
  EXPECT_FALSE(device.StartRecording(100));  // one buffer per direction
  counter.Settle(0.3);
  ASSERT_TRUE(device.StopRecording());
  ASSERT_TRUE(counter.WaitFor([&] { return counter.recorded == 1; }, 5));
  auto rec = device.GetRecording();
  ASSERT_NE(rec, nullptr);
  EXPECT_GT(rec->count(), 0);

  // A Play whose format is not what the output was opened with would be read
  // with the wrong frame size.
  ASSERT_TRUE(device.OpenOutput(f.plain, f.extensible, 1, -1));
  StreamFormat other = f.format;
  other.bits = 24;
  EXPECT_FALSE(device.Play(*w, other));
  EXPECT_STREQ(device.LastError(), "Cannot prepare memory buffer \nDRIVER REPORTED: Invalid argument");
  ASSERT_TRUE(device.Play(*w, f.format));
  EXPECT_FALSE(device.ReleasePlayback());
  EXPECT_STREQ(device.LastError(), "Cannot unprepare memory buffer \nDRIVER REPORTED: Device or resource busy");
  ASSERT_TRUE(counter.WaitFor([&] { return counter.played == 1; }, 5));
  EXPECT_TRUE(device.ReleasePlayback());
  EXPECT_TRUE(device.CloseOutput());
  EXPECT_TRUE(device.CloseInput());
}

// Stopped early, the recording holds what was captured up to the stop; a
// buffer that fills up by itself is returned whole, never more.
TEST_F(AlsaDevice, RecordedLengthFollowsTheStopAndNeverExceedsTheBuffer) {
  CAlsaDevice device(&counter.events);
  Formats f(48000, 24);
  ASSERT_TRUE(device.OpenInput(f.plain, f.extensible, 1, -1, f.format));

  ASSERT_TRUE(device.StartRecording(20 * 48000));
  const auto t0 = std::chrono::steady_clock::now();
  counter.Settle(1.0);
  ASSERT_TRUE(device.StopRecording());
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(counter.WaitFor([&] { return counter.recorded == 1; }, 5));
  auto early = device.GetRecording();
  ASSERT_NE(early, nullptr);
  EXPECT_GT(early->count(), int(0.8 * 48000));
  EXPECT_LT(early->count(), int((elapsed + 0.3) * 48000));

  ASSERT_TRUE(device.StartRecording(4800));
  ASSERT_TRUE(counter.WaitFor([&] { return counter.recorded == 2; }, 5));  // full by itself
  ASSERT_TRUE(device.StopRecording());
  counter.Settle(0.2);
  EXPECT_EQ(counter.recorded, 2);  // the stop after the end adds no second completion
  auto full = device.GetRecording();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->count(), 4800);

  ASSERT_TRUE(device.StartRecording(4800));
  ASSERT_TRUE(counter.WaitFor([&] { return counter.recorded == 3; }, 5));
  auto unstopped = device.GetRecording();  // collected without a stop
  ASSERT_NE(unstopped, nullptr);
  EXPECT_EQ(unstopped->count(), 4800);
  EXPECT_TRUE(device.CloseInput());
}

TEST_F(AlsaDevice, StoppedPlaybackCompletesOnceAndCloseSendsNothing) {
  CAlsaDevice device(&counter.events);
  Formats f(44100, 16);
  auto w = TwoTones(44100, 5.0, 440, 0.3, 440, 0.3);
  ASSERT_TRUE(device.OpenOutput(f.plain, f.extensible, 1, -1));
  ASSERT_TRUE(device.Play(*w, f.format));
  counter.Settle(0.3);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(device.StopPlayback());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
  ASSERT_TRUE(counter.WaitFor([&] { return counter.played == 1; }, 5));
  EXPECT_TRUE(device.ReleasePlayback());

  ASSERT_TRUE(device.Play(*w, f.format));
  counter.Settle(0.2);
  EXPECT_TRUE(device.CloseOutput());
  counter.Settle(0.5);
  EXPECT_EQ(counter.played, 1);
}

}  // namespace
}  // namespace tsaa
