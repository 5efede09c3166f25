// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Microphone data files (".mdf") and plain-text calibration files (".txt",
// ".cal", ".frd": frequency, dB and an optional phase per line): a measurement
// microphone's or a sound card's response as a table, loaded as a
// frequency-response result on the grid of a measured one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/said_texts.h"
#include "app/results/result_set.h"

namespace tsaa {

namespace said {
// Why a calibration text file is refused; %1 the line.
inline constexpr SaidText kCalibrationNotPair{810, "Invalid calibration file, line %1: expected a frequency and a level."};
inline constexpr SaidText kCalibrationOutOfRange{811, "Invalid calibration file, line %1: a value is out of range."};
inline constexpr SaidText kCalibrationNotIncreasing{
    812, "Invalid calibration file, line %1: the frequencies must increase."};
inline constexpr SaidText kCalibrationTooFew{813, "Invalid calibration file: it holds fewer than two points."};
}  // namespace said

struct MicrophoneTable {
  std::string model;
  std::string serial;
  std::vector<float> frequencies;  // Hz, strictly increasing
  std::vector<float> levels;       // dB
  std::string sensitivity;         // a calibration file's sensitivity header, shown but not applied
};

// Files above this size are refused before they are read.
inline constexpr long long kMaxCalibrationFileBytes = 16LL * 1024 * 1024;

// Parses the MDF item grammar; empty when the text does not follow it, when a
// value is not finite or out of range, when the frequencies do not strictly
// increase, or when the data lines are not exactly the announced number.
std::optional<MicrophoneTable> ParseMicrophoneText(std::string_view text);

// Parses a plain-text calibration file: lines of frequency and dB (and any
// further numbers, e.g. the phase) separated by spaces, tabs, commas or
// semicolons; lines starting with *, #, ; or " are comments, among them a
// sensitivity header such as `*1000Hz -38.6` or `"Sens Factor =-1.2dB, SERNO:
// 7001234"`; leading text lines before the first number row are column
// headings. On failure `error` says why, with the line number.
std::optional<MicrophoneTable> ParseCalibrationText(std::string_view text, SaidLine* error = nullptr);

// Straight-line interpolation in the segment that holds f; outside the table
// the end values hold. Needs at least one point.
float MicrophoneLevelAt(const MicrophoneTable& table, float frequency);

enum class MicrophoneFileStatus {
  Done,
  CannotOpen,  // missing, no permission, or a read error
  NotRegular,  // a folder, FIFO, socket or device
  TooLarge,    // above kMaxCalibrationFileBytes
  Invalid,     // does not parse, or the base has no curves
};

struct MicrophoneFileOutcome {
  MicrophoneFileStatus status = MicrophoneFileStatus::Done;
  bool mdf = false;    // named *.mdf: the open failures speak of an MDF file
  // A calibration text file's parse error (the line number its argument);
  // no text for an MDF file.
  std::optional<SaidLine> reason;

  bool ok() const { return status == MicrophoneFileStatus::Done; }
  explicit operator bool() const { return ok(); }
};

// Reads `path` (an MDF file when it is named *.mdf or starts with "MDF", else a
// calibration text file) and builds a copy of `base` (format, frequency list,
// channels) carrying the table's levels in every channel, its figures
// recomputed and named "<model> #<serial>" (a text file: its name, and the
// serial number of its header when there is one); stores it at position 0 of
// `out` (other positions emptied). `sensitivity` receives the file's
// sensitivity header, if any. Unless Done, `out` is untouched.
MicrophoneFileOutcome ReadMicrophoneFile(const std::string& path, const TestDataFR& base, ResultSet& out,
                                         std::string* sensitivity = nullptr);

}  // namespace tsaa
