// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Result files (".sav", ".sac"): the results of one slot, its polarity flags and
// three lines of text. Written as version 249; every older layout is read.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/results/result_set.h"

namespace tsaa {

class UserInteraction;

inline constexpr uint8_t kResultFileVersion = 249;
inline constexpr size_t kResultFileHeaderSize = 151;
inline constexpr size_t kResultFileTextSize = 50;       // each text: at most 49 bytes and a NUL
inline constexpr int32_t kResultEntryLimit = 589824;    // largest entry accepted

struct ResultFileHeader {
  uint8_t version = kResultFileVersion;  // as read; the writer always writes 249
  std::string deviceName;
  std::string conditions;
  std::string comments;
};

// The 151 header bytes: version 249 and the three texts, each cut to 49 bytes
// (at a UTF-8 character boundary) and padded with zeros.
std::vector<uint8_t> EncodeResultFileHeader(const ResultFileHeader& header);

// The whole file image that WriteResultFile stores.
std::vector<uint8_t> EncodeResultFile(const ResultFileHeader& header, const ResultSet& results,
                                      const PolarityFlags& flags);

// Writes through a temporary file in the same folder renamed over `path`, so a
// failed save never leaves a half-written file. Failures are told through `ui`
// (caption "Error", warning icon) and return false.
bool WriteResultFile(const std::string& path, const ResultFileHeader& header, const ResultSet& results,
                     const PolarityFlags& flags, UserInteraction& ui);

// Asked with the header's texts before any entry is read; false cancels the load.
using ResultFileConfirm = std::function<bool(const ResultFileHeader&)>;

// An OK/Cancel question "Load test results?" listing the three texts.
ResultFileConfirm ConfirmLoadWithQuestion(UserInteraction& ui);

// Reads a result file. On true `results`, `flags` and (when given) `header` hold
// what the file gives; every result carries the device name. On false they are
// left untouched and a message has been shown (except when `confirm` cancelled).
// A test whose block does not rebuild is left out silently.
bool ReadResultFile(const std::string& path, ResultSet& results, PolarityFlags& flags, ResultFileHeader* header,
                    const ResultFileConfirm& confirm, UserInteraction& ui);

// The same over a file image already in memory.
bool ReadResultBytes(std::span<const uint8_t> file, ResultSet& results, PolarityFlags& flags,
                     ResultFileHeader* header, const ResultFileConfirm& confirm, UserInteraction& ui);

}  // namespace tsaa
