// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What shapes a test signal (the selected tests, the rate, the format and the
// options that set lengths and tones), carried in a RIFF chunk of its own
// after the samples of every test-signal WAV and saved recording, so that an
// analysis of the file uses the very selection and options it was made with.
// Players and editors skip the unknown chunk; the 44-byte header is unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/audio_file_reader.h"
#include "app/base/global_options.h"

namespace tsaa {

// The chunk's id.
inline constexpr const char* kSignalChunkId = "tsig";

struct SignalDescription {
  std::vector<int32_t> tests;  // catalogue indices 1..9, ascending
  int32_t sampleRate = 0;
  int32_t formatCode = 0;
  int32_t adaptToRate = 1;
  GlobalOptions options;  // only the signal-shaping values are carried
};

// The description of the signal `options` and the rest make.
SignalDescription DescribeSignal(const std::vector<int32_t>& tests, int32_t sampleRate, int32_t formatCode,
                                 int32_t adaptToRate, const GlobalOptions& options);

// The chunk's body: ASCII lines "key=value", numbers that read back exactly.
std::string SignalChunkText(const SignalDescription& d);
RiffChunk SignalChunk(const SignalDescription& d);

// The description in `text`, with `base` for every value the text does not
// carry; nullopt when the text is not a description this program can use
// (an unknown test, a value that is not a finite number, no test at all).
std::optional<SignalDescription> ParseSignalChunk(const std::string& text, const GlobalOptions& base);

// The first description chunk among `chunks`; nullopt when there is none.
// `damaged` is set when a chunk is there but cannot be used.
std::optional<SignalDescription> FindSignalDescription(const std::vector<RiffChunk>& chunks,
                                                       const GlobalOptions& base, bool* damaged = nullptr);

// The options of `target` that shape the signal, replaced by those of `from`.
void CopySignalOptions(const GlobalOptions& from, GlobalOptions& target);

// "FR, THD": the keys of catalogue indices.
std::string TestKeyList(const std::vector<int32_t>& tests);

}  // namespace tsaa
