// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli run against sound servers that die or freeze mid-run: each run ends
// on its own, fails with the driver's text (exit 1), prints no results and
// saves nothing. Every case has a private server of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/check_paths.h"
#include "support/core_app.h"
#include "support/jack_server.h"
#include "support/pulse_server.h"

namespace tsaa {
namespace {

using Clock = std::chrono::steady_clock;

enum class Server { Pulse, Jack };
enum class Action {
  Kill,               // SIGKILL to the server
  Terminate,          // SIGTERM: a JACK server killed this way leaves the
                      // machine's server registry as it was (SIGKILL would
                      // hold one of its few slots for ever)
  Freeze,             // SIGSTOP to the server; the watchdog ends the run
  FreezeThenCtrlC,    // SIGSTOP, then one SIGINT to tsaa-cli a second later
};

struct LossCase {
  const char* name;
  Server server;
  Action action;
  double at;             // seconds after the run printed its devices
  const char* expected;  // in stderr
};

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void Pause(double seconds) {
  const auto t0 = Clock::now();
  while (Since(t0) < seconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ServerLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(ServerLoss, RunFailsWithTheDriversTextAndSavesNothing) {
  const LossCase c = GetParam();
  check::CoreApp();
  std::unique_ptr<check::PulseServer> pulse;
  std::unique_ptr<check::JackServer> jack;
  pid_t serverPid = -1;
  QStringList args{"run", "--mode", "loopback", "--tests", "THD", "--json"};
  if (c.server == Server::Pulse) {
    if (!check::PulseServer::binaryAvailable()) GTEST_SKIP() << "pulseaudio is not installed";
    pulse = std::make_unique<check::PulseServer>();
    TSAA_REQUIRE_PULSE_SERVER(*pulse);
    serverPid = pulse->pid();
  } else {
    jack = std::make_unique<check::JackServer>(check::JackServerOptions{.capture = 0, .playback = 0, .loopback = 2});
    TSAA_REQUIRE_JACK_SERVER(*jack);
    serverPid = jack->pid();
    args << "--out" << "[JACK]" << "--in" << "[JACK]" << "--rate" << "48000";
  }
  const std::string folder = check::tempDir(std::string("server-loss-") + c.name);
  const std::string saved = folder + "/results.sav";
  args << "--save" << QString::fromStdString(saved);

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(folder + "/config"));
  if (jack) env.insert("JACK_DEFAULT_SERVER", QString::fromStdString(jack->name()));
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(check::cliPath()), args);
  ASSERT_TRUE(p.waitForStarted());
  // The run has its devices once it names them.
  std::string err;
  const auto begun = Clock::now();
  while (err.find("Input:") == std::string::npos && p.state() == QProcess::Running && Since(begun) < 30) {
    p.waitForReadyRead(100);
    err += p.readAllStandardError().toStdString();
  }
  ASSERT_NE(err.find("Input:"), std::string::npos) << err;
  Pause(c.at);
  ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the server was touched: " << err;

  const auto struck = Clock::now();
  ::kill(serverPid, c.action == Action::Kill ? SIGKILL : c.action == Action::Terminate ? SIGTERM : SIGSTOP);
  double interruptedAt = -1;
  if (c.action == Action::FreezeThenCtrlC) {
    Pause(1.0);
    ASSERT_EQ(p.state(), QProcess::Running);
    interruptedAt = Since(struck);
    ::kill(pid_t(p.processId()), SIGINT);
  }
  // Generous upper bound: the run must end at all, on its own.
  const bool ended = p.waitForFinished(60000);
  const double took = Since(struck);
  if (c.action == Action::Freeze || c.action == Action::FreezeThenCtrlC) ::kill(serverPid, SIGCONT);
  if (!ended) {
    p.kill();
    p.waitForFinished();
  }
  ASSERT_TRUE(ended) << c.name << ": the run did not end";
  err += p.readAllStandardError().toStdString();
  const std::string out = p.readAllStandardOutput().toStdString();
  std::printf("[ measured ] %s: ended %.2f s after the server was struck%s\n%s", c.name, took,
              interruptedAt >= 0 ? (", " + std::to_string(took - interruptedAt) + " s after Ctrl-C").c_str() : "",
              err.c_str());

  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1) << err;
  EXPECT_NE(err.find(c.expected), std::string::npos) << err;
  EXPECT_EQ(err.find("Excellent"), std::string::npos) << err;
  EXPECT_TRUE(out.empty()) << out;
  EXPECT_FALSE(std::filesystem::exists(saved));
  if (interruptedAt >= 0) EXPECT_LT(took - interruptedAt, 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerLoss,
    ::testing::Values(LossCase{"PulseKilled", Server::Pulse, Action::Kill, 2.0, "DRIVER REPORTED:"},
                      LossCase{"PulseFrozen", Server::Pulse, Action::Freeze, 2.0, "delivered no data"},
                      LossCase{"PulseFrozenCtrlC", Server::Pulse, Action::FreezeThenCtrlC, 2.0, "cancelled"},
                      LossCase{"JackKilled", Server::Jack, Action::Terminate, 2.0, "has stopped"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsaa
