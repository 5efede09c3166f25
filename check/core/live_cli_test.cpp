// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli live through a private PulseAudio null sink: a tone with a known
// second harmonic played by another client reads its distortion in the
// summary; the program's own generator reads back at its level and frequency.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <cmath>

#include "app/audio/device_events.h"
#include "app/audio/device_manager.h"
#include "app/audio/pulse_device.h"
#include "signal/waveform.h"
#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/core_app.h"
#include "support/pulse_server.h"

namespace tsaa {
namespace {

const auto* const g_env = check::AddProcessPulseServer();

check::CliRun Cli(const QStringList& args, double seconds = 60) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Settings of its own, so that no stored option changes the run.
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(check::tempDir("live-cli-config")));
  return check::RunCli(args, int(seconds * 1000), env);
}

QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

// 1 kHz at -6 dBFS with a second harmonic of 1 % of its amplitude, played on
// the null sink by the program's PulseAudio device while the live analyzer
// records the sink's monitor through PulseAudio's entry for it. The summary reads the THD the
// signal was built with, 1 % of the whole RMS: 0.99995 %. The sink stores
// 16-bit samples: their noise (-96 dBFS) and the quantiser's own harmonics
// (near -100 dBFS) move a -46 dBFS harmonic by a few thousandths of a percent,
// so 0.01 % is the tolerance a wrong reading (a lost harmonic, a bin's
// leakage, the wrong reference) would break.
TEST(LiveCli, PlayedSecondHarmonicReadsOnePercent) {
  check::CoreApp();
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  const int rate = 44100;
  DeviceEvents events;
  CPulseDevice player(&events);
  int sink = -1;
  for (int i = 0; i < player.GetOutputCount(); ++i)
    if (player.SinkName(i) == check::PulseServer::kSink) sink = i;
  ASSERT_GE(sink, 0);
  StreamFormat format{rate, 33, 2, 0, 0};
  WaveFormatEx plain;
  WaveFormatExtensible extensible;
  BuildWaveFormats(format, plain, extensible);
  ASSERT_TRUE(player.OpenOutput(plain, extensible, 1, sink)) << player.LastError();
  Waveform tone(rate * 12, float(rate));
  tone.SelectTarget(2);
  tone.AddTone(0, tone.count(), 1000.0f, -6.0f);
  tone.AddTone(0, tone.count(), 2000.0f, -46.0f);
  ASSERT_TRUE(player.Play(tone, format)) << player.LastError();

  // The sink's monitor through PulseAudio's own input entry.
  AudioDeviceManager manager(&events);
  manager.BuildDeviceLists(rate);
  int monitor = -1;
  for (int i = 0; i < manager.inputCount(); ++i) {
    const DeviceInfo& entry = manager.Inputs()[size_t(i)];
    if (auto* pulse = dynamic_cast<CPulseDevice*>(entry.device);
        pulse && pulse->SourceName(entry.deviceId) == std::string(check::PulseServer::kMonitor))
      monitor = i;
  }
  ASSERT_GE(monitor, 0);
  const check::CliRun run = Cli({"live", "--in", QString::number(monitor), "--rate", QString::number(rate), "--fft",
                                 "65536", "--seconds", "5", "--json"});
  player.StopPlayback();
  player.CloseOutput();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QJsonObject root = Json(run.out);
  EXPECT_EQ(root["rate"].toInt(), rate);
  EXPECT_EQ(root["fft"].toInt(), 65536);
  EXPECT_GE(root["frames"].toInt(), 3) << run.out;
  EXPECT_EQ(root["overruns"].toInt(), 0);
  const QJsonArray channels = root["channels"].toArray();
  ASSERT_EQ(channels.size(), 2) << run.out;
  const double truth = 0.005 / std::hypot(0.5, 0.005) * 100.0;  // amplitudes of -6 and -46 dBFS
  for (int c = 0; c < 2; ++c) {
    const QJsonObject ch = channels[c].toObject();
    EXPECT_NEAR(ch["thdPercent"].toDouble(), truth, 0.01) << run.out;
    EXPECT_NEAR(ch["thdNPercent"].toDouble(), truth, 0.01) << run.out;
    EXPECT_NEAR(ch["frequencyHz"].toDouble(), 1000.0, 0.01) << run.out;
    EXPECT_NEAR(ch["rmsDbfs"].toDouble(), 20.0 * std::log10(std::hypot(0.5012, 0.005012) / std::sqrt(2.0)), 0.02);
    EXPECT_NEAR(ch["sinadDb"].toDouble(), -20.0 * std::log10(truth / 100.0), 0.1) << run.out;
  }
}

