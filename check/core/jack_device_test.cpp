// SPDX-License-Identifier: GPL-3.0-or-later
// The JACK device against private JACK servers on the dummy backend. The
// client's outputs are connected to its own inputs, so what it plays comes
// back through the server one cycle later: a true loopback.
#include "app/audio/jack_device.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>

#include "app/audio/device_events.h"
#include "app/audio/device_manager.h"
#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/run_session.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/core_app.h"
#include "support/jack_server.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::JackServer;
using check::JackServerOptions;
using Clock = std::chrono::steady_clock;

QCoreApplication& App() { return check::CoreApp(); }

template <class Pred>
bool WaitFor(Pred done, double seconds) {
  const auto t0 = Clock::now();
  while (!done() && std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

using CliResult = check::CliRun;

CliResult Cli(const QStringList& args, const std::string& jackServer, double seconds = 60) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("JACK_DEFAULT_SERVER", QString::fromStdString(jackServer));
  // Settings of its own, so that no stored option changes the run.
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(check::tempDir("jack-cli-config")));
  return check::RunCli(args, int(seconds * 1000), env);
}

// A device with its two directions open at the server's rate and completion
// counters on its events.
class JackDevice : public ::testing::Test {
 protected:
  void Start(JackServerOptions options = {}) {
    App();
    server = std::make_unique<JackServer>(options);
    TSAA_REQUIRE_JACK_SERVER(*server);
    QObject::connect(&events, &DeviceEvents::deviceEvent, [this](DeviceEvent e) {
      if (e == DeviceEvent::MM_WOM_DONE) ++played;
      if (e == DeviceEvent::MM_WIM_DATA) ++recorded;
    });
    device = std::make_unique<CJackDevice>(&events, server->name());
    ASSERT_TRUE(device->server().reached) << device->server().error;
  }
  void TearDown() override {
    device.reset();
    // Events posted before the device went are delivered to nobody.
    QCoreApplication::processEvents();
  }
  bool OpenBoth(int rate = 48000) {
    format = StreamFormat{rate, kFormatFloat, 2, 0, 0};
    BuildWaveFormats(format, plain, extensible);
    return device->OpenInput(plain, extensible, 1, 0, format) && device->OpenOutput(plain, extensible, 1, 0);
  }
  // Our outputs into our inputs.
  void Loop() {
    const std::string c = CJackDevice::ClientName();
    ASSERT_TRUE(server->Connect(c + ":" + kJackOutLeft, c + ":" + kJackInLeft));
    ASSERT_TRUE(server->Connect(c + ":" + kJackOutRight, c + ":" + kJackInRight));
  }

  std::unique_ptr<JackServer> server;
  DeviceEvents events;
  std::unique_ptr<CJackDevice> device;
  StreamFormat format;
  WaveFormatEx plain;
  WaveFormatExtensible extensible;
  int played = 0, recorded = 0;
};

