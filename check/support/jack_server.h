// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private JACK server on the dummy backend (no sound card needed), started
// for one test process under a name no other running test uses and stopped by its process id.
// While it runs, JACK_DEFAULT_SERVER names it, so that the program's JACK kind
// finds it. A small helper client of its own lists ports and connections,
// connects ports, and counts the clients that register.
//
// The server dies with the test process even when that process is killed.

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;

namespace tsaa::check {

struct JackServerOptions {
  int rate = 48000;
  int period = 1024;
  int capture = 2;   // physical capture ports of the dummy backend
  int playback = 2;  // physical playback ports
  int loopback = 0;  // ports of the server's loopback backend (playback comes back as capture)
};

class JackServer {
 public:
  explicit JackServer(JackServerOptions options = {});
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // False only when no jackd program can be found on PATH.
  static bool binaryAvailable();

  bool running() const { return pid_ > 0 && helper_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  const JackServerOptions& options() const { return options_; }
  pid_t pid() const { return pid_; }
  // The end of the server's own output, for failure messages.
  std::string Log() const;

  // Full names of the ports matching a regular expression ("" for all).
  std::vector<std::string> Ports(const std::string& pattern) const;
  // Full names of the ports `port` is connected to.
  std::vector<std::string> Connections(const std::string& port) const;
  bool Connect(const std::string& source, const std::string& destination) const;
  // Freewheeling: the server runs its cycles back to back instead of at the
  // pace of the rate; what the clients see is the same.
  bool Freewheel(bool on) const;
  // How many times a client of exactly this name has registered since the server started.
  int Registrations(const std::string& client) const;

  // Stops the server now (the destructor does nothing more then).
  void Stop();

 private:
  static void OnClientRegistration(const char* name, int registered, void* self);

  JackServerOptions options_;
  std::string name_;
  std::string dir_;
  std::string error_;
  std::string previousServer_;
  bool hadPreviousServer_ = false;
  pid_t pid_ = -1;
  int nameLock_ = -1;  // held while the server runs under name_
  jack_client_t* helper_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::string> registered_;
};

}  // namespace tsaa::check

// In a test body: skips when the program is missing, fails when it does not start.
#define TSAA_REQUIRE_JACK_SERVER(server)                                       \
  do {                                                                         \
    if (!::tsaa::check::JackServer::binaryAvailable())                         \
      GTEST_SKIP() << "jackd is not installed";                                \
    ASSERT_TRUE((server).running()) << "private JACK server: " << (server).error(); \
  } while (0)