// The program's own generator on the sink's PulseAudio entry, read back
// through the monitor: the level and frequency it was set to, and no
// distortion beyond the 16-bit sink's.
TEST(LiveCli, GeneratorReadsBackAtItsLevelAndFrequency) {
  check::CoreApp();
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  const check::CliRun devices = Cli({"devices"});
  ASSERT_EQ(devices.exitCode, 0) << devices.err;
  const int out = check::ListedDeviceIndex(devices.out, "Outputs", "[PulseAudio] ");
  ASSERT_GE(out, 0) << devices.out;
  const check::CliRun run = Cli({"live", "--out", QString::number(out), "--in", "0", "--rate", "44100",
                                 "--generate", "sine,997,-10", "--fft", "32768", "--seconds", "4", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QJsonArray channels = Json(run.out)["channels"].toArray();
  ASSERT_EQ(channels.size(), 2) << run.out;
  for (int c = 0; c < 2; ++c) {
    const QJsonObject ch = channels[c].toObject();
    EXPECT_NEAR(ch["levelDbfs"].toDouble(), -10.0, 0.01) << run.out;
    EXPECT_NEAR(ch["frequencyHz"].toDouble(), 997.0, 0.01) << run.out;
    EXPECT_LT(ch["thdPercent"].toDouble(), 0.001) << run.out;
    EXPECT_FALSE(ch["clipped"].toBool());
  }
}

TEST(LiveCli, BadCommandLinesAreRefusedInOneLine) {
  struct Refused {
    QStringList args;
    const char* says;
  };
  const Refused refused[] = {
      {{"live", "--fft", "1000"}, "--fft takes a power of two from 4096 to 262144"},
      {{"live", "--generate", "triangle,1000"}, "--generate takes sine,FREQ,DBFS"},
      {{"live", "--generate", "sine,abc,-6"}, "bad frequency 'abc'"},
      {{"live", "--seconds", "0"}, "--seconds needs a time above 0"},
      {{"live", "--generate", "sine,5,-6", "--rate", "48000"}, "The frequency must lie between 10 Hz and 21600 Hz"},
      {{"live", "--generate", "sine,1000,3"}, "The level must lie between -200 and 0 dBFS."},
  };
  for (const Refused& r : refused) {
    const check::CliRun run = Cli(r.args);
    EXPECT_EQ(run.exitCode, 2) << r.says << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
}

// The live document in docs/json.md is the program's: the same keys.
TEST(LiveCli, DocumentedJsonMatchesTheProgram) {
  check::CoreApp();
  ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
  const std::string doc = check::readFile(check::sourceDir() + "/docs/json.md");
  const size_t section = doc.find("## `tsaa-cli live --json`");
  ASSERT_NE(section, std::string::npos);
  const size_t start = doc.find("```json\n", section);
  ASSERT_NE(start, std::string::npos);
  const size_t end = doc.find("\n```", start + 8);
  const QJsonObject example = Json(doc.substr(start + 8, end - start - 8));
  const check::CliRun run = Cli({"live", "--in", "0", "--fft", "4096", "--seconds", "2", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QJsonObject actual = Json(run.out);
  EXPECT_EQ(example.keys(), actual.keys());
  ASSERT_EQ(example["channels"].toArray().size(), 2);
  EXPECT_EQ(example["channels"].toArray()[0].toObject().keys(), actual["channels"].toArray()[0].toObject().keys());
  for (const QString& key : actual.keys() + actual["channels"].toArray()[0].toObject().keys())
    EXPECT_NE(doc.find("| `" + key.toStdString() + "` |", section), std::string::npos) << key.toStdString();
}

}  // namespace
}  // namespace tsaa