TEST(JackWithoutServer, ListsNothingAndNothingFails) {
  App();
  const std::string missing = "tsaa-no-server-" + std::to_string(::getpid());
  CJackDevice device(nullptr, missing);
  EXPECT_FALSE(device.server().reached);
  EXPECT_NE(device.server().error.find("is not running"), std::string::npos) << device.server().error;
  EXPECT_EQ(device.GetOutputCount(), 0);
  EXPECT_EQ(device.GetInputCount(), 0);
  DeviceInfo entry;
  EXPECT_EQ(device.GetOutputInfo(0, entry), 0);
  EXPECT_EQ(device.GetInputInfo(0, entry), 0);

  StreamFormat f{48000, kFormat16, 2, 0, 0};
  WaveFormatEx plain;
  WaveFormatExtensible ext;
  BuildWaveFormats(f, plain, ext);
  EXPECT_EQ(device.OpenOutput(plain, ext, 1, 0), 0);
  EXPECT_EQ(std::string(device.LastError()).rfind("Cannot open specified audio device for playback \nDRIVER REPORTED: ", 0),
            0u)
      << device.LastError();
  EXPECT_EQ(device.OpenInput(plain, ext, 1, 0, f), 0);
  Waveform w(10, 48000);
  EXPECT_EQ(device.Play(w, f), 0);
  EXPECT_EQ(device.StartRecording(10), 0);
  EXPECT_EQ(device.GetRecording(), nullptr);
  EXPECT_EQ(device.CloseOutput(), 1);
  EXPECT_EQ(device.CloseInput(), 1);
  EXPECT_EQ(CJackDevice::SharedUsers(), 0);
  EXPECT_EQ(JackDriverReport(missing), "Device: " + missing + "\n\nFeatures:\n");

  // The program's lists and commands: no JACK entry, no noise on stderr.
  const CliResult devices = Cli({"devices"}, missing);
  EXPECT_EQ(devices.exitCode, 0) << devices.err;
  EXPECT_EQ(devices.out.find("[JACK]"), std::string::npos) << devices.out;
  EXPECT_EQ(QString::fromStdString(devices.err).toLower().indexOf("jack"), -1) << devices.err;
  const CliResult report = Cli({"jack-report"}, missing);
  EXPECT_EQ(report.exitCode, 1);
  EXPECT_EQ(report.err, "tsaa-cli jack-report: JACK server \"" + missing + "\" is not running\n");
}

