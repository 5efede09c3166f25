// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli live on a private JACK server whose only ports are its loopback
// ones: the generator plays into them and the analyzer records what comes
// back, at the server's own rate.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <cmath>

#include "support/check_paths.h"
#include "support/cli_runner.h"
#include "support/core_app.h"
#include "support/jack_server.h"

namespace tsaa {
namespace {

using check::JackServer;

check::CliRun Cli(const QStringList& args, const std::string& jackServer, double seconds = 60) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("JACK_DEFAULT_SERVER", QString::fromStdString(jackServer));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(check::tempDir("jack-live-config")));
  return check::RunCli(args, int(seconds * 1000), env);
}

TEST(JackLive, GeneratorThroughTheServersLoopbackPorts) {
  check::CoreApp();
  JackServer server({.rate = 48000, .capture = 0, .playback = 0, .loopback = 2});
  TSAA_REQUIRE_JACK_SERVER(server);
  const check::CliRun devices = Cli({"devices"}, server.name());
  ASSERT_EQ(devices.exitCode, 0) << devices.err;
  const int out = check::ListedDeviceIndex(devices.out, "Outputs", "[JACK] " + server.name());
  const int in = check::ListedDeviceIndex(devices.out, "Inputs", "[JACK] " + server.name());
  ASSERT_GE(out, 0) << devices.out;
  ASSERT_GE(in, 0) << devices.out;
  // The rate asked for is not the server's: the server's wins.
  const check::CliRun run = Cli({"live", "--out", QString::number(out), "--in", QString::number(in), "--rate", "44100", "--format", "33",
                                 "--generate", "sine,1000,-6", "--fft", "16384", "--seconds", "3", "--json"},
                                server.name());
  ASSERT_EQ(run.exitCode, 0) << run.err << server.Log();
  const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
  EXPECT_EQ(root["rate"].toInt(), 48000);
  EXPECT_GE(root["frames"].toInt(), 5) << run.out;
  EXPECT_EQ(root["overruns"].toInt(), 0) << run.out;
  const QJsonArray channels = root["channels"].toArray();
  ASSERT_EQ(channels.size(), 2) << run.out;
  for (int c = 0; c < 2; ++c) {
    const QJsonObject ch = channels[c].toObject();
    EXPECT_NEAR(ch["levelDbfs"].toDouble(), -6.0, 0.01) << run.out;
    EXPECT_NEAR(ch["frequencyHz"].toDouble(), 1000.0, 0.01) << run.out;
    // Float samples end to end: only the generator's 32-bit dither and the window's leakage remain.
    EXPECT_LT(ch["thdPercent"].toDouble(), 1e-4) << run.out;
    EXPECT_LT(ch["thdNPercent"].toDouble(), 1e-3) << run.out;
  }
}

}  // namespace
}  // namespace tsaa
