#pragma once
// Checking a recording against the stimulus the generator produced: dropouts
// (runs of held samples where the stimulus moves, lost or inserted blocks
// where the recording falls out of step), clipping and the clock offset
// between playback and recording.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/results/test_data.h"
#include "app/run/run_texts.h"
#include "signal/buffer_ops.h"
#include "signal/waveform.h"

namespace tsaa {

inline constexpr const char* kWrongSignalText = said::kWrongSignal.english;

// One test's stretch in the test block.
struct TestStretch {
  int32_t test = 0;  // catalogue index
  int32_t at = 0;
  int32_t length = 0;
};

struct Dropout {
  int32_t test = 0;     // catalogue index
  double time = 0.0;    // seconds from the start of the recording
  int32_t samples = 0;  // held samples, or the size of the lost or inserted block
};

struct IntegrityReport {
  double clockOffsetPpm = 0.0;
  std::vector<Dropout> dropouts;
  std::vector<int32_t> clipped;  // catalogue indices
  // False when the stretches do not hold the selected tests' signals.
  bool matchesSelection = true;
  // Channels (0 left, 1 right) that hold none of their own stimulus: silent,
  // not connected, or only noise and hum.
  std::vector<int32_t> emptyChannels;
};

struct IntegrityInput {
  const Waveform* recorded = nullptr;  // the test block cut from the recording (normalised)
  int32_t available = 0;               // samples of it the recording held
  const Waveform* stimulus = nullptr;  // the generated test block
  std::vector<TestStretch> stretches;
  float gain[2] = {1.0f, 1.0f};  // stimulus to recorded block, from the sync tone
  float factor = 1.0f;           // the normalisation applied to the recording
  int32_t bits = 33;             // the recording's format code
  int32_t blockStart = 0;        // where the block starts in the recording
  int32_t syncAt = 0;            // the sync tone's start, in block samples (negative)
  // When set, the stimulus is made only where asked: the check asks for the
  // ranges of block samples it is about to read (all edges at once first).
  std::function<void(std::span<const SampleWindow>)> makeStimulus;
};

// The clock offset is positive when the recording holds more samples than
// were played in the same time.
IntegrityReport CheckIntegrity(const IntegrityInput& input);

}  // namespace tsaa

namespace tsaa {

// One line per problem: each empty channel, each dropout (test, time, length),
// each clipped test, each test of `missing` (catalogue indices of selected
// tests without result), in `words` (the numbers read the same in every language).
std::vector<std::string> ProblemTexts(const IntegrityReport& report, const std::vector<int32_t>& missing,
                                      const SayWords& words = EnglishWords);
// The same lines, typed, to be worded by whoever shows them.
std::vector<SaidLine> SaidProblems(const IntegrityReport& report, const std::vector<int32_t>& missing);

}  // namespace tsaa
