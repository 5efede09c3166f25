// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recordings read for analysis and spectra: WAV (PCM, IEEE float, EXTENSIBLE),
// RF64, W64, FLAC and AIFF, decoded by libsndfile block by block. Integer
// samples keep the program's own conversion, so a file the program wrote reads
// back to the very same floats.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/said_texts.h"
#include "signal/stream_format.h"
#include "signal/waveform.h"

namespace tsaa {

class UserInteraction;

// The reader's failure; what() is the English text shown with the caption
// "File error", reason() the same in any listener's language.
class WavError : public std::runtime_error {
 public:
  WavError(const SaidText& reason, std::vector<std::string> arguments = {})  // NOLINT: a reader text is an error
      : std::runtime_error(Filled(reason.english, arguments)), reason_{reason, std::move(arguments)} {}
  const SaidLine& reason() const { return reason_; }

 private:
  SaidLine reason_;
};

// Reader texts.
inline constexpr SaidText kWavCannotOpen{720, "Cannot open the file"};
inline constexpr SaidText kWavNotRegular{721, "Cannot open the file: not a regular file"};
inline constexpr SaidText kWavCannotRead{722, "Cannot read the file or not a WAV file"};
inline constexpr SaidText kWavNotRiff{723, "Invalid WAV format: not a RIFF file"};
inline constexpr SaidText kWavUnknownFormat{724, "Unsupported file format: not a WAV, RF64, W64, FLAC or AIFF file"};
inline constexpr SaidText kWavNotPcm{725, "Unsupported WAV format: not a PCM coding"};
inline constexpr SaidText kWavChannels{726, "Unsupported WAV format: not a STEREO or MONO file"};
inline constexpr SaidText kWavRate{727, "Unsupported sampling rate"};
inline constexpr SaidText kWavBits{728, "Unsupported WAV format: not a 16-bit or 32-bit file"};
inline constexpr SaidText kWavNoFormat{729, "Invalid WAV format: no format chunk"};
inline constexpr SaidText kWavNoData{730, "Invalid WAV format: no data chunk"};
inline constexpr SaidText kWavDamaged{731, "Cannot read the file: it is damaged or cut short"};
inline constexpr SaidText kWavNoSuchChannel{732, "The file has no such channel"};
// %1, %2: seconds.
inline constexpr SaidText kWavTooLongToAnalyze{733, "The file is too long to analyze: %1 s, at most %2 s"};
inline constexpr SaidText kWavTooLongToLoad{734, "The file is too long to load: %1 s"};

// The open dialogs' filter for every readable kind (its label: said::kAudioFiles).
inline constexpr const char* kAudioFilesPatterns = "*.wav *.rf64 *.w64 *.flac *.aif *.aiff";

// The file message with the file's name, as the windows and the CLI show it.
std::string FileErrorText(const std::string& text, const std::string& path);

// The 16-byte format record of the "fmt " chunk.
struct WavFormatRecord {
  uint16_t formatTag = 1;  // 1 PCM, 3 IEEE float, 0xFFFE extensible
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 16;
};

// A RIFF chunk other than "fmt " and "data" (the first 16, each up to 64 KiB).
struct RiffChunk {
  std::string id;
  std::vector<uint8_t> body;
};

// What the header says about a readable file.
struct AudioFileInfo {
  std::string container;  // "WAV", "RF64", "W64", "FLAC", "AIFF"
  int32_t sampleRate = 0;
  int32_t channels = 0;    // in the file
  int32_t formatCode = 0;  // 8, 16, 24, 32, or 33 for float (also 64-bit float)
  int32_t bits = 0;        // bits per sample: 8 .. 32, 64 for double floats
  int64_t frames = 0;      // as the header announces them
  WavFormatRecord format;  // RIFF files only; otherwise derived from the above
  std::vector<RiffChunk> chunks;
};

// Which two channels of a file with more than two become left and right (0-based).
struct ChannelChoice {
  int left = 0;
  int right = 1;
};

// One open file read front to back. Every failure throws WavError.
class AudioFileStream {
 public:
  AudioFileStream();
  ~AudioFileStream();
  AudioFileStream(const AudioFileStream&) = delete;
  AudioFileStream& operator=(const AudioFileStream&) = delete;

  // Regular files only: a FIFO or device is refused without waiting on it.
  void Open(const std::string& path, ChannelChoice choice = {});
  const AudioFileInfo& info() const;
  // 1 for a mono file, else 2.
  int outputChannels() const;
  // The next frames into left and right (a mono file fills both), at most
  // min(left.size(), right.size()); 0 at the end. A file that ends before the
  // frames its header announces is damaged.
  size_t Read(std::span<float> left, std::span<float> right);
  int64_t framesRead() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class WavReader {
 public:
  // A new waveform holding the whole file; mono files fill both channels.
  // Throws WavError with one of the reader texts; on failure the reader's
  // fields keep their previous values. `maxFrames` (when positive) refuses
  // longer files before reading them.
  Waveform Read(const std::string& path, ChannelChoice choice = {}, int64_t maxFrames = 0);

  int32_t sampleRate = 0;
  int32_t bits = 0;  // the file's bits per sample, 32 for float files (64 for double)
  int32_t channels = 0;  // 1 or 2: what the analysis receives
  int32_t fileChannels = 0;
  int32_t bytesPerSample = 0;
  int32_t deviceIndex = 0;  // always 0 for a file
  int32_t frames = 0;
  WavFormatRecord format;
  std::string container;
  std::vector<RiffChunk> chunks;

  // 8, 16, 24, 32, or 33 for float files.
  int32_t formatCode() const { return code_; }
  // The file's stream description: rate, format code, channels (1 or 2).
  StreamFormat streamFormat() const;

 private:
  int32_t code_ = 0;
};

// The header of `path` (throws WavError like Read), e.g. to ask for channels.
AudioFileInfo ProbeAudioFile(const std::string& path);

// The channels to read from `path`: the first two, or for a file of more
// than two those the user picks (empty when cancelled). Throws WavError.
std::optional<ChannelChoice> AskChannels(UserInteraction& ui, const std::string& path);

// "2,3" (1-based, as the user counts) into a choice; false when malformed.
bool ParseChannelChoice(const std::string& text, ChannelChoice& out);

}  // namespace tsaa
