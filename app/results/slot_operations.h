// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Operations on the results of a slot that need no window: the sampling-mode
// line, the subtraction of one frequency response from another, and loading a
// microphone data file in the form of a slot's frequency response. The results
// window and tsaa-cli both use them and tell the outcomes in their own words.

#include <string>

#include "app/results/microphone_file.h"
#include "app/results/result_set.h"

namespace tsaa {

// "16-bit, 44.1 kHz" (bits 8, 16, 24, 32; 33 shows as 32) or "44.1 kHz", from the
// first result of the slot in row order; empty for an empty slot.
std::string SamplingModeText(const ResultSet& slot);

// The slot name a loaded set carries: the name of its first result.
std::string FirstResultName(const ResultSet& slot);

enum class SubtractOutcome { Done, NoData, RateMismatch, ShapeMismatch };

// Corrected level -= reference level for every channel and point (the
// frequencies are not compared), then the four figures from channel 0 over
// 20 Hz .. 20 kHz and 40 Hz .. 15 kHz and the summary. Nothing changes unless
// the outcome is Done.
SubtractOutcome SubtractResponse(TestDataFR& corrected, const TestDataFR& reference);

// Subtracts the frequency response of `reference` from that of `corrected`;
// NoData when either slot has none.
SubtractOutcome SubtractSlots(ResultSet& corrected, const ResultSet& reference);

struct MicrophoneLoadOutcome {
  bool slotHasResponse = true;  // false: the slot holds no frequency response to load against
  MicrophoneFileOutcome file;

  bool ok() const { return slotHasResponse && file.ok(); }
  explicit operator bool() const { return ok(); }
};

// Reads a microphone data file or a calibration text file against the slot's
// frequency response; on success `out` holds only the microphone's response
// (position 0), named "<model> #<serial>", and `sensitivity` the file's
// sensitivity header, if any.
MicrophoneLoadOutcome LoadMicrophoneForSlot(const std::string& path, const ResultSet& slot, ResultSet& out,
                                            std::string* sensitivity = nullptr);

}  // namespace tsaa
