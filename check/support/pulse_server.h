// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private PulseAudio server with one null sink ("loop"), for tests that play
// and record through a real sound server on a machine without a sound card.
// It lives in its own temporary folder, so that test processes running side by
// side each have their own. While it runs, PULSE_SERVER points this process's
// clients (and ALSA's "default" device, through the pulse plugin) at it.
//
// ALSA reads its configuration once per process: start the server before the
// first ALSA call, and keep one server for the whole test process.

#include <functional>
#include <string>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace tsaa::check {

class PulseServer {
 public:
  PulseServer();  // starts it; check running()
  ~PulseServer();  // stops it by its process id and removes its folder
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // False only when no pulseaudio program can be found on PATH.
  static bool binaryAvailable();

  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  const std::string& address() const { return address_; }  // "unix:<dir>/native"
  const std::string& folder() const { return dir_; }
  pid_t pid() const { return pid_; }
  static constexpr const char* kSink = "loop";
  static constexpr const char* kMonitor = "loop.monitor";

 private:
  void Stop();
  void StartWatcher();

  std::string dir_;
  std::string address_;
  std::string error_;
  std::string previousServer_;
  bool hadPreviousServer_ = false;
  pid_t pid_ = -1;
  int watcherPipe_ = -1;
  pid_t watcherPid_ = -1;
};

// The test program's one server, started by a GoogleTest environment before
// the first test and stopped after the last. `prepare` runs just before the
// start. Call once, at namespace scope.
::testing::Environment* AddProcessPulseServer(std::function<void()> prepare = {});
// That server; null when no pulseaudio program exists.
PulseServer* ProcessPulseServer();

}  // namespace tsaa::check

// In a test body: skips when the program is missing, fails when it does not start.
#define TSAA_REQUIRE_PULSE_SERVER(server)                                         \
  do {                                                                            \
    if (!::tsaa::check::PulseServer::binaryAvailable())                           \
      GTEST_SKIP() << "pulseaudio is not installed";                              \
    ASSERT_TRUE((server).running()) << "private PulseAudio: " << (server).error(); \
  } while (0)