TEST_F(JackDevice, EntriesOfferTheServersRateAndTheReportListsItsPorts) {
  Start({.rate = 48000, .period = 512, .capture = 3, .playback = 4});
  if (HasFatalFailure() || IsSkipped()) return;
  // Through the manager, as the program builds its lists.
  DeviceEvents managerEvents;
  AudioDeviceManager manager(&managerEvents);
  manager.BuildDeviceLists(44100);
  const std::string name = "[JACK] " + server->name();
  for (const auto* list : {&manager.Outputs(), &manager.Inputs()}) {
    ASSERT_FALSE(list->empty());
    const DeviceInfo& last = list->back();
    EXPECT_EQ(std::string(last.name), name);
    EXPECT_EQ(last.rates[0], 48000);
    EXPECT_EQ(last.rates[1], 0);
    EXPECT_EQ(last.isAsio, 1);
    EXPECT_EQ(last.deviceId, 0);
  }

  const std::string report = JackDriverReport(server->name());
  const std::string expectedHead = "Device: " + server->name() +
                                   "\n\nFeatures:\nInput channels: 3\nOutput channels: 4\n\n"
                                   "Input latency: 512\nOutput latency: 1024\nBuffer size: 512\n\n"
                                   "Real-time mode - off\nSample rate: 48000 Hz\n"
                                   " 8000 Hz -  not supported\n";
  EXPECT_EQ(report.substr(0, expectedHead.size()), expectedHead) << report;
  for (const char* line : {" 44100 Hz - not supported\n", " 48000 Hz - supported\n", " 192000 Hz - not supported\n",
                           "Input channels:\n channel: 0 (system:capture_1) - 32 bit float mono audio\n",
                           " channel: 2 (system:capture_3) - 32 bit float mono audio\nOutput channels:\n",
                           " channel: 3 (system:playback_4) - 32 bit float mono audio\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_EQ(report.back(), '\n');

  const CliResult cli = Cli({"jack-report"}, server->name());
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
  EXPECT_EQ(cli.out, report);
  const CliResult devices = Cli({"devices"}, server->name());
  EXPECT_EQ(devices.exitCode, 0) << devices.err;
  EXPECT_NE(devices.out.find(name + "\n     formats: 8,16,24,32,33\n     rates:   48000\n"), std::string::npos)
      << devices.out;

  // Any other rate is refused with the reason.
  ASSERT_FALSE(OpenBoth(44100));
  EXPECT_EQ(std::string(device->LastError()),
            "Cannot open specified audio device for recording \nDRIVER REPORTED: JACK server \"" + server->name() +
                "\" runs at 48000 Hz; 44100 Hz cannot be used");
  EXPECT_EQ(CJackDevice::SharedUsers(), 0);
}

TEST_F(JackDevice, TwoOpensAndTwoClosesStartAndStopTheClientOnce) {
  Start();
  if (HasFatalFailure() || IsSkipped()) return;
  EXPECT_FALSE(events.wakerRunning());
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  // The callbacks only count their events; the waker delivers them while a direction is open.
  EXPECT_TRUE(events.wakerRunning());
  const std::string client = CJackDevice::ClientName();
  ASSERT_FALSE(client.empty());
  EXPECT_EQ(CJackDevice::SharedUsers(), 2);
  EXPECT_EQ(server->Ports(client + ":").size(), 4u);
  ASSERT_TRUE(device->CloseOutput());
  EXPECT_EQ(CJackDevice::SharedUsers(), 1);
  EXPECT_EQ(CJackDevice::ClientName(), client);
  EXPECT_EQ(server->Ports(client + ":").size(), 4u);
  // A second close of the same direction holds nothing any more.
  ASSERT_TRUE(device->CloseOutput());
  EXPECT_EQ(CJackDevice::SharedUsers(), 1);
  EXPECT_TRUE(events.wakerRunning());
  ASSERT_TRUE(device->CloseInput());
  EXPECT_FALSE(events.wakerRunning());
  EXPECT_EQ(CJackDevice::SharedUsers(), 0);
  EXPECT_TRUE(WaitFor([&] { return server->Ports(client + ":").empty(); }, 5));
  EXPECT_EQ(server->Registrations(client), 1);
  // Opening again starts it again.
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  EXPECT_TRUE(WaitFor([&] { return server->Registrations(client) == 2; }, 5));
}

TEST_F(JackDevice, AssignmentSaysWhichServerPortsAreConnected) {
  Start({.capture = 4, .playback = 4});
  if (HasFatalFailure() || IsSkipped()) return;
  device->inputLeft = 2, device->inputRight = 3, device->outputLeft = 1, device->outputRight = 3;
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  const std::string c = CJackDevice::ClientName();
  using Names = std::vector<std::string>;
  EXPECT_EQ(server->Connections(c + ":in_left"), Names{"system:capture_3"});
  EXPECT_EQ(server->Connections(c + ":in_right"), Names{"system:capture_4"});
  EXPECT_EQ(server->Connections(c + ":out_left"), Names{"system:playback_2"});
  EXPECT_EQ(server->Connections(c + ":out_right"), Names{"system:playback_4"});
  for (const char* idle : {"system:capture_1", "system:capture_2", "system:playback_1", "system:playback_3"})
    EXPECT_TRUE(server->Connections(idle).empty()) << idle;

  // A new assignment moves the connections; ours to other ports stay.
  Loop();
  device->ResetChannels();
  device->inputRight = 9;  // no such port: left unconnected
  device->ApplyChannels();
  auto sorted = [&](const std::string& port) {
    Names n = server->Connections(port);
    std::sort(n.begin(), n.end());
    return n;
  };
  EXPECT_EQ(sorted(c + ":in_left"), (Names{"system:capture_1", c + ":out_left"}));
  EXPECT_EQ(sorted(c + ":in_right"), Names{c + ":out_right"});
  EXPECT_EQ(sorted(c + ":out_left"), (Names{"system:playback_1", c + ":in_left"}));
  EXPECT_EQ(sorted(c + ":out_right"), (Names{"system:playback_2", c + ":in_right"}));
  EXPECT_TRUE(server->Connections("system:capture_3").empty());
}

// Links made by hand while the client ran come back when it starts again (as
// between the level adjustment and the run); a new assignment still applies.
TEST_F(JackDevice, LinksMadeByHandOutliveAClientRestart) {
  Start({.capture = 4, .playback = 4});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  const std::string c = CJackDevice::ClientName();
  Loop();
  ASSERT_TRUE(server->Connect("system:capture_3", c + ":in_left"));
  using Names = std::vector<std::string>;
  auto sorted = [&](const std::string& port) {
    Names n = server->Connections(port);
    std::sort(n.begin(), n.end());
    return n;
  };
  auto order = [](Names n) {
    std::sort(n.begin(), n.end());
    return n;
  };
  const Names inLeft = order({c + ":out_left", "system:capture_1", "system:capture_3"});
  ASSERT_EQ(sorted(c + ":in_left"), inLeft);
  ASSERT_TRUE(device->CloseOutput());
  ASSERT_TRUE(device->CloseInput());
  ASSERT_TRUE(WaitFor([&] { return server->Ports(c + ":").empty(); }, 5));

  ASSERT_TRUE(OpenBoth()) << device->LastError();
  ASSERT_TRUE(WaitFor([&] { return server->Registrations(c) == 2; }, 5));
  EXPECT_EQ(sorted(c + ":in_left"), inLeft);
  EXPECT_EQ(sorted(c + ":in_right"), order({c + ":out_right", "system:capture_2"}));
  EXPECT_EQ(sorted(c + ":out_left"), order({c + ":in_left", "system:playback_1"}));

  ASSERT_TRUE(device->CloseOutput());
  ASSERT_TRUE(device->CloseInput());
  ASSERT_TRUE(WaitFor([&] { return server->Ports(c + ":").empty(); }, 5));
  device->inputLeft = 1;
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  EXPECT_EQ(sorted(c + ":in_left"), order({c + ":out_left", "system:capture_2"}));
}

// A buffer whose ports connect to nothing is refused at once, with nothing
// posted; ports chosen by name are connected, and an unknown one is an error.
TEST_F(JackDevice, PortsThatConnectToNothingAreRefused) {
  Start();
  if (HasFatalFailure() || IsSkipped()) return;
  device->inputLeft = device->inputRight = device->outputLeft = device->outputRight = 9;  // no such ports
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  const std::string c = CJackDevice::ClientName();
  EXPECT_FALSE(device->StartRecording(4800));
  EXPECT_EQ(std::string(device->LastError()),
            "Cannot start recording \nDRIVER REPORTED: no capture ports are connected to " + c + ":in_left or " + c +
                ":in_right");
  Waveform tone(4800, 48000);
  EXPECT_FALSE(device->Play(tone, format));
  EXPECT_NE(std::string(device->LastError()).find("no playback ports are connected"), std::string::npos)
      << device->LastError();
  Loop();
  ASSERT_TRUE(device->StartRecording(4800)) << device->LastError();
  ASSERT_TRUE(device->Play(tone, format)) << device->LastError();
  ASSERT_TRUE(WaitFor([&] { return played == 1 && recorded == 1; }, 5));
  device->CloseOutput();
  device->CloseInput();

  device->inputPorts = {"system:capture_2", "system:capture_1"};
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  // The loop made above is kept beside them.
  const std::string c2 = CJackDevice::ClientName();
  auto sorted = [&](const std::string& port, std::vector<std::string> expected) {
    std::vector<std::string> n = server->Connections(port);
    std::sort(n.begin(), n.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(n, expected) << port;
  };
  sorted(c2 + ":in_left", {c2 + ":out_left", "system:capture_2"});
  sorted(c2 + ":in_right", {c2 + ":out_right", "system:capture_1"});
  device->CloseOutput();
  device->CloseInput();
  device->outputPorts = {"system:playback_1", "nobody:nothing"};
  EXPECT_FALSE(device->OpenOutput(plain, extensible, 1, 0));
  EXPECT_EQ(
      std::string(device->LastError()),
      "Cannot open specified audio device for playback \nDRIVER REPORTED: JACK port \"nobody:nothing\" does not exist");
  EXPECT_EQ(CJackDevice::SharedUsers(), 0);
}

// A queue of n frames moves in ceil(n / period) callbacks; its end is noticed in
// the callback after the last one, and exactly one event follows.
TEST_F(JackDevice, QueueEndIsNoticedOneCallbackAfterTheDataRanOut) {
  Start({.period = 256});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  struct Case {
    int frames;
    int64_t cycles;  // from the first moving callback to the one that notices the end
  };
  for (const Case c : {Case{256, 1}, Case{257, 2}, Case{1024, 4}, Case{1, 1}}) {
    played = recorded = 0;
    Waveform w(c.frames, 48000);
    for (float& x : w.leftSpan()) x = 0.25f;
    ASSERT_TRUE(device->StartRecording(c.frames));
    ASSERT_TRUE(device->Play(w, format));
    ASSERT_TRUE(WaitFor([&] { return played == 1 && recorded == 1; }, 5)) << c.frames;
    const JackCycleCounts n = CJackDevice::CycleCounts();
    EXPECT_EQ(n.playDoneCycle - n.playFirstCycle, c.cycles) << c.frames;
    EXPECT_EQ(n.recordDoneCycle - n.recordFirstCycle, c.cycles) << c.frames;
    ASSERT_TRUE(WaitFor([&] { return CJackDevice::CycleCounts().cycles > n.cycles + 3; }, 5));
    EXPECT_EQ(played, 1) << c.frames;
    EXPECT_EQ(recorded, 1) << c.frames;
    ASSERT_TRUE(device->ReleasePlayback());
    const auto r = device->GetRecording();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count(), c.frames);
    EXPECT_EQ(r->sampleRate(), 48000.0f);
  }
  // Stopping ends a buffer once, at once; stopping again sends nothing.
  played = recorded = 0;
  Waveform longOne(48000 * 30, 48000);
  ASSERT_TRUE(device->StartRecording(48000 * 30));
  ASSERT_TRUE(device->Play(longOne, format));
  ASSERT_TRUE(device->StopPlayback());
  ASSERT_TRUE(device->StopRecording());
  ASSERT_TRUE(device->StopPlayback());
  ASSERT_TRUE(device->StopRecording());
  WaitFor([] { return false; }, 0.2);
  EXPECT_EQ(played, 1);
  EXPECT_EQ(recorded, 1);
  const auto r = device->GetRecording();
  ASSERT_NE(r, nullptr);
  EXPECT_LT(r->count(), 48000 * 5);
}

// What is played comes back sample for sample; a direction without active
// queues neither plays (its ports carry silence, not the last block again) nor
// records anything.
TEST_F(JackDevice, ChannelsWithoutAnActiveQueueAreNeitherReadNorWritten) {
  Start({.period = 256});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  Loop();
  const int n = 5000;  // not a whole number of cycles: the last block is partly silence
  Waveform tone(n, 48000);
  for (int i = 0; i < n; ++i) {
    tone.left()[i] = 0.5f + 0.4f * std::sin(0.01f * float(i));
    tone.right()[i] = -0.3f - 0.2f * std::cos(0.03f * float(i));
  }
  // Played without a recording: nothing is recorded.
  ASSERT_TRUE(device->Play(tone, format));
  ASSERT_TRUE(WaitFor([&] { return played == 1; }, 5));
  EXPECT_EQ(device->GetRecording(), nullptr);

  // Recorded without a playback: the last played block does not come back.
  ASSERT_TRUE(device->ReleasePlayback());
  ASSERT_TRUE(device->StartRecording(4096));
  ASSERT_TRUE(WaitFor([&] { return recorded == 1; }, 5));
  auto quiet = device->GetRecording();
  ASSERT_NE(quiet, nullptr);
  ASSERT_EQ(quiet->count(), 4096);
  int loud = 0;
  for (int i = 0; i < 4096; ++i) loud += quiet->left()[i] != 0.0f || quiet->right()[i] != 0.0f;
  EXPECT_EQ(loud, 0);

  // Both: the tone comes back intact after silence, and silence after it.
  const int frames = n + 2048;
  ASSERT_TRUE(device->StartRecording(frames));
  ASSERT_TRUE(device->Play(tone, format));
  ASSERT_TRUE(WaitFor([&] { return played == 2 && recorded == 2; }, 5));
  auto back = device->GetRecording();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count(), frames);
  int onset = 0;
  while (onset < frames && back->left()[onset] == 0.0f) ++onset;
  ASSERT_LE(onset + n, frames);
  EXPECT_EQ(onset % 256, 0);  // the played data starts on a cycle boundary
  int differ = 0;
  for (int i = 0; i < frames; ++i) {
    const bool inTone = i >= onset && i < onset + n;
    differ += back->left()[i] != (inTone ? tone.left()[i - onset] : 0.0f);
    differ += back->right()[i] != (inTone ? tone.right()[i - onset] : 0.0f);
  }
  EXPECT_EQ(differ, 0);
}

// A server that goes away mid-buffer ends both buffers with what they hold,
// instead of leaving the run waiting for callbacks that never come.
TEST_F(JackDevice, ServerThatStopsEndsTheBuffersInFlight) {
  Start({.period = 256});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(OpenBoth()) << device->LastError();
  Waveform w(48000 * 60, 48000);
  ASSERT_TRUE(device->StartRecording(48000 * 60));
  ASSERT_TRUE(device->Play(w, format));
  ASSERT_TRUE(WaitFor([] { return CJackDevice::CycleCounts().cycles > 4; }, 5));
  server->Stop();
  ASSERT_TRUE(WaitFor([&] { return played == 1 && recorded == 1; }, 10));
  const auto r = device->GetRecording();
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->count(), 0);
  EXPECT_LT(r->count(), 48000 * 60);
  EXPECT_FALSE(device->Play(w, format));
  EXPECT_NE(std::string(device->LastError()).find("has stopped"), std::string::npos) << device->LastError();
  EXPECT_TRUE(device->CloseOutput());
  EXPECT_TRUE(device->CloseInput());
  EXPECT_EQ(CJackDevice::SharedUsers(), 0);
  EXPECT_EQ(played, 1);
  EXPECT_EQ(recorded, 1);
}

