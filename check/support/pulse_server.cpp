// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pulse_server.h"
#include "support/process_tools.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <cerrno>
#include <ctime>

namespace tsaa::check {

namespace {

namespace fs = std::filesystem;

bool SocketAnswers(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

// A daemonized server is not our child; it counts as gone once it has exited,
// even while its parent has not reaped it yet.
bool Alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

}  // namespace

bool PulseServer::binaryAvailable() { return !FindOnPath("pulseaudio").empty(); }

PulseServer::PulseServer() {
  const std::string program = FindOnPath("pulseaudio");
  if (program.empty()) {
    error_ = "pulseaudio not found on PATH";
    return;
  }
  // A short folder name: the socket path must fit a sockaddr_un.
  std::string pattern = (fs::temp_directory_path() / "tsaa-pa-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    error_ = "cannot create a temporary folder";
    return;
  }
  dir_ = buf.data();
  const std::string socket = dir_ + "/native";
  const std::string script = dir_ + "/server.pa";
  const std::string log = dir_ + "/server.log";
  {
    std::ofstream out(script);
    out << "load-module module-null-sink sink_name=" << kSink << "\n"
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
        << "set-default-sink " << kSink << "\n"
        << "set-default-source " << kMonitor << "\n"
        // Without any client an idle null sink renders in two-second blocks,
        // and the first stream after idling waits for the current block to
        // end: up to 2 s of a recording would be lost. A silent source looped
        // into the sink at low latency keeps it rendering in small blocks.
        << "load-module module-null-source source_name=quiet max_latency_msec=20\n"
        << "load-module module-loopback source=quiet sink=" << kSink
        << " latency_msec=20 source_dont_move=true sink_dont_move=true\n";
  }

  // Everything the server keeps (runtime folder, pid file, cookie, state)
  // stays in the private folder; no D-Bus, no X11, no user session needed.
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    error_ = "fork failed";
    return;
  }
  if (child == 0) {
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", (dir_ + "/runtime").c_str(), 1);
    ::setenv("PULSE_STATE_PATH", (dir_ + "/state").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::unsetenv("PULSE_SERVER");
    const std::string logArg = "--log-target=file:" + log;
    const std::string scriptArg = script;
    // The sink stays at the server's rate while the silent loop runs, so other
    // rates are resampled: the high-quality resampler keeps that transparent
    // enough for distortion figures of a few thousandths of a percent.
    ::execl(program.c_str(), "pulseaudio", "-n", "-F", scriptArg.c_str(), "--daemonize=yes",
            "--exit-idle-time=-1", logArg.c_str(), "--use-pid-file=yes", "--resample-method=speex-float-10",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The starting process returns once the daemon is up (or has failed).
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "pulseaudio did not start (status " + std::to_string(status) + "): " + Tail(log);
    return;
  }

  const std::string pidFile = dir_ + "/runtime/pid";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  pid_t pid = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pid <= 0) {
      std::ifstream in(pidFile);
      in >> pid;
      if (!in) pid = -1;
    }
    if (pid > 0 && SocketAnswers(socket)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (pid <= 0 || !SocketAnswers(socket)) {
    if (pid > 0) ::kill(pid, SIGKILL);
    error_ = "pulseaudio did not answer on " + socket + ": " + Tail(log);
    return;
  }
  pid_ = pid;
  address_ = "unix:" + socket;
  StartWatcher();
  // The sink starts in a two-second block; the low latency the silent loop
  // asks for holds only from the end of that block on.
  std::this_thread::sleep_until(started + std::chrono::milliseconds(2200));
  if (const char* old = std::getenv("PULSE_SERVER")) {
    hadPreviousServer_ = true;
    previousServer_ = old;
  }
  ::setenv("PULSE_SERVER", address_.c_str(), 1);
}

PulseServer::~PulseServer() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

// The daemon is not our child, so nothing ends it when a test process dies
// early. A small watcher process waits on a pipe: a byte means the server is
// being stopped normally; end of file without one means this process is gone,
// and the watcher stops the server.
void PulseServer::StartWatcher() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t server = pid_;
  const pid_t watcher = ::fork();
  if (watcher < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (watcher == 0) {
    ::close(fds[1]);
    char byte = 0;
    ssize_t n;
    do n = ::read(fds[0], &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 0) {
      ::kill(server, SIGTERM);
      const timespec pause{0, 500000000};
      ::nanosleep(&pause, nullptr);
      ::kill(server, SIGKILL);
    }
    ::_exit(0);
  }
  ::close(fds[0]);
  watcherPipe_ = fds[1];
  watcherPid_ = watcher;
}

void PulseServer::Stop() {
  if (watcherPipe_ >= 0) {
    const char byte = 1;
    (void)!::write(watcherPipe_, &byte, 1);
    ::close(watcherPipe_);
    watcherPipe_ = -1;
    ::waitpid(watcherPid_, nullptr, 0);
  }
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Alive(pid_) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (Alive(pid_)) ::kill(pid_, SIGKILL);
  pid_ = -1;
  if (hadPreviousServer_)
    ::setenv("PULSE_SERVER", previousServer_.c_str(), 1);
  else
    ::unsetenv("PULSE_SERVER");
}

namespace {

PulseServer* g_processServer = nullptr;

class ProcessServerEnvironment : public ::testing::Environment {
 public:
  explicit ProcessServerEnvironment(std::function<void()> prepare) : prepare_(std::move(prepare)) {}
  void SetUp() override {
    if (prepare_) prepare_();
    if (PulseServer::binaryAvailable()) g_processServer = new PulseServer;
  }
  void TearDown() override {
    delete g_processServer;
    g_processServer = nullptr;
  }

 private:
  std::function<void()> prepare_;
};

}  // namespace

::testing::Environment* AddProcessPulseServer(std::function<void()> prepare) {
  return ::testing::AddGlobalTestEnvironment(new ProcessServerEnvironment(std::move(prepare)));
}

PulseServer* ProcessPulseServer() { return g_processServer; }

}  // namespace tsaa::check
