// SPDX-License-Identifier: GPL-3.0-or-later
// Whole measurements through a real sound server: a private PulseAudio with a
// null sink, reached through ALSA's "default" device (and PulseAudio's own
// sink entry), so that what is played comes back from the sink's monitor.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QProcess>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/audio/device_events.h"
#include "app/audio/device_manager.h"
#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/run_session.h"
#include "support/check_paths.h"
#include "support/core_app.h"
#include "support/pulse_server.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::PulseServer;

// ALSA reads its configuration once per process: the server must run first.
const auto* const g_env = check::AddProcessPulseServer();

QCoreApplication& App() { return check::CoreApp(); }

// A single library for the whole process, loaded from its path on the first call and reused after
// that.
TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(check::libraryPath());
  return library;
}

// Pumps the Qt event loop in 20 ms slices with short sleeps until the predicate holds or the time
// runs out. It returns the predicate's last value, so a run that ends right at the deadline still
// counts. With a predicate that is always false it is simply a wait during which signals and
// device events keep flowing.
template <class Pred>
bool RunUntil(Pred done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Streams the server has (playback and recording); -1 without pactl. The
// fixture's own silent loop holds one of each.
int ServerStreams() {
  // Counts the lines of both short listings. A failed popen or a nonzero pactl exit gives -1, and
  // the tests then skip the comparison with their baseline.
  int lines = 0;
  for (const char* what : {"sink-inputs", "source-outputs"}) {
    const std::string cmd = std::string("pactl list short ") + what + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) ++lines;
    if (pclose(p) != 0) return -1;
  }
  return lines;
}

// One side of a measurement: devices, run controller and the main window's handlers.
struct Station {
  check::RecordingInteraction ui;
  DeviceEvents events;
  AudioDeviceManager manager{&events};
  RunTests run{Library(), ui, Options()};
  RunController controller{run, manager, ui};
  std::unique_ptr<RunSession> session;
  std::vector<ResultSet> handed;
  std::vector<PolarityFlags> polarity;
  std::vector<std::string> names;
  bool finished = false;

  // Format 33 is given 4 bytes per sample and any other format its bit count divided by 8 (16
  // gives 2, 24 gives 3). Playback and recording use the same rate and format.
  Station(int rate, int format) {
    App();
    manager.BuildDeviceLists(rate);
    const int bytes = format == 33 ? 4 : format / 8;
    manager.output = StreamFormat{rate, format, 2, bytes, 0};
    manager.input = StreamFormat{rate, format, 2, bytes, 0};
    RunSessionHooks hooks;
    // Each set handed over is kept with its polarity and device name, so a test can count
    // hand-overs and see which device they came from.
    hooks.handOver = [this](const ResultSet& set, PolarityFlags flags, const std::string& name) {
      handed.push_back(set);
      polarity.push_back(flags);
      names.push_back(name);
    };
    session = std::make_unique<RunSession>(controller, ui, hooks);
    session->Connect(events);
    // finished is only set by this signal, and the tests poll it through RunUntil.
    QObject::connect(session.get(), &RunSession::finished, [this] { finished = true; });
  }
  std::string Messages() const {
    std::string out;
    for (const auto& m : ui.messages) out += m.caption + ": " + m.text + "\n";
    return out;
  }
};

// A loopback through a null sink should be nearly perfect: response within ±0.2 dB over the band,
// THD under 0.01 % on both channels, and crosstalk below -80 dB at 100 Hz, 1 kHz and 10 kHz.
void ExpectGoodResults(const ResultSet& set, const char* what) {
  const auto* fr = dynamic_cast<const TestDataFR*>(set.get(ResultKind::FR));
  ASSERT_NE(fr, nullptr) << what;
  // 40 Hz .. 15 kHz, the analysis band.
  EXPECT_GT(fr->minBand, -0.2f) << what;
  EXPECT_LT(fr->maxBand, 0.2f) << what;
  const auto* thd = dynamic_cast<const TestDataTHD*>(set.get(ResultKind::THD));
  ASSERT_NE(thd, nullptr) << what;
  EXPECT_LT(thd->thd[0], 0.01f) << what;
  EXPECT_LT(thd->thd[1], 0.01f) << what;
  EXPECT_GE(thd->thd[0], 0.0f) << what;
  const auto* ct = dynamic_cast<const TestDataCT*>(set.get(ResultKind::CT));
  ASSERT_NE(ct, nullptr) << what;
  for (const FigurePair& p : {ct->crosstalk100, ct->crosstalk1k, ct->crosstalk10k}) {
    EXPECT_LT(p[0], -80.0f) << what;
    EXPECT_LT(p[1], -80.0f) << what;
  }
  std::printf("[ measured ] %s: FR %+.3f/%+.3f dB, THD %.5f/%.5f %%, CT %.1f/%.1f/%.1f dB\n", what, fr->minBand,
              fr->maxBand, thd->thd[0], thd->thd[1], ct->crosstalk100[0], ct->crosstalk1k[0],
              ct->crosstalk10k[0]);
}

