// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pipewire_server.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QProcess>

#include "support/process_tools.h"

namespace tsaa::check {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// binariesAvailable checks these in this order, and the constructor starts them in the same order.
constexpr const char* kPrograms[] = {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"};

// The null sink, made by pipewire itself at start; its monitor is the way back.
// The graph runs in long periods: without real-time scheduling on a busy
// machine, short ones are missed and whole blocks go.
std::string SinkConfig() {
  // Both quantum values at 2048 fix the period at 2048 frames, about 42.7 ms at kRate 48000.
  return std::string(
             "context.properties = {\n"
             "  default.clock.quantum = 2048\n"
             "  default.clock.min-quantum = 2048\n"
             "}\n"
             "context.objects = [\n"
             "  { factory = adapter\n"
             "    args = {\n"
             "      factory.name = support.null-audio-sink\n"
             "      node.name = \"") +
         PipeWireServer::kSink + "\"\n      node.description = \"" + PipeWireServer::kSinkDescription +
         "\"\n"
         "      media.class = \"Audio/Sink\"\n"
         "      audio.position = \"FL,FR\"\n"
         "      monitor.channel-volumes = true\n"
         "    }\n"
         "  }\n"
         "]\n";
}

}  // namespace

bool PipeWireServer::binariesAvailable() {
  for (const char* p : kPrograms)
    if (FindOnPath(p).empty()) return false;
  return true;
}

QProcessEnvironment PipeWireServer::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString dir = QString::fromStdString(dir_);
  // HOME and every XDG folder point into dir_, so the servers and their clients keep sockets,
  // settings and state there.
  env.insert("HOME", dir);
  env.insert("XDG_RUNTIME_DIR", dir + "/run");
  env.insert("XDG_CONFIG_HOME", dir + "/config");
  env.insert("XDG_STATE_HOME", dir + "/state");
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/bus");
  env.insert("PULSE_SERVER", QString::fromStdString(pulseAddress()));
  // Removed so that clients find the session only through XDG_RUNTIME_DIR, not through a remote or
  // runtime folder the caller had set.
  env.remove("PIPEWIRE_REMOTE");
  env.remove("PIPEWIRE_RUNTIME_DIR");
  env.remove("JACK_DEFAULT_SERVER");
  env.remove("DISPLAY");
  return env;
}

std::string PipeWireServer::Query(const QStringList& command) const {
  if (command.isEmpty()) return {};
  QProcess p;
  p.setProcessEnvironment(Environment());
  p.start(command.front(), command.mid(1));
  // A command that runs over 10 s is killed. That, a crash or a non-zero exit all give an empty
  // string.
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput().toStdString();
}

std::string PipeWireServer::Log() const {
  std::string text;
  for (const char* name : {"dbus", "pipewire", "wireplumber", "pipewire-pulse"})
    text += std::string("--- ") + name + ":\n" + Tail(dir_ + "/" + name + ".log");
  return text;
}

pid_t PipeWireServer::Spawn(const std::vector<std::string>& argv, const std::string& log) {
  // The environment and the program path are built before fork, so the child only moves
  // descriptors and calls execve.
  const QProcessEnvironment env = Environment();
  std::vector<std::string> vars;
  for (const QString& v : env.toStringList()) vars.push_back(v.toStdString());
  // An empty path makes execve fail, and the child then exits with 127.
  const std::string program = FindOnPath(argv[0]);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  // The parent gets the child's id, or -1 when fork fails.
  if (pid != 0) return pid;
  // The child: dies with the test process, writes to its own log.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(126);
  // O_CLOEXEC closes this descriptor at exec. The copies on 1 and 2 stay open, so the output still
  // reaches the log.
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
  }
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) ::dup2(null, 0);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  ::execve(program.c_str(), args.data(), envp.data());
  ::_exit(127);
}

PipeWireServer::PipeWireServer() {
  if (!binariesAvailable()) {
    error_ = "a program of the PipeWire session is missing";
    return;
  }
  // A short folder name: socket paths must fit a sockaddr_un.
  std::string pattern = (fs::temp_directory_path() / "tsaa-pw-XXXXXX").string();
  // std::string::data() is writable and null-terminated, so mkdtemp can rewrite the pattern in
  // place.
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot create a temporary folder";
    return;
  }
  dir_ = pattern;
  std::error_code ec;
  fs::create_directories(dir_ + "/run", ec);
  // The runtime folder is limited to its owner, as the XDG runtime folder rules ask.
  fs::permissions(dir_ + "/run", fs::perms::owner_all, ec);
  fs::create_directories(dir_ + "/config/pipewire/pipewire.conf.d", ec);
  fs::create_directories(dir_ + "/state", ec);
  // Written before pipewire is started, so the null sink's settings are in place when pipewire
  // reads its configuration.
  std::ofstream(dir_ + "/config/pipewire/pipewire.conf.d/loop.conf") << SinkConfig();

  auto start = [&](const std::vector<std::string>& argv, const std::string& name) {
    const pid_t pid = Spawn(argv, dir_ + "/" + name + ".log");
    // Only forked children are recorded, so Stop signals nothing else.
    if (pid > 0) pids_.push_back(pid);
    return pid > 0;
  };
  auto waitFor = [&](auto ready, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!ready() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // ready is asked once more after the deadline, so a condition met during the last sleep still
    // counts.
    return ready();
  };
  const std::string bus = dir_ + "/bus";
  if (!start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}, "dbus") ||
      !waitFor([&] { return fs::exists(bus); }, 10)) {
    error_ = "the session bus did not start: " + Log();
    Stop();
    return;
  }
  const std::string core = dir_ + "/run/pipewire-0";
  // pipewire-0 is the core socket that pipewire creates in XDG_RUNTIME_DIR, and the later programs
  // connect through it.
  if (!start({"pipewire"}, "pipewire") || !waitFor([&] { return fs::exists(core); }, 10)) {
    error_ = "pipewire did not start: " + Log();
    Stop();
    return;
  }
  // These two are not waited for one by one; the default-sink check below needs both, since pactl
  // goes through pipewire-pulse.
  if (!start({"wireplumber"}, "wireplumber") || !start({"pipewire-pulse"}, "pipewire-pulse")) {
    error_ = "cannot start wireplumber or pipewire-pulse";
    Stop();
    return;
  }
  // Ready once the session manager has made the null sink the default: then
  // streams are linked as on a desktop.
  if (!waitFor([&] { return Query({"pactl", "get-default-sink"}).rfind(kSink, 0) == 0; }, 20)) {
    error_ = "the PipeWire session did not come up with its null sink: " + Log();
    Stop();
    return;
  }
  running_ = true;
}

PipeWireServer::~PipeWireServer() {
  Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

void PipeWireServer::Stop() {
  running_ = false;
  // Reverse order stops each server's clients before the server itself: pipewire-pulse first, the
  // bus last.
  for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
    const pid_t pid = *it;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid returns 0 while the child still runs; the loop also ends when it reaps the child or
    // fails.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  pids_.clear();
}

}  // namespace tsaa::check
