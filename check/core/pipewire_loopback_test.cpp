// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements through a private PipeWire session as a desktop runs it: by
// device name through its PulseAudio protocol (a sink and its monitor), and
// the same loopback through a private PulseAudio null sink for comparison.
// Both are digital wires: the figures are those of a perfect path. A server
// that loses blocks on a busy machine (PipeWire drops whole periods then) is
// caught by counting the recording's silent frames against the signal's.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/base/audio_file_reader.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/pipewire_server.h"
#include "support/process_tools.h"
#include "support/pulse_server.h"

namespace tsaa {
namespace {

using check::CliRun;
using check::PipeWireServer;

// The figures of one loopback run, read from its JSON document.
struct Figures {
  double frMin = NAN, frMax = NAN;
  double thd[2] = {NAN, NAN};
  double thdN[2] = {NAN, NAN};
  QJsonArray warnings;
  std::string recordingDevice;
};

Figures Read(const CliRun& run) {
  Figures f;
  const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
  const QJsonObject fr = doc["results"]["FR"]["figures"].toObject();
  const QJsonObject thd = doc["results"]["THD"]["figures"].toObject();
  f.frMin = fr["minBand"].toDouble(NAN);
  f.frMax = fr["maxBand"].toDouble(NAN);
  for (int c = 0; c < 2; ++c) {
    f.thd[c] = thd["thd"][c].toDouble(NAN);
    f.thdN[c] = thd["thdN"][c].toDouble(NAN);
  }
  f.warnings = doc["warnings"].toArray();
  f.recordingDevice = doc["input"]["recording"]["device"].toString().toStdString();
  return f;
}

// Each server at its own rate, so that neither resamples, and at 16 bits,
// which the PulseAudio null sink keeps as they are.
QStringList LoopbackArgs(const QString& out, const QString& in, int rate) {
  return {"run",      "--mode", "loopback", "--out",  out,     "--in", in, "--rate", QString::number(rate),
          "--format", "16",     "--tests",  "FR,THD", "--json"};
}

// Frames that are exactly zero in both channels between the first and the
// last sound: the signal's own pauses, and whatever a server left out.
int64_t SilentFrames(const std::string& path) {
  WavReader reader;
  const Waveform w = reader.Read(path);
  int first = -1, last = -1;
  for (int i = 0; i < w.count(); ++i)
    if (w.left()[i] != 0.0f || w.right()[i] != 0.0f) {
      if (first < 0) first = i;
      last = i;
    }
  int64_t silent = 0;
  for (int i = std::max(first, 0); i <= last; ++i) silent += w.left()[i] == 0.0f && w.right()[i] == 0.0f;
  return silent;
}

// One session for the whole program: starting it takes a second or two.
PipeWireServer* g_session = nullptr;
PipeWireServer& Session() {
  if (!g_session) g_session = new PipeWireServer;
  return *g_session;
}

class PipeWire : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete g_session;
    g_session = nullptr;
  }
  void SetUp() override {
    if (!PipeWireServer::binariesAvailable())
      GTEST_SKIP() << "pipewire, wireplumber, pipewire-pulse or dbus-daemon is missing";
    TSAA_REQUIRE_PIPEWIRE(Session());
    config_ = check::tempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/Tsaa.conf";
  }
  // tsaa-cli in the given environment, with settings of its own.
  CliRun Cli(QStringList args, QProcessEnvironment env) const {
    return check::RunCli(args << "--config" << QString::fromStdString(config_), 120000, env);
  }
  // tsaa-cli as a JACK program of the session: started by pw-jack.
  CliRun JackCli(QStringList args) const {
    return check::RunProgram(
        "pw-jack",
        QStringList{QString::fromStdString(check::cliPath())} << args << "--config" << QString::fromStdString(config_),
        120000, Session().Environment());
  }
  // A loopback that keeps every block: up to three runs, since a busy
  // machine may make the server drop some. Counted against the signal's own
  // pauses, so that a run with a gap is never mistaken for a clean one.
  Figures CleanLoopback(const QStringList& args, bool jack) {
    const std::string dir = check::tempDir("pipewire-loopback");
    const std::string signal = dir + "/signal.wav", recording = dir + "/recording.wav";
    const CliRun generated = Cli(
        {"generate", "-o", QString::fromStdString(signal), "--tests", "FR,THD", "--rate", "48000", "--format", "16"},
        QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
    const int64_t pauses = SilentFrames(signal);
    std::string losses;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const QStringList full = QStringList(args) << "--save-recording" << QString::fromStdString(recording);
      const CliRun run = jack ? JackCli(full) : Cli(full, Session().Environment());
      EXPECT_EQ(run.exitCode, 0) << run.err << Session().Log();
      if (run.exitCode != 0) return {};
      const int64_t lost = SilentFrames(recording) - pauses;
      if (lost < 256) return Read(run);
      losses += "run " + std::to_string(attempt) + ": " + std::to_string(lost) + " frames of silence added; ";
      std::printf("[ dropouts ] %s\n", losses.c_str());
    }
    ADD_FAILURE() << "every run lost blocks: " << losses;
    return {};
  }
  std::string config_;
};