struct LoopbackCase {
  int rate;
  int format;
};

class Loopback : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(Loopback, AllNineTestsEndWithResults) {
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  const LoopbackCase c = GetParam();
  // Taken before the Station opens anything, so that at the end every stream this test opened must
  // be gone again.
  const int baseline = ServerStreams();
  // Defaults for every run, so options set by an earlier test cannot change this one.
  Options() = GlobalOptions{};
  Station s(c.rate, c.format);
  // The first output entry must be ALSA's default, which reaches the private server's null sink.
  ASSERT_EQ(std::string(s.manager.Outputs()[0].name), "[ALSA] default");
  s.session->RunLoopback();
  ASSERT_TRUE(s.controller.Active()) << s.Messages();
  // The recording is four seconds longer than the framed signal.
  EXPECT_EQ(s.controller.lastRecordingFrames(), s.run.testsLength + FrameSamples(float(c.rate)) + 4 * c.rate);
  // A generous deadline: the whole nine-test signal has to play and then be analysed.
  ASSERT_TRUE(RunUntil([&] { return s.finished; }, 300.0)) << s.Messages();
  // Exactly one hand-over, holding all nine results, with no polarity flags and named after the
  // device.
  ASSERT_EQ(s.handed.size(), 1u) << s.Messages();
  EXPECT_EQ(s.handed[0].count(), 9);
  EXPECT_EQ(s.polarity[0], (PolarityFlags{0, 0}));
  EXPECT_EQ(s.names[0], "[ALSA] default");
  ExpectGoodResults(s.handed[0], c.rate == 44100 ? "loopback 44100 Hz 16 bit" : "loopback 48000 Hz 24 bit");
  EXPECT_FALSE(s.controller.Active());
  if (baseline >= 0) {
    EXPECT_EQ(ServerStreams(), baseline);
  }
}

// Each instance is named by its rate, so "Rates/Loopback.AllNineTestsEndWithResults/44100" and
// ".../48000".
INSTANTIATE_TEST_SUITE_P(Rates, Loopback, ::testing::Values(LoopbackCase{44100, 16}, LoopbackCase{48000, 24}),
                         [](const auto& info) { return std::to_string(info.param.rate); });

// Two stations in one process stand in for two machines: one only plays, the other only records.
TEST(RunFlow, PlaybackOnlyAndRecordingOnlyStartedApart) {
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  const int baseline = ServerStreams();
  Options() = GlobalOptions{};
  Station player(44100, 16);
  Station recorder(44100, 16);
  // The player uses PulseAudio's own entry for the null sink; the recorder ALSA's default (its monitor).
  int sink = -1;
  // The last output entry whose name starts with "[PulseAudio] " is the one used.
  for (int i = 0; i < player.manager.outputCount(); ++i)
    if (std::string(player.manager.Outputs()[size_t(i)].name).rfind("[PulseAudio] ", 0) == 0) sink = i;
  ASSERT_GE(sink, 0);
  player.manager.output.deviceIndex = sink;

  // Both sides must agree on the tests; three keep the run short.
  const std::vector<int32_t> selection{1, 4, 6};
  // Recording-only mode starts first. It records twice the length of the tests, so a player that
  // starts later still fits, as long as it starts before 40 % of the recording.
  recorder.session->testingMode = 2;
  recorder.controller.Start(selection, std::nullopt, 2);
  ASSERT_TRUE(recorder.controller.Active()) << recorder.Messages();
  EXPECT_EQ(recorder.controller.lastRecordingFrames(), 2 * recorder.run.testsLength);
  EXPECT_EQ(recorder.ui.progress[0]->statuses.back(), "Recording...  Feed the test signal now (start before 40%)");
  // The other machine starts playing a moment later.
  RunUntil([] { return false; }, 1.5);
  player.session->testingMode = 1;
  player.controller.Start(selection, std::nullopt, 1);
  ASSERT_TRUE(player.controller.Active()) << player.Messages();
  // The single recorded cancel state is disabled: a playback-only run cannot be cancelled from its
  // progress window.
  EXPECT_EQ(player.ui.progress[0]->cancelStates, std::vector<bool>{false});  // Cancel stays disabled
  ASSERT_TRUE(RunUntil([&] { return !player.controller.Active() && !recorder.controller.Active(); }, 240.0))
      << recorder.Messages() << player.Messages();
  // Only the recording side analyses, so only it hands over a result set, with the three selected
  // tests.
  EXPECT_TRUE(player.handed.empty());
  ASSERT_EQ(recorder.handed.size(), 1u) << recorder.Messages();
  EXPECT_EQ(recorder.handed[0].count(), 3);
  ExpectGoodResults(recorder.handed[0], "playback only + recording only");
  if (baseline >= 0) {
    EXPECT_EQ(ServerStreams(), baseline);
  }
}

