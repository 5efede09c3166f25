#include "app/base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

namespace tsaa {
namespace {

// ---- .part files removed when a signal ends the process
//
// The handler may only use async-signal-safe calls: the live names sit in a
// fixed table of plain buffers, claimed and released with atomics.

constexpr int kPartSlots = 32;
struct PartSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 live
  char path[PATH_MAX];
};
PartSlot g_parts[kPartSlots];

constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
std::atomic<bool> g_previousValid[3];

int SignalIndex(int sig) {
  for (size_t i = 0; i < kEndingSignals.size(); ++i)
    if (kEndingSignals[i] == sig) return int(i);
  return -1;
}

void OnEndingSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const int i = SignalIndex(sig);
  struct sigaction previous {};
  previous.sa_handler = SIG_DFL;
  if (i >= 0 && g_previousValid[size_t(i)].load()) previous = g_previous[i];
  const bool chained = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                          : (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
  if (chained) {
    // Someone else owns this signal (a run's Cancel): the process goes on.
    if (previous.sa_flags & SA_SIGINFO) {
      previous.sa_sigaction(sig, info, context);
    } else {
      previous.sa_handler(sig);
    }
    errno = savedErrno;
    return;
  }
  if (previous.sa_handler == SIG_IGN) {
    errno = savedErrno;
    return;
  }
  for (PartSlot& s : g_parts)
    if (s.state.load() == 2) ::unlink(s.path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = savedErrno;
}

// (Re)installs the handler in front of whatever now handles the signals: a
// command may have set its own, or put back the default, since the last write.
void GuardSignals() {
  for (size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnEndingSignal) continue;
    g_previousValid[i] = false;
    g_previous[i] = current;
    g_previousValid[i] = true;
    struct sigaction mine {};
    mine.sa_sigaction = OnEndingSignal;
    mine.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&mine.sa_mask);
    ::sigaction(kEndingSignals[i], &mine, nullptr);
  }
}

int ClaimPartSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPartSlots; ++i) {
    int expected = 0;
    if (g_parts[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(g_parts[i].path, path.c_str(), path.size() + 1);
      g_parts[i].state.store(2);
      return i;
    }
  }
  return -1;  // more files open at once than the table holds: no cleanup for this one
}

void ReleasePartSlot(int slot) {
  if (slot >= 0) g_parts[slot].state.store(0);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

// ".<name>.<pid>.<n>.part" beside `target`, short enough for any file system.
std::string PartPathFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = DirectoryOf(target);
  std::string name = target.substr(dir.size());
  if (name.size() > 200) name.resize(200);
  return dir + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".part";
}

bool WriteAllAt(int fd, const uint8_t* p, size_t n, off_t* offset) {
  while (n > 0) {
    const ssize_t w = offset ? ::pwrite(fd, p, n, *offset) : ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= size_t(w);
    if (offset) *offset += w;
  }
  return true;
}

void SyncDirectoryOf(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename is on disk too; a file system that cannot sync a folder loses nothing by it
  ::close(fd);
}

}  // namespace

std::string ResolveWriteTarget(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(size_t(PATH_MAX), '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n <= 0 || size_t(n) >= link.size()) return p;
    link.resize(size_t(n));
    p = link.front() == '/' ? link : DirectoryOf(p) + link;
  }
  return p;  // a loop of links: the rename fails on it, as any write would
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Fail(WriteFault f) {
  if (fault_ == WriteFault::None) fault_ = f;
}

bool AtomicFile::Open() {
  Discard();
  fault_ = WriteFault::None;
  if (path_.empty()) {
    Fail(WriteFault::Create);
    return false;
  }
  target_ = ResolveWriteTarget(path_);
  // Only a regular file is ever replaced: a rename over a device or a pipe
  // would swap the node itself for a plain file.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    Fail(WriteFault::Create);
    return false;
  }
  GuardSignals();
  // The name is listed for removal before the file exists: a signal may
  // come the moment it is made.
  for (int attempt = 0; attempt < 100; ++attempt) {
    part_ = PartPathFor(target_);
    slot_ = ClaimPartSlot(part_);
    fd_ = ::open(part_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    ReleasePartSlot(slot_);
    slot_ = -1;
    if (errno != EEXIST) break;
  }
  part_.clear();
  Fail(WriteFault::Create);
  return false;
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || fault_ != WriteFault::None) {
    Fail(WriteFault::Write);
    return false;
  }
  if (!WriteAllAt(fd_, static_cast<const uint8_t*>(data), size, nullptr)) {
    Fail(WriteFault::Write);
    return false;
  }
  return true;
}

bool AtomicFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || fault_ != WriteFault::None || offset > uint64_t(std::numeric_limits<off_t>::max())) {
    Fail(WriteFault::Write);
    return false;
  }
  off_t at = off_t(offset);
  if (!WriteAllAt(fd_, static_cast<const uint8_t*>(data), size, &at)) {
    Fail(WriteFault::Write);
    return false;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0 || fault_ != WriteFault::None) {
    Fail(WriteFault::Write);
    Discard();
    return false;
  }
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode_t mode = old.st_mode & 07777;
    struct stat mine {};
    const bool sameOwner = ::fstat(fd_, &mine) == 0 && mine.st_uid == old.st_uid && mine.st_gid == old.st_gid;
    // Another owner's file becomes ours when its owner cannot be kept; its
    // set-id bits must not then pass to us.
    if (!sameOwner && ::fchown(fd_, old.st_uid, old.st_gid) != 0) mode &= ~mode_t(S_ISUID | S_ISGID);
    ::fchmod(fd_, mode);
  }
  bool ok = ::fsync(fd_) == 0 || errno == EINVAL;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) {
    Fail(WriteFault::Write);
    Discard();
    return false;
  }
  if (::rename(part_.c_str(), target_.c_str()) != 0) {
    Fail(WriteFault::Replace);
    Discard();
    return false;
  }
  ReleasePartSlot(slot_);
  slot_ = -1;
  part_.clear();
  SyncDirectoryOf(target_);
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!part_.empty()) {
    const int saved = errno;
    ::unlink(part_.c_str());
    errno = saved;
    part_.clear();
  }
  ReleasePartSlot(slot_);
  slot_ = -1;
}

WriteFault WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  AtomicFile file(path);
  if (file.Open() && file.Write(bytes)) file.Commit();
  return file.fault();
}

WriteFault WriteFileAtomically(const std::string& path, std::string_view bytes) {
  return WriteFileAtomically(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tsaa
