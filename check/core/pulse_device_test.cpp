// SPDX-License-Identifier: GPL-3.0-or-later
// The PulseAudio output against a private server with one null sink; what it
// plays is recorded back from the sink's monitor through ALSA's "default".
#include "app/audio/pulse_device.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "app/audio/alsa_device.h"
#include "app/audio/device_events.h"
#include "app/audio/device_manager.h"
#include "support/core_app.h"
#include "support/pulse_server.h"

namespace tsaa {
namespace {

using check::PulseServer;
using Clock = std::chrono::steady_clock;

// One server for the whole process, started before the first ALSA call.
const auto* const g_env = check::AddProcessPulseServer();

QCoreApplication& App() { return check::CoreApp(); }

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

class PulseDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseServer::binaryAvailable()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NE(check::ProcessPulseServer(), nullptr);
    TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
    App();
    QObject::connect(&events, &DeviceEvents::deviceEvent, [this](DeviceEvent e) {
      if (e == DeviceEvent::MM_WOM_DONE) ++played;
      if (e == DeviceEvent::MM_WIM_DATA) ++recorded;
    });
  }
  template <class Pred>
  bool WaitFor(Pred done, double seconds) {
    const auto t0 = Clock::now();
    while (!done() && Seconds(t0) < seconds) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  void Settle(double seconds) {
    WaitFor([] { return false; }, seconds);
  }
  void Open(CPulseDevice& device, int rate, int code) {
    format = StreamFormat{rate, code, 2, 0, 0};
    BuildWaveFormats(format, plain, extensible);
    ASSERT_TRUE(device.OpenOutput(plain, extensible, 1, 0)) << device.LastError();
  }
  static std::unique_ptr<Waveform> Tone(int rate, double seconds, double frequency, double amplitude) {
    const int lead = int(0.3 * rate);
    const int n = int(seconds * rate);
    auto w = std::make_unique<Waveform>(lead + n, float(rate));
    for (int i = 0; i < n; ++i) {
      w->left()[lead + i] = float(amplitude * std::sin(2 * M_PI * frequency * i / rate));
      w->right()[lead + i] = -w->left()[lead + i];
    }
    return w;
  }

  DeviceEvents events;
  int played = 0;
  int recorded = 0;
  StreamFormat format;
  WaveFormatEx plain;
  WaveFormatExtensible extensible;
};

// One output per sink; one input per source, the sink's monitor among them.
TEST_F(PulseDevice, OneEntryPerSinkAndPerSource) {
  CPulseDevice device(&events);
  ASSERT_EQ(device.GetOutputCount(), 1);  // the server has the one null sink
  DeviceInfo entry;
  ASSERT_TRUE(device.GetOutputInfo(0, entry));
  EXPECT_EQ(std::string(entry.name).rfind("[PulseAudio] ", 0), 0u) << entry.name;
  EXPECT_GT(std::strlen(entry.name), std::strlen("[PulseAudio] "));
  EXPECT_EQ(entry.deviceId, 0);
  EXPECT_EQ(entry.device, &device);
  EXPECT_EQ(entry.bits[4], 33);
  DeviceInfo none;
  EXPECT_FALSE(device.GetOutputInfo(1, none));
  EXPECT_EQ(device.SinkName(0), PulseServer::kSink);
  // The fixture's silent source and the sink's monitor.
  ASSERT_EQ(device.GetInputCount(), 2);
  int monitor = -1;
  for (int i = 0; i < device.GetInputCount(); ++i) {
    DeviceInfo in;
    ASSERT_TRUE(device.GetInputInfo(i, in));
    EXPECT_EQ(std::string(in.name).rfind("[PulseAudio] ", 0), 0u) << in.name;
    EXPECT_EQ(in.deviceId, i);
    if (device.SourceName(i) == PulseServer::kMonitor) monitor = i;
  }
  EXPECT_GE(monitor, 0);
  EXPECT_FALSE(device.GetInputInfo(2, none));
  EXPECT_EQ(device.SourceName(2), "");
}

// A loopback through the server alone: played into the sink, recorded from
// its monitor by the same device. The recording holds the tone at its level
// and frequency, whole, and each buffer completes exactly once.
TEST_F(PulseDevice, RecordsTheMonitorOfItsOwnSink) {
  CPulseDevice device(&events);
  int monitor = -1;
  for (int i = 0; i < device.GetInputCount(); ++i)
    if (device.SourceName(i) == PulseServer::kMonitor) monitor = i;
  ASSERT_GE(monitor, 0);
  const int rate = 44100;
  Open(device, rate, 16);  // the null sink keeps 16 bits
  ASSERT_TRUE(device.OpenInput(plain, extensible, 1, monitor, format)) << device.LastError();
  auto tone = Tone(rate, 1.0, 1000.0, 0.5);
  const int frames = tone->count() + rate;
  ASSERT_TRUE(device.StartRecording(frames)) << device.LastError();
  ASSERT_TRUE(device.Play(*tone, format)) << device.LastError();
  ASSERT_TRUE(WaitFor([&] { return played == 1 && recorded == 1; }, 10)) << played << " " << recorded;
  Settle(0.3);
  EXPECT_EQ(played, 1);
  EXPECT_EQ(recorded, 1);  // the buffer filled up by itself
  ASSERT_TRUE(device.StopRecording());
  Settle(0.2);
  EXPECT_EQ(recorded, 1);  // a stop after the end adds nothing
  auto rec = device.GetRecording();
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->count(), frames);
  EXPECT_EQ(device.recordOverflows(), 0);