TEST(RunFlow, CancelDuringLoopbackLeavesNothing) {
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  const int baseline = ServerStreams();
  Options() = GlobalOptions{};
  Station s(44100, 16);
  s.session->RunLoopback();
  ASSERT_TRUE(s.controller.Active()) << s.Messages();
  // The recording is the signal plus a four-second tail, so taking those four seconds away leaves
  // the signal's own length.
  const double signalSeconds = double(s.controller.lastRecordingFrames()) / 44100.0 - 4.0;
  const auto start = std::chrono::steady_clock::now();
  RunUntil([] { return false; }, 1.5);
  // Cancels about 1.5 s into the run, the same way the progress window's Cancel button does.
  s.controller.progress().RequestCancel();  // the progress window's Cancel
  ASSERT_TRUE(RunUntil([&] { return s.finished; }, 60.0)) << s.Messages();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Finishing within half the signal's length shows that cancelling stopped playback instead of
  // waiting for it to end.
  EXPECT_LT(took, signalSeconds / 2) << "the run was not cut short";
  EXPECT_TRUE(s.handed.empty());
  // A cancelled run leaves no results, shows no message box and closes its progress window.
  for (const auto& r : s.run.results) EXPECT_EQ(r, nullptr);
  EXPECT_FALSE(s.controller.Active());
  EXPECT_TRUE(s.ui.messages.empty()) << s.Messages();
  EXPECT_TRUE(s.ui.progress[0]->closed);
  if (baseline >= 0) {
    EXPECT_EQ(ServerStreams(), baseline);
  }
}

// tsaa-cli run through the same server; Ctrl-C is the Cancel of the run.
TEST(RunFlow, CommandLineRunAndInterrupt) {
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  App();
  const int baseline = ServerStreams();
  const std::string config = check::tempDir("runflow-cli");
  // Both command-line runs share one fresh configuration folder, so no stored setting changes
  // them.
  auto start = [&](QProcess& p, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(check::cliPath()), args);
    return p.waitForStarted();
  };
  {
    QProcess p;
    // A full loopback of two tests with automatic level adjustment. The JSON on stdout must name
    // both tests, and stderr must show the adjustment's first pass.
    ASSERT_TRUE(start(p, {"run", "--mode", "loopback", "--tests", "THD,CT", "--adjust-levels", "--json"}));
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("\"THD\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("\"CT\""));
    // The level adjustment printed its pass and ended on good levels.
    EXPECT_TRUE(err.contains("Levels 1/5: left -1.0 dB, right -1.0 dB")) << err.toStdString();
  }
  {
    QProcess p;
    ASSERT_TRUE(start(p, {"run", "--mode", "loopback"}));
    // Three seconds in, SIGINT interrupts the run, which must exit with code 1, print the cancel
    // message and write nothing to stdout.
    RunUntil([] { return false; }, 3.0);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const std::string err = QString::fromUtf8(p.readAllStandardError()).toStdString();
    EXPECT_NE(err.find("cancelled: no analysis, devices closed"), std::string::npos) << err;
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
  }
  if (baseline >= 0) {
    EXPECT_EQ(ServerStreams(), baseline);
  }
}


// An unwritable recording path must be refused before playback starts: no "Output:" line may
// appear on stderr.
TEST(RunFlow, RecordingPathIsCheckedFirstAndItsLossKeepsTheResults) {
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  App();
  const std::string dir = check::tempDir("runflow-recording");
  auto run = [&](const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(check::cliPath()), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).toStdString(),
                           QString::fromUtf8(p.readAllStandardError()).toStdString());
  };
  {
    // Refused before anything plays.
    const auto [code, out, err] =
        run({"run", "--mode", "loopback", "--tests", "THD", "--save-recording", "/nonexistent/folder/rec.wav"});
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("Cannot write WAV file! (/nonexistent/folder/rec.wav)"), std::string::npos) << err;
    EXPECT_EQ(err.find("Output:"), std::string::npos) << err;
    EXPECT_TRUE(out.empty());
  }
  // A disk that fills during the run: the recording is lost, the results are not.
  const std::string disk = dir + "/small";
  std::filesystem::create_directories(disk);
  // Mounting needs privileges, so the test is skipped without them. A 64 KiB tmpfs fills long
  // before the recording is written.
  if (::mount("tsaa-check", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs here";
  const auto [code, out, err] = run({"run", "--mode", "loopback", "--tests", "THD", "--save-recording",
                                     QString::fromStdString(disk + "/rec.wav"), "--save",
                                     QString::fromStdString(dir + "/slot.sav")});
  ::umount2(disk.c_str(), MNT_DETACH);
  // Exit code 1 because the recording was lost, yet the THD result is still printed and the save
  // file is still written.
  EXPECT_EQ(code, 1) << err;
  EXPECT_NE(out.find("THD"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(dir + "/slot.sav"));
  EXPECT_NE(err.find("the recording could not be saved"), std::string::npos) << err;
}

}  // namespace
}  // namespace tsaa