TEST_F(JackDevice, LoopbackRunOfAllNineTestsIsCloseToIdeal) {
  Start({.rate = 48000, .period = 1024});
  if (HasFatalFailure() || IsSkipped()) return;
  // A second holder keeps the client running while the loop is connected; the
  // run's own opens then share it.
  CJackDevice holder(nullptr, server->name());
  {
    StreamFormat f{48000, kFormat16, 2, 0, 0};
    BuildWaveFormats(f, plain, extensible);
    ASSERT_TRUE(holder.OpenInput(plain, extensible, 1, 0, f)) << holder.LastError();
  }
  Loop();

  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(check::libraryPath());
  ASSERT_TRUE(library.loaded());
  check::RecordingInteraction ui;
  DeviceEvents runEvents;
  AudioDeviceManager manager(&runEvents);
  std::vector<std::unique_ptr<CAbstractDevice>> kinds;
  kinds.push_back(std::make_unique<CJackDevice>(&runEvents, server->name()));
  manager.BuildDeviceLists(std::move(kinds));
  ASSERT_EQ(manager.outputCount(), 1);
  manager.output = manager.input = StreamFormat{48000, kFormat24, 2, 3, 0};
  Options() = GlobalOptions{};
  RunTests run(library, ui, Options());
  RunController controller(run, manager, ui);
  std::vector<ResultSet> handed;
  RunSessionHooks hooks;
  hooks.handOver = [&](const ResultSet& set, PolarityFlags, const std::string&) { handed.push_back(set); };
  RunSession session(controller, ui, hooks);
  session.Connect(runEvents);
  session.RunLoopback();
  ASSERT_TRUE(controller.Active()) << (ui.messages.empty() ? "" : ui.messages.back().text);
  // Cycles back to back: the minute of signal takes seconds, the data path is
  // the same. Only once the run is under way: the server does not take
  // connection changes while it freewheels.
  ASSERT_TRUE(WaitFor([&] { return CJackDevice::CycleCounts().playFirstCycle >= 0; }, 5));
  ASSERT_TRUE(server->Freewheel(true));
  ASSERT_TRUE(WaitFor([&] { return !controller.Active(); }, 120)) << server->Log();
  ASSERT_EQ(handed.size(), 1u) << (ui.messages.empty() ? "" : ui.messages.back().text);
  const ResultSet& r = handed[0];
  ASSERT_EQ(r.count(), 9);
  EXPECT_EQ(CJackDevice::SharedUsers(), 1);  // the run closed both of its directions

  for (ResultKind kind : {ResultKind::FR, ResultKind::FRS}) {
    const auto* fr = dynamic_cast<const ResponseTestData*>(r.get(kind));
    ASSERT_NE(fr, nullptr);
    for (float v : {fr->minBand, fr->maxBand, fr->minFull, fr->maxFull}) EXPECT_NEAR(v, 0.0f, 0.05f) << int(kind);
  }
  // Upper (or, for the dynamic range, lower) bounds of both channels' figures.
  struct Bound {
    ResultKind kind;
    const char* figure;
    float limit;
    bool above;
  };
  const Bound bounds[] = {
      {ResultKind::Noise, "rmsA", -140.0f, false}, {ResultKind::DR, "drA", 125.0f, true},
      {ResultKind::THD, "thd", 1e-4f, false},      {ResultKind::THD, "thdN", 1e-3f, false},
      {ResultKind::IMD, "imdN", 1e-3f, false},     {ResultKind::CT, "crosstalk1k", -130.0f, false},
      {ResultKind::CT, "crosstalk10k", -130.0f, false}, {ResultKind::ImdSwept, "imd10k", 1e-4f, false},
  };
  for (const Bound& b : bounds) {
    bool found = false;
    for (const Figure& f : r.get(b.kind)->Figures()) {
      if (f.name != b.figure) continue;
      found = true;
      for (int ch = 0; ch < f.count; ++ch) {
        if (b.above)
          EXPECT_GT(f.values[size_t(ch)], b.limit) << b.figure;
        else
          EXPECT_LT(f.values[size_t(ch)], b.limit) << b.figure;
      }
    }
    EXPECT_TRUE(found) << b.figure;
  }
  for (int k = 0; k < kResultSetSize; ++k) EXPECT_EQ(r.get(k)->RatingLabel(), "Excellent") << k;
}