  // Least-squares fit of a 1 kHz sine (in phase and quadrature) over the
  // middle of the tone: amplitude 0.5, the right channel its inverse, and
  // nothing left over but the rounding to 16 bits.
  int first = -1;
  for (int i = 0; i < rec->count() && first < 0; ++i)
    if (std::fabs(rec->left()[i]) > 0.02f) first = i;
  ASSERT_GE(first, 0);
  const int from = first + rate / 4, to = first + 3 * rate / 4;
  ASSERT_LT(to, rec->count());
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (int i = from; i < to; ++i) {
    const double s = std::sin(2 * M_PI * 1000.0 * i / rate), c = std::cos(2 * M_PI * 1000.0 * i / rate);
    ss += s * s, sc += s * c, cc += c * c;
    ys += rec->left()[i] * s, yc += rec->left()[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  EXPECT_NEAR(std::hypot(a, b), 0.5, 1e-4);
  double residual = 0;
  for (int i = from; i < to; ++i) {
    const double fit = a * std::sin(2 * M_PI * 1000.0 * i / rate) + b * std::cos(2 * M_PI * 1000.0 * i / rate);
    residual = std::max(residual, std::fabs(rec->left()[i] - fit));
    EXPECT_NEAR(rec->right()[i], -rec->left()[i], 1.01 / 32768) << i;
    if (HasFailure()) break;
  }
  EXPECT_LT(residual, 1.01 / 32768);
  EXPECT_TRUE(device.CloseInput());
  EXPECT_TRUE(device.CloseOutput());
}

TEST_F(PulseDevice, StoppedRecordingKeepsWhatCameAndCompletesOnce) {
  CPulseDevice device(&events);
  format = StreamFormat{48000, 16, 2, 0, 0};
  BuildWaveFormats(format, plain, extensible);
  EXPECT_FALSE(device.StartRecording(100));  // not opened
  EXPECT_STREQ(device.LastError(), "Audio device has not been opened");
  EXPECT_FALSE(device.OpenInput(plain, extensible, 1, 7, format));
  EXPECT_EQ(
      std::string(device.LastError()).rfind("Cannot open specified audio device for recording \nDRIVER REPORTED: ", 0),
      0u)
      << device.LastError();
  ASSERT_TRUE(device.OpenInput(plain, extensible, 1, 0, format)) << device.LastError();
  ASSERT_TRUE(device.StartRecording(10 * 48000));
  EXPECT_FALSE(device.StartRecording(100));  // the first one has not been collected
  Settle(0.5);
  EXPECT_EQ(recorded, 0);
  ASSERT_TRUE(device.StopRecording());
  ASSERT_TRUE(WaitFor([&] { return recorded == 1; }, 2));
  auto rec = device.GetRecording();
  ASSERT_NE(rec, nullptr);
  // About the half second that passed, never the whole buffer.
  EXPECT_GT(rec->count(), 48000 / 10);
  EXPECT_LT(rec->count(), 3 * 48000);
  Settle(0.3);
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(device.GetRecording(), nullptr);  // taken already
  // A recording closed while it runs never completes.
  ASSERT_TRUE(device.StartRecording(48000));
  EXPECT_TRUE(device.CloseInput());
  Settle(1.3);
  EXPECT_EQ(recorded, 1);
}

// What the PulseAudio output plays reaches the sink intact: the monitor,
// recorded through ALSA, holds the tone at its level and frequency.
TEST_F(PulseDevice, PlaysIntoTheSinkAndCompletesOncePerPlay) {
  struct Case {
    int rate, code;
  };
  for (const Case c : {Case{44100, 16}, Case{48000, 33}}) {
    SCOPED_TRACE(c.code);
    played = recorded = 0;
    CPulseDevice device(&events);
    CAlsaDevice recorder(&events);
    Open(device, c.rate, c.code);
    ASSERT_TRUE(recorder.OpenInput(plain, extensible, 1, -1, format)) << recorder.LastError();
    auto tone = Tone(c.rate, 1.0, 1500.0, 0.5);
    ASSERT_TRUE(recorder.StartRecording(4 * c.rate));
    const auto t0 = Clock::now();
    ASSERT_TRUE(device.Play(*tone, format)) << device.LastError();
    ASSERT_TRUE(WaitFor([&] { return played == 1; }, 10));
    const double took = Seconds(t0);
    EXPECT_GT(took, 1.25);  // not before the signal has been played
    EXPECT_LT(took, 2.5);
    ASSERT_TRUE(device.ReleasePlayback());
    ASSERT_TRUE(recorder.StopRecording());
    ASSERT_TRUE(WaitFor([&] { return recorded == 1; }, 5));
    auto rec = recorder.GetRecording();
    ASSERT_NE(rec, nullptr);
    recorder.CloseInput();

    int first = -1, last = -1;
    for (int i = 0; i < rec->count(); ++i)
      if (std::fabs(rec->left()[i]) > 0.02f) {
        if (first < 0) first = i;
        last = i;
      }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(last - first, c.rate, 0.01 * c.rate);  // the whole second came back
    const int mid = (first + last) / 2, half = c.rate / 4;
    double sum = 0, cross = 0;
    int crossings = 0;
    double t0c = -1, t1c = -1;
    for (int i = mid - half; i < mid + half; ++i) {
      sum += double(rec->left()[i]) * rec->left()[i];
      cross += double(rec->left()[i]) + rec->right()[i];  // right is the inverted left
      const float a = rec->left()[i], b = rec->left()[i + 1];
      if (a <= 0 && b > 0) {
        const double t = i + double(-a) / (double(b) - a);
        if (t0c < 0) t0c = t;
        t1c = t;
        ++crossings;
      }
    }
    EXPECT_NEAR(10 * std::log10(sum / (2 * half)), -9.031, 0.15);
    EXPECT_NEAR((crossings - 1) * c.rate / (t1c - t0c), 1500.0, 0.5);
    EXPECT_NEAR(cross / (2 * half), 0.0, 1e-3);

    Settle(0.3);
    EXPECT_EQ(played, 1);
    EXPECT_TRUE(device.CloseOutput());
  }
}

TEST_F(PulseDevice, StopPlaybackCompletesOnceAndTheEndAddsNothing) {
  CPulseDevice device(&events);
  Open(device, 44100, 24);
  auto tone = Tone(44100, 1.0, 440, 0.3);
  ASSERT_TRUE(device.Play(*tone, format));
  Settle(0.3);
  EXPECT_EQ(played, 0);
  ASSERT_TRUE(device.StopPlayback());
  ASSERT_TRUE(WaitFor([&] { return played == 1; }, 2));
  Settle(1.8);  // past the end the signal would have had
  EXPECT_EQ(played, 1);
  ASSERT_TRUE(device.ReleasePlayback());

  // A stop after the natural end sends nothing more.
  auto shortTone = Tone(44100, 0.1, 440, 0.3);
  ASSERT_TRUE(device.Play(*shortTone, format));
  ASSERT_TRUE(WaitFor([&] { return played == 2; }, 5));
  ASSERT_TRUE(device.StopPlayback());
  Settle(0.3);
  EXPECT_EQ(played, 2);
  EXPECT_TRUE(device.CloseOutput());
}

TEST_F(PulseDevice, CloseOutputNeverCompletes) {
  CPulseDevice device(&events);
  Open(device, 48000, 16);
  auto tone = Tone(48000, 0.5, 440, 0.3);
  ASSERT_TRUE(device.Play(*tone, format));
  Settle(0.2);
  EXPECT_TRUE(device.CloseOutput());
  Settle(1.2);
  EXPECT_EQ(played, 0);
}

// The stream stays for the next Play of the same size, and is made anew for
// another size; each Play still completes exactly once.
TEST_F(PulseDevice, StreamIsReusedForTheSameSize) {
  CPulseDevice device(&events);
  Open(device, 44100, 16);
  auto a = Tone(44100, 0.2, 440, 0.3);
  auto b = Tone(44100, 0.2, 880, 0.3);
  auto c = Tone(44100, 0.3, 880, 0.3);
  ASSERT_TRUE(device.Play(*a, format));
  ASSERT_TRUE(WaitFor([&] { return played == 1; }, 5));
  ASSERT_TRUE(device.Play(*b, format));
  ASSERT_TRUE(WaitFor([&] { return played == 2; }, 5));
  EXPECT_EQ(device.streamsCreated(), 1);
  ASSERT_TRUE(device.Play(*c, format));
  ASSERT_TRUE(WaitFor([&] { return played == 3; }, 5));
  EXPECT_EQ(device.streamsCreated(), 2);
  Settle(0.3);
  EXPECT_EQ(played, 3);
  EXPECT_TRUE(device.CloseOutput());
}

TEST_F(PulseDevice, FailuresAreReportedNotHidden) {
  CPulseDevice device(&events);
  auto tone = Tone(44100, 0.1, 440, 0.3);
  StreamFormat f{44100, 16, 2, 2, 0};
  EXPECT_FALSE(device.Play(*tone, f));
  EXPECT_STREQ(device.LastError(), "Audio device has not been opened");
  format = f;
  BuildWaveFormats(format, plain, extensible);
  EXPECT_FALSE(device.OpenOutput(plain, extensible, 0, 5));
  EXPECT_EQ(std::string(device.LastError()).rfind("Cannot open specified audio device for playback \nDRIVER REPORTED: ", 0),
            0u);
  ASSERT_TRUE(device.OpenOutput(plain, extensible, 0, 0));
  StreamFormat other = f;
  other.bits = 33;
  EXPECT_FALSE(device.Play(*tone, other));  // not the format the output was opened with
  Settle(0.2);
  EXPECT_EQ(played, 0);
  EXPECT_TRUE(device.CloseOutput());
}

// The platform's lists: ALSA's entries, then one per sink (and per source).
// A PulseAudio output with an ALSA input is a full-duplex pair.
TEST_F(PulseDevice, ManagerListsAlsaThenPulseAndPairsThem) {
  AudioDeviceManager manager(&events);
  manager.BuildDeviceLists(44100);
  ASSERT_GE(manager.outputCount(), 2);
  EXPECT_STREQ(manager.Outputs()[0].name, "[ALSA] default");
  const DeviceInfo& pulse = manager.Outputs().back();
  EXPECT_EQ(std::string(pulse.name).rfind("[PulseAudio] ", 0), 0u) << pulse.name;
  EXPECT_EQ(std::string(manager.Inputs().back().name).rfind("[PulseAudio] ", 0), 0u) << manager.Inputs().back().name;

  manager.output = StreamFormat{48000, 24, 2, 0, manager.outputCount() - 1};
  manager.input = StreamFormat{48000, 24, 2, 0, 0};
  auto tone = Tone(48000, 0.3, 1000, 0.5);
  manager.OpenInput();
  manager.OpenOutput();
  manager.StartRecording(tone->count() + 4 * 48000);
  manager.Play(*tone);
  ASSERT_TRUE(WaitFor([&] { return played == 1; }, 5));
  manager.ReleasePlayback();
  manager.CloseOutput();
  manager.StopRecording();
  ASSERT_TRUE(WaitFor([&] { return recorded == 1; }, 5));
  manager.useMono = 1;
  auto rec = manager.GetRecording();
  manager.CloseInput();
  ASSERT_NE(rec, nullptr);
  int first = -1, last = -1;
  for (int i = 0; i < rec->count(); ++i) {
    ASSERT_EQ(rec->right()[i], rec->left()[i]);
    if (std::fabs(rec->left()[i]) > 0.02f) {
      if (first < 0) first = i;
      last = i;
    }
  }
  EXPECT_NEAR(last - first, 0.3 * 48000, 0.01 * 48000);
  double sum = 0;
  const int mid = (first + last) / 2;
  for (int i = mid - 4800; i < mid + 4800; ++i) sum += double(rec->left()[i]) * rec->left()[i];
  EXPECT_NEAR(10 * std::log10(sum / 9600), -9.031, 0.15);
}

}  // namespace
}  // namespace tsaa
