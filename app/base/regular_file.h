#pragma once
// Opening a file the program reads: only a regular file is opened (a FIFO
// with no writer would block for ever, a device never ends), and a whole-file
// read stops at a size cap instead of growing without bound.

#include <cstdint>
#include <string>
#include <vector>

namespace tsaa {

enum class ReadFault {
  None,
  Open,        // missing, no permission
  NotRegular,  // a folder, FIFO, socket or device
  TooLarge,    // larger than the cap
  Read,        // an I/O error while reading
};

// Text files the user hands over (limits, settings, microphone and
// calibration files) and result files: nothing genuine comes near this.
inline constexpr uint64_t kSmallFileCap = 16u * 1024u * 1024u;

// An open descriptor of a regular file, closed when destroyed.
class RegularFile {
 public:
  RegularFile() = default;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // Opens without blocking on a FIFO; anything but a regular file is refused.
  static RegularFile Open(const std::string& path);

  int fd() const { return fd_; }
  ReadFault fault() const { return fault_; }
  uint64_t size() const { return size_; }
  // Hands the descriptor over to the caller.
  int release();

 private:
  int fd_ = -1;
  ReadFault fault_ = ReadFault::Open;
  uint64_t size_ = 0;
};

struct FileBytes {
  std::vector<uint8_t> bytes;
  ReadFault fault = ReadFault::None;
};

// The whole file, when it is a regular file of at most `cap` bytes.
FileBytes ReadRegularFile(const std::string& path, uint64_t cap = kSmallFileCap);

// An English sentence for a fault: "not a regular file", "larger than 16 MB", ...
std::string ReadFaultText(ReadFault fault, uint64_t cap = kSmallFileCap);

}  // namespace tsaa
