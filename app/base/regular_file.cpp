/*
 * Opens files read-only, refusing anything but regular files, and reads whole files under a byte
 * cap. RegularFile owns one descriptor: a move hands it over and leaves the source at -1,
 * destruction closes it, and release gives it to the caller. ReadRegularFile opens through
 * RegularFile::Open, compares the stated size with the cap, then reads to end of file in a buffer
 * that never grows past cap + 1 bytes, so a file that grows while being read still ends as
 * TooLarge. ReadFaultText turns a fault into an English phrase.
 */
#include "app/base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tsaa {

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), fault_(other.fault_), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor this object already holds before taking over the other's.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    fault_ = other.fault_;
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() { return std::exchange(fd_, -1); }

RegularFile RegularFile::Open(const std::string& path) {
  RegularFile f;
  // O_NONBLOCK: opening a FIFO that has no writer returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // The fault stays at its default, Open.
  if (fd < 0) return f;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    f.fault_ = ReadFault::NotRegular;
    return f;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Clears O_NONBLOCK so later reads block normally; when F_GETFL fails, the descriptor stays
  // non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  f.fd_ = fd;
  f.fault_ = ReadFault::None;
  f.size_ = uint64_t(st.st_size);
  return f;
}

FileBytes ReadRegularFile(const std::string& path, uint64_t cap) {
  FileBytes out;
  RegularFile f = RegularFile::Open(path);
  if (f.fault() != ReadFault::None) {
    out.fault = f.fault();
    return out;
  }
  if (f.size() > cap) {
    out.fault = ReadFault::TooLarge;
    return out;
  }
  // The size may change while reading (a file still being written): the cap
  // holds whatever the size said.
  out.bytes.resize(size_t(f.size()) + 1);
  size_t have = 0;
  for (;;) {
    if (have == out.bytes.size()) {
      if (have > cap) {
        out.bytes.clear();
        out.fault = ReadFault::TooLarge;
        return out;
      }
      // Doubles plus 4096 but never past cap + 1: with cap 16 MiB and `have` 1000, the buffer
      // becomes 6096 bytes. A full buffer of cap + 1 bytes fails as TooLarge at the next pass.
      out.bytes.resize(std::min<size_t>(size_t(cap) + 1, have * 2 + 4096));
    }
    const ssize_t n = ::read(f.fd(), out.bytes.data() + have, out.bytes.size() - have);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.bytes.clear();
      out.fault = ReadFault::Read;
      return out;
    }
    if (n == 0) break;
    have += size_t(n);
  }
  if (have > cap) {
    out.bytes.clear();
    out.fault = ReadFault::TooLarge;
    return out;
  }
  out.bytes.resize(have);
  return out;
}

std::string ReadFaultText(ReadFault fault, uint64_t cap) {
  switch (fault) {
    case ReadFault::None: return std::string();
    case ReadFault::Open: return "cannot open the file";
    case ReadFault::NotRegular: return "not a regular file";
    // The cap shown in whole MB, rounded down: 16 MiB gives "larger than 16 MB".
    case ReadFault::TooLarge: return "larger than " + std::to_string(cap / (1024 * 1024)) + " MB";
    case ReadFault::Read: return "cannot read the file";
  }
  return std::string();
}

}  // namespace tsaa
