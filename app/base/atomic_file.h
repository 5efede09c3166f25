#pragma once
// The program's one way of replacing a file: everything goes into a hidden
// ".part" file beside the target, which is renamed over it only when every
// byte is on disk. A failure (a full disk, a read-only folder, Ctrl-C) leaves
// the old file exactly as it was and no .part file behind.
//
// Paths are the file system's own bytes (a name that is not UTF-8 stays the
// same name). A symlink given as the target is written through: its target
// file is replaced and the link stays. A file being replaced keeps its mode
// and, where the process may set it, its owner and group.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tsaa {

enum class WriteFault {
  None,
  Create,   // the .part file could not be made (no folder, no permission)
  Write,    // a write or the flush to disk failed (a full disk)
  Replace,  // the rename over the target failed
};

class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // an uncommitted file is discarded

  // Creates the .part file beside the (symlink-resolved) target.
  bool Open();
  // Appends bytes; false (and the file failed) on a short write.
  bool Write(const void* data, size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
  // Overwrites bytes at `offset` without moving the append position.
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Flushes to disk, takes over the old file's mode and owner and renames the
  // .part file over the target. False after any earlier failure.
  bool Commit();
  // Removes the .part file; the target is untouched.
  void Discard();

  WriteFault fault() const { return fault_; }
  bool isOpen() const { return fd_ >= 0; }
  // The file that Commit replaces (the symlink's target for a symlink).
  const std::string& target() const { return target_; }
  const std::string& partPath() const { return part_; }

 private:
  void Fail(WriteFault f);

  std::string path_;
  std::string target_;
  std::string part_;
  int fd_ = -1;
  int slot_ = -1;  // the entry in the interrupt cleanup list
  WriteFault fault_ = WriteFault::None;
};

// The whole of `bytes` as the new content of `path`.
WriteFault WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
WriteFault WriteFileAtomically(const std::string& path, std::string_view bytes);

// The file a write to `path` lands in: symlinks followed to their final
// target, which need not exist yet; `path` itself when it is no symlink.
std::string ResolveWriteTarget(const std::string& path);

}  // namespace tsaa
