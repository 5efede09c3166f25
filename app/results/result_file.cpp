// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/base/atomic_file.h"
#include "app/base/regular_file.h"
#include "app/results/test_data_codes.h"

namespace tsaa {

namespace {

// A failed outcome carries only its status and an empty `dropped`, so only a Done load ever names
// lost entries.
ResultFileOutcome Fail(ResultFileStatus status) { return {status, {}}; }

// At most 49 bytes, not ending inside a UTF-8 sequence.
std::string CutText(const std::string& s) {
  // When the text is longer than 49 bytes, the cut steps back over UTF-8 continuation bytes
  // (10xxxxxx). For example, 48 ASCII bytes followed by C3 A9 give n = 49; s[49] = A9 is a
  // continuation byte, so n becomes 48 and the whole character is left out.
  size_t n = std::min(s.size(), kResultFileTextSize - 1);
  if (n < s.size())
    while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  std::string out = s.substr(0, n);
  // A NUL inside the text would end it early when TextAt reads it back, so the stored text already
  // stops there.
  const size_t nul = out.find('\0');
  return nul == std::string::npos ? out : out.substr(0, nul);
}

// The text up to its NUL, never past the 49th byte.
std::string TextAt(std::span<const uint8_t> bytes) {
  // Each field is 50 bytes; a field without any NUL yields its first 49 bytes, and its last byte
  // is never read.
  const size_t limit = std::min(bytes.size(), kResultFileTextSize - 1);
  size_t n = 0;
  while (n < limit && bytes[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

struct Layout {
  size_t textOffset;
  size_t entriesOffset;
  int entries;
  bool trailer;
};

// The first byte picks the layout. Below 240 there is no version byte and the 150 text bytes start
// at 0. Otherwise the texts start at 1 and the entries at 151. 250 and every byte from 251 up give
// 7 entries, and only 250 has a trailer. 240 to 249, including the written 249, give all 9 entries
// with a trailer.
Layout LayoutFor(uint8_t first) {
  if (first < 240) return {0, 150, 4, false};  // no version byte
  if (first >= 251) return {1, 151, 7, false};
  if (first == 250) return {1, 151, 7, true};
  return {1, 151, 9, true};
}

// Bytes present from `pos`, the missing ones of the 4 counting as zero.
int32_t LengthAt(std::span<const uint8_t> file, size_t pos) {
  // The bytes are copied in the machine's own byte order. At the very end of the file all four are
  // missing, so the length reads as 0, which the entry loop treats as a cut entry.
  uint8_t b[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && pos + i < file.size(); ++i) b[i] = file[pos + i];
  int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

}  // namespace

std::vector<uint8_t> EncodeResultFileHeader(const ResultFileHeader& header) {
  // The buffer is zero-filled, so each text of at most 49 bytes keeps a NUL after it. The texts
  // land at 1, 51 and 101, and 1 + 3 * 50 fills the 151 bytes exactly.
  std::vector<uint8_t> out(kResultFileHeaderSize, 0);
  out[0] = kResultFileVersion;
  const std::string* texts[3] = {&header.deviceName, &header.conditions, &header.comments};
  for (size_t i = 0; i < 3; ++i) {
    const std::string t = CutText(*texts[i]);
    std::memcpy(out.data() + 1 + i * kResultFileTextSize, t.data(), t.size());
  }
  return out;
}

std::vector<uint8_t> EncodeResultFile(const ResultFileHeader& header, const ResultSet& results,
                                      const PolarityFlags& flags) {
  ByteWriter w;
  w.bytes() = EncodeResultFileHeader(header);
  // All 9 positions are written in ResultKind order, because the reader takes each entry's kind
  // from its index; an empty position is just a length of 0.
  for (int pos = 0; pos < kResultSetSize; ++pos) {
    TestData* r = results.get(pos);
    if (!r) {
      w.i32(0);
      continue;
    }
    std::vector<uint8_t> block = r->Serialize();
    w.i32(r->blobSize);
    w.bytes().insert(w.bytes().end(), block.begin(), block.end());
  }
  // The trailer is the marker 2 in place of a length, then the two flag bytes; the reader looks
  // for it only in layouts that have a trailer.
  w.i32(2);
  w.u8(flags.left);
  w.u8(flags.right);
  return std::move(w.bytes());
}

ResultFileOutcome WriteResultFile(const std::string& path, const ResultFileHeader& header, const ResultSet& results,
                                  const PolarityFlags& flags) {
  AtomicFile file(path);
  if (!file.Open()) return Fail(ResultFileStatus::CannotCreate);
  // The image is written in two parts, so a failure on the header and a failure on the entries
  // give different statuses.
  const std::vector<uint8_t> image = EncodeResultFile(header, results, flags);
  const std::span<const uint8_t> bytes(image);
  if (!file.Write(bytes.first(kResultFileHeaderSize))) return Fail(ResultFileStatus::CannotWrite);
  // The old file stays as it was when the rest cannot be written.
  if (!file.Write(bytes.subspan(kResultFileHeaderSize)) || !file.Commit())
    return Fail(file.fault() == WriteFault::Replace ? ResultFileStatus::CannotWrite
                                                    : ResultFileStatus::WriteIncomplete);
  return {};
}

ResultFileOutcome ReadResultBytes(std::span<const uint8_t> file, ResultSet& results, PolarityFlags& flags,
                                  ResultFileHeader* headerOut, const ResultFileConfirm& confirm) {
  // Every layout needs 151 bytes for its texts (0 + 150 or 1 + 150), so the three subspans below
  // stay inside the file.
  if (file.size() < kResultFileHeaderSize) return Fail(ResultFileStatus::Unreadable);
  const Layout layout = LayoutFor(file[0]);
  ResultFileHeader header;
  header.version = file[0] < 240 ? 255 : file[0];
  header.deviceName = TextAt(file.subspan(layout.textOffset, kResultFileTextSize));
  header.conditions = TextAt(file.subspan(layout.textOffset + kResultFileTextSize, kResultFileTextSize));
  header.comments = TextAt(file.subspan(layout.textOffset + 2 * kResultFileTextSize, kResultFileTextSize));
  if (confirm && !confirm(header)) return Fail(ResultFileStatus::Cancelled);

  // Entries go into a local set and the outputs are assigned only at the end, so a Corrupted or
  // Cancelled load leaves the caller's results, flags and header unchanged.
  ResultSet loaded;
  std::vector<ResultKind> dropped;  // entries the file ends before, or that cannot be read
  size_t pos = layout.entriesOffset;
  for (int entry = 0; entry < layout.entries; ++entry) {
    // `cut` means fewer than 4 bytes are left for this length; clamping pos afterwards keeps
    // file.size() - pos from wrapping.
    const bool cut = pos + 4 > file.size();
    const int32_t length = LengthAt(file, pos);
    pos = std::min(pos + 4, file.size());
    // One bad length fails the whole load. If 2 bytes holding 5 and 0 are left, a little-endian
    // machine reads a length of 5 with 0 bytes remaining, so the file is Corrupted; with no bytes
    // left the length reads 0 and the entry is only dropped.
    if (length < 0 || length > kResultEntryLimit || size_t(length) > file.size() - pos)
      return Fail(ResultFileStatus::Corrupted);
    // A 0 length inside the file marks an empty position. A 0 read past the end means the file
    // stops before that entry, so the entry is reported as dropped: a 9-entry file that ends after
    // entry 4 drops kinds 5 to 8.
    if (length == 0) {
      if (cut) dropped.push_back(ResultKind(entry));
      continue;
    }
    std::unique_ptr<TestData> r = NewTestData(ResultKind(entry));
    r->blobSize = length;
    // A block that does not rebuild is dropped, but pos still moves past its length below, so
    // later entries are still read.
    if (r->Deserialize(file.subspan(pos, size_t(length)))) {
      r->Summarize();
      r->SetName(header.deviceName);
      loaded.put(std::move(r));
    } else {
      dropped.push_back(ResultKind(entry));
    }
    pos += size_t(length);
  }

  PolarityFlags readFlags;
  // Without the marker 2 at this point (including a file that ends here, which reads as 0), the
  // flags stay zero and the load still succeeds. The marker with fewer than 2 bytes after it is
  // Corrupted.
  if (layout.trailer && LengthAt(file, pos) == 2) {
    pos = std::min(pos + 4, file.size());
    if (file.size() - pos < 2) return Fail(ResultFileStatus::Corrupted);
    readFlags.left = file[pos];
    readFlags.right = file[pos + 1];
  }

  results = std::move(loaded);
  flags = readFlags;
  if (headerOut) *headerOut = std::move(header);
  return {ResultFileStatus::Done, std::move(dropped)};
}

ResultFileOutcome ReadResultFile(const std::string& path, ResultSet& results, PolarityFlags& flags,
                                 ResultFileHeader* header, const ResultFileConfirm& confirm) {
  // A FIFO or a device is refused at once: it could block or never end.
  RegularFile f = RegularFile::Open(path);
  if (f.fault() != ReadFault::None)
    return Fail(f.fault() == ReadFault::Open ? ResultFileStatus::CannotOpen : ResultFileStatus::Unreadable);
  // Nothing past the largest file of the newest layout is ever looked at.
  constexpr size_t kMaxUseful = kResultFileHeaderSize + 9 * (4 + size_t(kResultEntryLimit)) + 6;
  // kMaxUseful is 151 + 9 * 589828 + 6 = 5308609 bytes; a larger file is read only that far.
  std::vector<uint8_t> bytes(std::min<uint64_t>(f.size(), kMaxUseful));
  size_t have = 0;
  // read may return fewer bytes than asked, so it loops. An interrupted call is retried, and end
  // of file or an error stops the loop.
  while (have < bytes.size()) {
    const ssize_t n = ::read(f.fd(), bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += size_t(n);
  }
  // A file that turns out shorter than its reported size is parsed as far as it was read, so it
  // can still come out Unreadable, Corrupted or with dropped entries.
  bytes.resize(have);
  return ReadResultBytes(bytes, results, flags, header, confirm);
}

}  // namespace tsaa
