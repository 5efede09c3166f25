// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "app/base/user_interaction.h"

namespace tsaa {
namespace {

constexpr size_t kBlockFrames = 65536;  // frames converted per write

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool WriteAt(std::FILE* f, long offset, uint32_t value) {
  uint8_t b[4];
  PutU32(b, value);
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

// A name beside `path` that no other writer uses: ".<name>.<pid>.<n>.part".
std::string TempPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".part";
}

}  // namespace

// ---------------------------------------------------------------- writer

WavWriter::~WavWriter() { Discard(); }

void WavWriter::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  open_ = false;
}

void WavWriter::Fail() {
  if (!failed_ && ui_) ui_->message(kWavCannotWrite, kWavFileErrorCaption, MessageIcon::Warning);
  failed_ = true;
}

bool WavWriter::Open(const std::string& path, int32_t sampleRate, int32_t channels, int32_t formatCode) {
  Discard();
  failed_ = false;
  open_ = true;
  path_ = path;
  formatCode_ = formatCode;
  riffSize_ = 36;
  dataSize_ = 0;
  const bool isFloat = formatCode == kFormatFloat;
  const int32_t bitsPerSample = isFloat ? 32 : formatCode;
  const int32_t containerBytes = BytesPerSample(formatCode);
  format_.formatTag = isFloat ? 3 : 1;
  format_.channels = uint16_t(channels);
  format_.sampleRate = uint32_t(sampleRate);
  format_.byteRate = uint32_t(sampleRate) * uint32_t(containerBytes) * uint32_t(channels);
  format_.blockAlign = uint16_t(channels * containerBytes);
  format_.bitsPerSample = uint16_t(bitsPerSample);
  if (containerBytes == 0 || (channels != 1 && channels != 2) || sampleRate <= 0) return false;

  tempPath_ = TempPathFor(path);
  const int fd = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    tempPath_.clear();
    return false;
  }
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    Discard();
    return false;
  }
  std::array<uint8_t, 44> h{};
  std::memcpy(&h[0], "RIFF", 4);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  PutU32(&h[16], 16);
  PutU16(&h[20], format_.formatTag);
  PutU16(&h[22], format_.channels);
  PutU32(&h[24], format_.sampleRate);
  PutU32(&h[28], format_.byteRate);
  PutU16(&h[32], format_.blockAlign);
  PutU16(&h[34], format_.bitsPerSample);
  std::memcpy(&h[36], "data", 4);
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
    Discard();
    return false;
  }
  return true;
}

bool WavWriter::WriteSamples(const Waveform& w) {
  if (failed_) return false;
  if (!file_) {
    Fail();
    return false;
  }
  const int channels = format_.channels;
  const size_t frameBytes = size_t(channels) * size_t(BytesPerSample(formatCode_));
  const uint64_t total = uint64_t(std::max(w.count(), 0)) * frameBytes;
  // The two 32-bit sizes must still hold the file.
  if (total > uint64_t(std::numeric_limits<uint32_t>::max()) - riffSize_) {
    Fail();
    return false;
  }
  std::vector<uint8_t> buffer(std::min<size_t>(size_t(w.count()), kBlockFrames) * frameBytes);
  const std::span<const float> left(w.left(), size_t(w.count()));
  const std::span<const float> right(w.right(), size_t(w.count()));
  for (size_t start = 0; start < size_t(w.count()); start += kBlockFrames) {
    const size_t n = std::min(kBlockFrames, size_t(w.count()) - start);
    const std::span<uint8_t> out(buffer.data(), n * frameBytes);
    const size_t done = EncodeInterleaved(formatCode_, channels, left.subspan(start, n), right.subspan(start, n), out);
    if (done != n || std::fwrite(out.data(), 1, out.size(), file_) != out.size()) {
      Fail();
      return false;
    }
  }
  riffSize_ += uint32_t(total);
  dataSize_ += uint32_t(total);
  return true;
}

bool WavWriter::Close() {
  if (!open_) return false;
  bool ok = !failed_ && file_ != nullptr;
  if (ok) ok = WriteAt(file_, 4, riffSize_) && WriteAt(file_, 40, dataSize_) && std::fflush(file_) == 0;
  if (ok) ok = ::fsync(::fileno(file_)) == 0 || errno == EINVAL;
  if (file_) {
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
  }
  if (ok) ok = ::rename(tempPath_.c_str(), path_.c_str()) == 0;
  if (ok) {
    tempPath_.clear();
  } else {
    Fail();
  }
  Discard();
  return ok;
}

bool WriteWavFile(const std::string& path, const Waveform& w, int32_t formatCode, int32_t channels,
                  UserInteraction* ui) {
  WavWriter writer(ui);
  writer.Open(path, int32_t(w.sampleRate()), channels, formatCode);
  if (!writer.WriteSamples(w)) return false;
  return writer.Close();
}

}  // namespace tsaa
