// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// RIFF/WAVE files written by the program: test signals for playback elsewhere
// and saved recordings, always with the plain 44-byte header (a chunk may
// follow the samples). Samples go
// through SampleCodec; float files copy their bits. Reading is in audio_file_reader.h.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/base/atomic_file.h"
#include "app/base/audio_file_reader.h"
#include "signal/stream_format.h"
#include "signal/waveform.h"

namespace tsaa {

// Writes into a temporary file beside the target and renames it over the
// target on Close, so a failed write never leaves a half-written file and
// never destroys an older one.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();  // discards an unclosed file

  // Writes the 44-byte header with both sizes 0. When the file cannot be
  // created nothing is written and the first WriteSamples reports it.
  bool Open(const std::string& path, int32_t sampleRate, int32_t channels, int32_t formatCode);
  // Appends all frames of `w` (left, then right for stereo).
  bool WriteSamples(const Waveform& w);
  // Appends a chunk after the samples (no samples may follow it).
  bool AppendChunk(const RiffChunk& chunk);
  // Writes both sizes and moves the file into place. False after any failure.
  bool Close();

  // Whether anything failed since Open; the caller tells it once.
  bool failed() const { return failed_; }
  uint32_t riffSize() const { return riffSize_; }
  uint32_t dataSize() const { return dataSize_; }
  const WavFormatRecord& format() const { return format_; }

 private:
  void Fail();
  void Discard();

  std::unique_ptr<AtomicFile> file_;
  bool failed_ = false;
  bool open_ = false;
  bool sealed_ = false;  // a chunk follows the samples
  int32_t formatCode_ = 16;
  uint32_t riffSize_ = 36;
  uint32_t dataSize_ = 0;
  WavFormatRecord format_;
};

// Writes `w` as a whole file, with `extra` after the samples when given;
// false on failure.
bool WriteWavFile(const std::string& path, const Waveform& w, int32_t formatCode, int32_t channels = 2,
                  const RiffChunk* extra = nullptr);

}  // namespace tsaa
