// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/jack_server.h"
#include "support/process_tools.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tsaa::check {

namespace {

namespace fs = std::filesystem;

void Quiet(const char*) {}

// Copies libjack's null-terminated list and releases it with jack_free; a null list gives an empty
// vector and frees nothing.
std::vector<std::string> Names(const char** list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const char** p = list; *p; ++p) out.emplace_back(*p);
  jack_free(list);
  return out;
}

// JACK's machine-wide registry has 8 server slots and frees the slot of a dead
// server only when a server of the same name registers again. Names from a
// small fixed set, each held by a lock file while in use, let a server that had
// to be killed leave no slot behind for good.
constexpr int kServerNames = 6;

// The first name whose lock is free; its lock's descriptor in `fd`.
std::string TakeServerName(int& fd) {
  // Names 0 to 5 are tried in order; a lock file that cannot be opened is passed over like a taken
  // one.
  for (int k = 0; k < kServerNames; ++k) {
    const std::string lock = (fs::temp_directory_path() / ("tsaa-check-jack-" + std::to_string(k) + ".lock")).string();
    // O_CLOEXEC keeps the lock out of jackd after execv, so once jackd runs only this process
    // holds it.
    const int f = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (f < 0) continue;
    // LOCK_NB fails at once when another test process holds the lock. The lock lasts while the
    // descriptor is open, and the destructor closes it.
    if (::flock(f, LOCK_EX | LOCK_NB) == 0) {
      fd = f;
      return "tsaa-check-" + std::to_string(k);
    }
    ::close(f);
  }
  return {};
}

}  // namespace

bool JackServer::binaryAvailable() { return !FindOnPath("jackd").empty(); }

JackServer::JackServer(JackServerOptions options) : options_(options) {
  const std::string program = FindOnPath("jackd");
  if (program.empty()) {
    error_ = "jackd not found on PATH";
    return;
  }
  // Silences libjack's messages for the whole process, including those from the failed connection
  // attempts of the wait loop below.
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  name_ = TakeServerName(nameLock_);
  if (name_.empty()) {
    error_ = "all " + std::to_string(kServerNames) + " test server names are in use";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "tsaa-jack-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    error_ = "cannot create a temporary folder";
    return;
  }
  dir_ = buf.data();
  const std::string log = dir_ + "/jackd.log";

  // -t 5000 is the client timeout in milliseconds; --no-realtime lets jackd run without real-time
  // privileges.
  std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-t", "5000"};
  if (options_.loopback > 0) args.insert(args.end(), {"-L", std::to_string(options_.loopback)});
  args.insert(args.end(), {"-d", "dummy", "-r", std::to_string(options_.rate), "-p", std::to_string(options_.period),
                           "-C", std::to_string(options_.capture), "-P", std::to_string(options_.playback)});
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change before execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    error_ = "fork failed";
    return;
  }
  if (child == 0) {
    // Ends with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the test process died before prctl took effect, no death signal would ever come; a
    // changed parent id catches that case.
    if (::getppid() != parent) ::_exit(126);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = child;

  // Up once a client can connect.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // If jackd has already exited, the wait ends at once with its status and the end of its log.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "jackd exited (status " + std::to_string(status) + "): " + Tail(log);
      return;
    }
    jack_status_t st{};
    // JackNoStartServer keeps libjack from launching a server of its own; JackServerName aims at
    // the private name. Retried every 50 ms for up to 15 s.
    helper_ = jack_client_open("tsaa-check", jack_options_t(JackNoStartServer | JackServerName), &st, name_.c_str());
    if (helper_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!helper_) {
    error_ = "jackd did not answer: " + Tail(log);
    Stop();
    return;
  }
  // The callback is set before jack_activate. It runs on a JACK thread, hence the mutex around
  // registered_.
  jack_set_client_registration_callback(helper_, &JackServer::OnClientRegistration, this);
  jack_activate(helper_);
  // The old value is kept so that Stop can put it back.
  if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
    hadPreviousServer_ = true;
    previousServer_ = old;
  }
  ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
}

JackServer::~JackServer() {
  Stop();
  // Closed only after Stop has ended jackd, so no other test can take this name while the server
  // still runs.
  if (nameLock_ >= 0) ::close(nameLock_);
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

void JackServer::OnClientRegistration(const char* name, int registered, void* self) {
  auto* server = static_cast<JackServer*>(self);
  if (!registered || !name) return;
  std::lock_guard<std::mutex> hold(server->lock_);
  server->registered_.emplace_back(name);
}

std::vector<std::string> JackServer::Ports(const std::string& pattern) const {
  if (!helper_) return {};
  // An empty pattern becomes a null expression, which jack_get_ports matches against every port.
  return Names(jack_get_ports(helper_, pattern.empty() ? nullptr : pattern.c_str(), nullptr, 0));
}

std::vector<std::string> JackServer::Connections(const std::string& port) const {
  if (!helper_) return {};
  jack_port_t* p = jack_port_by_name(helper_, port.c_str());
  if (!p) return {};
  return Names(jack_port_get_all_connections(helper_, p));
}

bool JackServer::Connect(const std::string& source, const std::string& destination) const {
  return helper_ && jack_connect(helper_, source.c_str(), destination.c_str()) == 0;
}

std::string JackServer::Log() const { return dir_.empty() ? std::string() : Tail(dir_ + "/jackd.log"); }

bool JackServer::Freewheel(bool on) const { return helper_ && jack_set_freewheel(helper_, on ? 1 : 0) == 0; }

int JackServer::Registrations(const std::string& client) const {
  std::lock_guard<std::mutex> hold(lock_);
  int n = 0;
  for (const std::string& r : registered_) n += r == client ? 1 : 0;
  return n;
}

void JackServer::Stop() {
  // The helper client is closed before the server is signalled, while jackd can still answer it.
  if (helper_) {
    jack_deactivate(helper_);
    jack_client_close(helper_);
    helper_ = nullptr;
  }
  // Returns here when the server is already stopped or was never forked, so a second Stop, such as
  // the destructor's, does nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool reaped = false;
  // SIGTERM gets 5 s, polled every 20 ms. After that come SIGKILL and a blocking wait, so no
  // zombie is left.
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      reaped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!reaped) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  if (hadPreviousServer_)
    ::setenv("JACK_DEFAULT_SERVER", previousServer_.c_str(), 1);
  else
    ::unsetenv("JACK_DEFAULT_SERVER");
  hadPreviousServer_ = false;
}

}  // namespace tsaa::check