// The command line's loopback run on the JACK entry, against a server whose
// only ports are its loopback ones: the default channels play into them and
// record what comes back.
TEST(JackCli, LoopbackRunThroughTheServersLoopbackPorts) {
  App();
  JackServer server({.capture = 0, .playback = 0, .loopback = 2});
  TSAA_REQUIRE_JACK_SERVER(server);
  const CliResult devices = Cli({"devices"}, server.name());
  ASSERT_EQ(devices.exitCode, 0) << devices.err;
  // The entry's index in each list.
  int out = -1, in = -1, *list = nullptr;
  std::istringstream lines(devices.out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "Outputs:") list = &out;
    if (line == "Inputs:") list = &in;
    if (list && line.find("  [JACK] " + server.name()) != std::string::npos) *list = std::stoi(line);
  }
  ASSERT_GE(out, 0) << devices.out;
  ASSERT_GE(in, 0) << devices.out;
  const CliResult run = Cli({"run", "--mode", "loopback", "--out", QString::number(out), "--in", QString::number(in),
                             "--rate", "48000", "--format", "33", "--tests", "THD,CT", "--json"},
                            server.name(), 120);
  ASSERT_EQ(run.exitCode, 0) << run.err << server.Log();
  const QJsonObject results = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object()["results"].toObject();
  ASSERT_EQ(results.size(), 2) << run.out;
  const QJsonArray thd = results["THD"].toObject()["figures"].toObject()["thd"].toArray();
  const QJsonArray ct = results["CT"].toObject()["figures"].toObject()["crosstalk1k"].toArray();
  ASSERT_EQ(thd.size(), 2) << run.out;
  ASSERT_EQ(ct.size(), 2) << run.out;
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_LT(thd[ch].toDouble(), 1e-3) << run.out;
    EXPECT_LT(ct[ch].toDouble(), -120.0) << run.out;
  }
}

}  // namespace
}  // namespace tsaa
