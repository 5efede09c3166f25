// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private PipeWire session as a desktop runs it: a session bus of its own,
// pipewire, wireplumber and pipewire-pulse, all under a temporary runtime
// folder, with one null sink ("loop", described "Loop") whose monitor is the
// way back. Nothing of it is seen by other processes: clients reach it only
// through Environment(). Every process is a child of the test process, stopped
// by its id, and dies with the test process when that is killed.

#include <sys/types.h>

#include <string>
#include <vector>

#include <QProcessEnvironment>

namespace tsaa::check {

class PipeWireServer {
 public:
  PipeWireServer();  // starts everything; check running()
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  // False when one of dbus-daemon, pipewire, wireplumber, pipewire-pulse is missing.
  static bool binariesAvailable();

  bool running() const { return running_; }
  const std::string& error() const { return error_; }
  const std::string& folder() const { return dir_; }
  std::string pulseAddress() const { return "unix:" + dir_ + "/run/pulse/native"; }
  // The system environment pointed at this session (runtime folder, bus,
  // PulseAudio server, settings folder of its own); JACK_DEFAULT_SERVER unset.
  QProcessEnvironment Environment() const;
  // Runs a program in that environment; its standard output, "" on failure.
  std::string Query(const QStringList& command) const;
  // The end of the servers' logs, for failure messages.
  std::string Log() const;

  static constexpr const char* kSink = "loop";
  static constexpr const char* kSinkDescription = "Loop";
  static constexpr int kRate = 48000;

 private:
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& log);
  void Stop();

  std::string dir_;
  std::string error_;
  bool running_ = false;
  std::vector<pid_t> pids_;  // in start order; stopped in reverse
};

}  // namespace tsaa::check

// In a test body: skips when a program is missing, fails when the session does not start.
#define TSAA_REQUIRE_PIPEWIRE(server)                                                    \
  do {                                                                                   \
    if (!::tsaa::check::PipeWireServer::binariesAvailable())                             \
      GTEST_SKIP() << "pipewire, wireplumber, pipewire-pulse or dbus-daemon is missing"; \
    ASSERT_TRUE((server).running()) << "private PipeWire: " << (server).error();         \
  } while (0)
