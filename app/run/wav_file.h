#pragma once
// RIFF/WAVE files: test signals written for playback elsewhere, recordings read
// for analysis. Samples go through SampleCodec; float files copy their bits.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/base/atomic_file.h"
#include "signal/stream_format.h"
#include "signal/waveform.h"

namespace tsaa {

class UserInteraction;

// The reader's failure; what() is the text shown with the caption "File error".
class WavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reader texts.
inline constexpr const char* kWavCannotOpen = "Cannot open the file";
inline constexpr const char* kWavCannotRead = "Cannot read the file or not a WAV file";
inline constexpr const char* kWavNotRiff = "Invalid WAV format: not a RIFF file";
inline constexpr const char* kWavNotPcm = "Unsupported WAV format: not a PCM coding";
inline constexpr const char* kWavChannels = "Unsupported WAV format: not a STEREO or MONO file";
inline constexpr const char* kWavRate = "Unsupported sampling rate";
inline constexpr const char* kWavBits = "Unsupported WAV format: not a 16-bit or 32-bit file";
inline constexpr const char* kWavNoFormat = "Invalid WAV format: no format chunk";
inline constexpr const char* kWavNoData = "Invalid WAV format: no data chunk";
// Writer text, caption "File error".
inline constexpr const char* kWavCannotWrite = "Cannot write WAV file!";
inline constexpr const char* kWavFileErrorCaption = "File error";

// The 16-byte format record of the "fmt " chunk.
struct WavFormatRecord {
  uint16_t formatTag = 1;  // 1 PCM, 3 IEEE float
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 16;
};

// Writes into a temporary file beside the target and renames it over the
// target on Close, so a failed write never leaves a half-written file and
// never destroys an older one.
class WavWriter {
 public:
  // Failures are shown through `ui` when given.
  explicit WavWriter(UserInteraction* ui = nullptr) : ui_(ui) {}
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();  // discards an unclosed file

  // Writes the 44-byte header with both sizes 0. When the file cannot be
  // created nothing is written and the first WriteSamples reports it.
  bool Open(const std::string& path, int32_t sampleRate, int32_t channels, int32_t formatCode);
  // Appends all frames of `w` (left, then right for stereo).
  bool WriteSamples(const Waveform& w);
  // Writes both sizes and moves the file into place. False after any failure.
  bool Close();

  uint32_t riffSize() const { return riffSize_; }
  uint32_t dataSize() const { return dataSize_; }
  const WavFormatRecord& format() const { return format_; }

 private:
  void Fail();
  void Discard();

  UserInteraction* ui_;
  std::unique_ptr<AtomicFile> file_;
  bool failed_ = false;
  bool open_ = false;
  int32_t formatCode_ = 16;
  uint32_t riffSize_ = 36;
  uint32_t dataSize_ = 0;
  WavFormatRecord format_;
};

class WavReader {
 public:
  // A new waveform holding the whole file; mono files fill both channels.
  // Throws WavError with one of the reader texts; on failure the reader's
  // fields keep their previous values.
  Waveform Read(const std::string& path);

  int32_t sampleRate = 0;
  int32_t bits = 0;  // the header's bits per sample, 32 for float files
  int32_t channels = 0;
  int32_t bytesPerSample = 0;
  int32_t deviceIndex = 0;  // always 0 for a file
  int32_t frames = 0;
  WavFormatRecord format;

  // 8, 16, 24, 32, or 33 for float files.
  int32_t formatCode() const { return format.formatTag == 3 ? kFormatFloat : bits; }
  // The file's stream description: rate, format code, the file's channel count.
  StreamFormat streamFormat() const;
};

// Writes `w` as a whole file; false (after the message) on failure.
bool WriteWavFile(const std::string& path, const Waveform& w, int32_t formatCode, int32_t channels = 2,
                  UserInteraction* ui = nullptr);

}  // namespace tsaa