// A digital wire at 16 bits: flat, and distortion and noise those of the
// last bit with its dither (about -91 dB, 0.0028 %). A lost block, a doubled one or a level change
// breaks these.
void ExpectDigitalWire(const Figures& f, const char* path) {
  EXPECT_NEAR(f.frMin, 0.0, 0.02) << path;
  EXPECT_NEAR(f.frMax, 0.0, 0.02) << path;
  for (int c = 0; c < 2; ++c) {
    EXPECT_LT(f.thd[c], 0.002) << path;
    EXPECT_LT(f.thdN[c], 0.004) << path;
  }
  std::printf("[ measured ] %s: FR %+.4f/%+.4f dB, THD %.5f/%.5f %%, THD+N %.6f/%.6f %%\n", path, f.frMin, f.frMax,
              f.thd[0], f.thd[1], f.thdN[0], f.thdN[1]);
}

TEST_F(PipeWire, LoopbackByNameThroughThePulseAudioProtocolIsADigitalWire) {
  const Figures pipewire = CleanLoopback(LoopbackArgs("Loop", "Monitor of Loop", PipeWireServer::kRate), false);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(pipewire.recordingDevice, "[PulseAudio] Monitor of Loop");
  ExpectDigitalWire(pipewire, "PipeWire, PulseAudio protocol");
  // The session runs at 48 kHz: nothing is resampled, nothing to warn of.
  EXPECT_TRUE(pipewire.warnings.isEmpty());

  // The same run through a private PulseAudio null sink, by its names there;
  // that server runs its sink at 44.1 kHz.
  if (!check::PulseServer::binaryAvailable()) GTEST_SKIP() << "pulseaudio is not installed";
  check::PulseServer pulse;
  TSAA_REQUIRE_PULSE_SERVER(pulse);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PULSE_SERVER", QString::fromStdString(pulse.address()));
  const CliRun reference = Cli(LoopbackArgs("Null Output", "Monitor of Null Output", 44100), env);
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  const Figures pa = Read(reference);
  ExpectDigitalWire(pa, "PulseAudio null sink");
  EXPECT_TRUE(pa.warnings.isEmpty()) << reference.out;
  EXPECT_NEAR(pipewire.frMin, pa.frMin, 0.02);
  EXPECT_NEAR(pipewire.frMax, pa.frMax, 0.02);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(pipewire.thd[c], pa.thd[c], 0.0005);
    EXPECT_NEAR(pipewire.thdN[c], pa.thdN[c], 0.0005);
  }
}

// JACK on PipeWire: the null sink's monitor is no physical port, so the
// capture side must be chosen by name; without it the run is refused at once.
TEST_F(PipeWire, JackOnPipeWireByPortNamesIsADigitalWire) {
  if (check::FindOnPath("pw-jack").empty()) GTEST_SKIP() << "pw-jack is missing";
  const QStringList jack{"--out", "[JACK]", "--in", "[JACK]"};
  const CliRun refused = JackCli(QStringList{"run", "--mode", "loopback", "--rate", "48000", "--tests", "THD"} << jack);
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_NE(refused.err.find("no capture ports are connected"), std::string::npos) << refused.err;

  QStringList args = LoopbackArgs("[JACK]", "[JACK]", PipeWireServer::kRate);
  args << "--jack-out" << QString("%1:playback_FL,%1:playback_FR").arg(PipeWireServer::kSinkDescription) << "--jack-in"
       << QString("%1:monitor_FL,%1:monitor_FR").arg(PipeWireServer::kSinkDescription);
  const Figures f = CleanLoopback(args, true);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(f.recordingDevice, "[JACK] default");
  ExpectDigitalWire(f, "JACK on PipeWire");
}

// A rate the session does not run at is converted by it: said before the run
// and in the results, and marked in the modes table.
TEST_F(PipeWire, AnotherRateIsWarnedOfAndMarkedInModes) {
  const CliRun run = Cli({"run", "--mode", "loopback", "--out", "Loop", "--in", "Monitor of Loop", "--rate", "96000",
                          "--tests", "THD", "--json"},
                         Session().Environment());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QJsonArray warnings = Read(run).warnings;
  ASSERT_EQ(warnings.size(), 2) << run.out;
  const std::string expected[2] = {"\"[PulseAudio] Loop\"", "\"[PulseAudio] Monitor of Loop\""};
  for (int i = 0; i < 2; ++i) {
    const std::string w = warnings[i].toString().toStdString();
    EXPECT_NE(w.find(expected[i] + " at 48000 Hz, not at the 96000 Hz"), std::string::npos) << w;
    EXPECT_NE(run.err.find("warning: " + w), std::string::npos) << run.err;
  }

  const CliRun modes = Cli({"modes", "--out", "Loop", "--in", "Monitor of Loop"}, Session().Environment());
  ASSERT_EQ(modes.exitCode, 0) << modes.err;
  // Columns: 44.1, 48, 96 and 192 kHz; only 48 kHz is the session's own.
  const size_t row = modes.out.find("\n16 bits");
  ASSERT_NE(row, std::string::npos) << modes.out;
  QStringList cells = QString::fromStdString(modes.out.substr(row + 8, modes.out.find('\n', row + 1) - row - 8))
                          .split(' ', Qt::SkipEmptyParts);
  EXPECT_EQ(cells, (QStringList{"D~", "D", "D~", "D~"})) << modes.out;
}

}  // namespace
}  // namespace tsaa
