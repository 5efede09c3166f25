#pragma once
// Microphone data files (".mdf"): a measurement microphone's response as a
// text table, loaded as a frequency-response result on the grid of a measured one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/results/result_set.h"

namespace tsaa {

class UserInteraction;

struct MicrophoneTable {
  std::string model;
  std::string serial;
  std::vector<float> frequencies;  // Hz, expected ascending
  std::vector<float> levels;       // dB
};

// Parses the item grammar; empty when the text does not follow it.
std::optional<MicrophoneTable> ParseMicrophoneText(std::string_view text);

// Straight-line interpolation in the segment that holds f; below the table the
// first segment and at or above its second-last frequency the last segment
// are extended. Needs at least two points.
float MicrophoneLevelAt(const MicrophoneTable& table, float frequency);

// Reads `path` and builds a copy of `base` (format, frequency list, channels)
// carrying the microphone's levels in every channel, its figures recomputed and
// named "<model> #<serial>"; stores it at position 0 of `out` (other positions
// emptied). On false a message has been shown and `out` is untouched.
bool ReadMicrophoneFile(const std::string& path, const TestDataFR& base, ResultSet& out, UserInteraction& ui);

}  // namespace tsaa
