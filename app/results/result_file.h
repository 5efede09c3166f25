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

enum class ResultFileStatus {
  Done,
  Cancelled,        // the confirmation declined the load
  CannotOpen,       // missing, no permission
  Unreadable,       // not a regular file, or shorter than a header
  Corrupted,        // an entry's length or the trailer does not fit the file
  CannotCreate,     // the temporary file beside the target
  CannotWrite,      // the header, or the rename over the target
  WriteIncomplete,  // the entries: the older file stays as it was
};

// What a read or a write came to. A load that is Done may still have lost
// entries (cut off, or a block that does not rebuild): `dropped` names them in
// file order.
struct ResultFileOutcome {
  ResultFileStatus status = ResultFileStatus::Done;
  std::vector<ResultKind> dropped;

  bool ok() const { return status == ResultFileStatus::Done; }
  explicit operator bool() const { return ok(); }
};

// Writes through a temporary file in the same folder renamed over `path`, so a
// failed save never leaves a half-written file.
ResultFileOutcome WriteResultFile(const std::string& path, const ResultFileHeader& header, const ResultSet& results,
                                  const PolarityFlags& flags);

// Asked with the header's texts before any entry is read; false cancels the load.
using ResultFileConfirm = std::function<bool(const ResultFileHeader&)>;

// Reads a result file. When Done, `results`, `flags` and (when given) `header`
// hold what the file gives; every result carries the device name. Otherwise
// they are left untouched.
ResultFileOutcome ReadResultFile(const std::string& path, ResultSet& results, PolarityFlags& flags,
                                 ResultFileHeader* header, const ResultFileConfirm& confirm);

// The same over a file image already in memory.
ResultFileOutcome ReadResultBytes(std::span<const uint8_t> file, ResultSet& results, PolarityFlags& flags,
                                  ResultFileHeader* header, const ResultFileConfirm& confirm);

}  // namespace tsaa
