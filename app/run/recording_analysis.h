// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the test block in a recording by correlation with the known sync
// tone: position, polarity of each channel, optional level normalisation,
// extraction of the block.

#include <cstdint>
#include <optional>
#include <string>

#include "app/run/run_tests.h"
#include "app/run/run_texts.h"
#include "signal/waveform.h"

namespace tsaa {

inline constexpr const char* kNotRecordedText = said::kNotRecorded.english;
inline constexpr const char* kNoSignalText =
    "Cannot detect test signal in the recorded waveform.\nProbably the input level is too low. Try to check I/O "
    "levels.\nNo hardware error occured.";
inline constexpr const char* kNoSyncText = said::kNoSync.english;
inline constexpr const char* kTooShortText = said::kTooShort.english;

// The test block cut from a recording. When the recording ends early the
// block is still `length` samples long, silent past `available`.
struct ExtractedBlock {
  Waveform block;
  int32_t available = 0;
  // Where the block starts in the recording.
  int32_t start = 0;
  // The factor the normalisation applied (1 without it).
  float factor = 1.0f;
  // Each channel's gain from the generated sync tone to the returned block
  // (negative when the channel arrives inverted).
  float gain[2] = {1.0f, 1.0f};
};

struct SyncSearch {
  float calFreq = 1000.0f;
  bool normalize = true;
  SignalTiming timing;
  // Samples that must follow the lead for anything to be analysed; -1 for
  // the whole block. A recording cut short is then still searched and
  // analysed as far as it goes.
  int32_t required = -1;
};

// Locates the sync tone (with the silence around it) by normalised
// correlation, at any level down to the noise, and returns the `length`
// samples of the test block. Sets each polarity byte to 1 when that channel
// arrives inverted (unchanged when the channel holds no trace of the tone).
// Empty when the recording cannot hold the lead and the required samples (it
// was "not recorded properly"); throws RunFailure when the tone cannot be
// found (a silent recording, or one that starts after the tone). With
// normalize on, the whole recording is scaled first.
std::optional<ExtractedBlock> FindTestSignal(Waveform& recording, int32_t length, uint8_t* polarityLeft,
                                             uint8_t* polarityRight, const SyncSearch& search);

// Samples of both channels that are NaN or infinite; such a recording (a
// broken float file or device) cannot be analysed: one of them would turn the
// normalisation and every figure into nonsense.
int64_t CountNonFiniteSamples(const Waveform& recording);
// The error shown for `bad` such samples.
std::string NonFiniteText(int64_t bad, const SayWords& words = EnglishWords);

// Sample indices of [first, first + count) where either channel exceeds
// `limit` (0.99 of full scale, times the normalisation factor for a block).
int32_t CountClippedSamples(const Waveform& block, int32_t first, int32_t count, float limit = 0.99f);
inline int32_t CountClippedSamples(const Waveform& block, int32_t count) { return CountClippedSamples(block, 0, count); }
// The clipping warning for `clipped` of `total` samples.
std::string ClippingText(int32_t clipped, int32_t total, const SayWords& words = EnglishWords);

}  // namespace tsaa
