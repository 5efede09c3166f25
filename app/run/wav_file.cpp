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

#include "app/base/atomic_file.h"

namespace tsaa {
namespace {

// This caps the conversion buffer at 65536 frames times the frame size, however long the waveform
// is.
constexpr size_t kBlockFrames = 65536;  // frames converted per write

// Both helpers write little-endian, as RIFF requires.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}


}  // namespace

// ---------------------------------------------------------------- writer

WavWriter::~WavWriter() { Discard(); }

void WavWriter::Discard() {
  file_.reset();  // an uncommitted file is removed
  open_ = false;
}

void WavWriter::Fail() { failed_ = true; }

bool WavWriter::Open(const std::string& path, int32_t sampleRate, int32_t channels, int32_t formatCode) {
  Discard();
  failed_ = false;
  open_ = true;
  sealed_ = false;
  formatCode_ = formatCode;
  // The header is 44 bytes, and the RIFF size leaves out the 8 bytes of "RIFF" and its own size
  // field, which gives 36.
  riffSize_ = 36;
  dataSize_ = 0;
  const bool isFloat = formatCode == kFormatFloat;
  // Integer formats use their code as the bit depth, for example 16 or 24. Float always uses 32.
  const int32_t bitsPerSample = isFloat ? 32 : formatCode;
  const int32_t containerBytes = BytesPerSample(formatCode);
  // The WAVE format tag is 3 for IEEE float and 1 for integer PCM.
  format_.formatTag = isFloat ? 3 : 1;
  format_.channels = uint16_t(channels);
  format_.sampleRate = uint32_t(sampleRate);
  format_.byteRate = uint32_t(sampleRate) * uint32_t(containerBytes) * uint32_t(channels);
  format_.blockAlign = uint16_t(channels * containerBytes);
  format_.bitsPerSample = uint16_t(bitsPerSample);
  // The record is filled before this check, so format() reports the request even when Open refuses
  // it. With no file_, the next WriteSamples or Close fails.
  if (containerBytes == 0 || (channels != 1 && channels != 2) || sampleRate <= 0) return false;

  file_ = std::make_unique<AtomicFile>(path);
  if (!file_->Open()) {
    file_.reset();
    return false;
  }
  // Bytes 4 and 40 stay zero here. Close patches them with the final sizes.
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
  if (!file_->Write(h.data(), h.size())) {
    Discard();
    return false;
  }
  return true;
}

bool WavWriter::WriteSamples(const Waveform& w) {
  if (failed_) return false;
  // Once a chunk is appended (sealed_), samples would land after it and outside the data chunk, so
  // the writer fails.
  if (!file_ || sealed_) {
    Fail();
    return false;
  }
  const int channels = format_.channels;
  const size_t frameBytes = size_t(channels) * size_t(BytesPerSample(formatCode_));
  // A negative count counts as zero frames.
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
    // A short conversion or write fails the whole writer. Close then refuses to commit the
    // temporary file.
    if (done != n || !file_->Write(out.data(), out.size())) {
      Fail();
      return false;
    }
  }
  // Both sizes grow only after every block is written. A failure part way leaves them as they
  // were.
  riffSize_ += uint32_t(total);
  dataSize_ += uint32_t(total);
  return true;
}

bool WavWriter::AppendChunk(const RiffChunk& chunk) {
  if (failed_) return false;
  const uint64_t body = chunk.body.size();
  // RIFF keeps every chunk at an even offset: an odd data chunk gets its pad byte first.
  const uint32_t pad = (dataSize_ & 1u) != 0 && !sealed_ ? 1u : 0u;
  const uint64_t added = pad + 8 + body + (body & 1u);
  if (!file_ || chunk.id.size() != 4 || added > uint64_t(std::numeric_limits<uint32_t>::max()) - riffSize_) {
    Fail();
    return false;
  }
  // The vector is zero-filled, so both pad bytes are written as 0.
  std::vector<uint8_t> bytes(size_t(added), 0);
  std::memcpy(&bytes[pad], chunk.id.data(), 4);
  PutU32(&bytes[pad + 4], uint32_t(body));
  if (body > 0) std::memcpy(&bytes[pad + 8], chunk.body.data(), size_t(body));
  if (!file_->Write(bytes.data(), bytes.size())) {
    Fail();
    return false;
  }
  riffSize_ += uint32_t(added);
  sealed_ = true;
  return true;
}

bool WavWriter::Close() {
  if (!open_) return false;
  bool ok = !failed_ && file_ != nullptr;
  uint8_t size[4];
  if (ok) {
    PutU32(size, riffSize_);
    // The RIFF size goes at byte 4 and the data size at byte 40, the fields left zero by Open.
    ok = file_->WriteAt(4, size, 4);
  }
  if (ok) {
    PutU32(size, dataSize_);
    ok = file_->WriteAt(40, size, 4);
  }
  if (ok) ok = file_->Commit();
  if (!ok) Fail();
  // Discard runs on every path. An uncommitted temporary file is therefore removed and never
  // replaces the target.
  Discard();
  return ok;
}

bool WriteWavFile(const std::string& path, const Waveform& w, int32_t formatCode, int32_t channels,
                  const RiffChunk* extra) {
  WavWriter writer;
  // Open's result is not checked here: a refused Open leaves file_ null, so WriteSamples returns
  // false.
  writer.Open(path, int32_t(w.sampleRate()), channels, formatCode);
  if (!writer.WriteSamples(w)) return false;
  if (extra && !writer.AppendChunk(*extra)) return false;
  return writer.Close();
}

}  // namespace tsaa
