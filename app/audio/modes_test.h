// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which sample formats and rates the selected devices accept, found by opening
// and closing them only: the modes table (4 rates x 5 formats) and the ping of
// the current setting. Device failures here are verdicts, never messages.

#include <array>
#include <cstdint>
#include <string>

namespace tsaa {

class AudioDeviceManager;
class UserInteraction;

// Verdict codes of one cell.
enum ModeVerdict : int32_t {
  kModeNone = 0,       // "-": neither direction opens (also: 192 kHz not tested)
  kModePlayback = 1,   // "P"
  kModeRecording = 2,  // "R"
  kModeSeparate = 3,   // "P,R": both open, not at the same time
  kModeDuplex = 4,     // "D": the output opens while the input is open
  kModeResampled = 5,  // "D~": full duplex, but a sound server converts the rate
};

inline constexpr int32_t kModeRates[4] = {44100, 48000, 96000, 192000};
inline constexpr int32_t kModeFormats[5] = {8, 16, 24, 32, 33};

// Rate-major: cell = rate index * 5 + format index.
struct ModesTable {
  std::array<int32_t, 20> cells{};
  int32_t at(int rateIndex, int formatIndex) const { return cells[size_t(rateIndex * 5 + formatIndex)]; }
};

// "-", "P", "R", "P,R", "D", "D~"; "-" for an unknown code.
const char* ModeVerdictText(int32_t code);

// Kinds of CheckMode.
enum ModeKind : int { kCheckDuplex = 0, kCheckPlayback = 1, kCheckRecording = 2 };

struct ModeCheck {
  bool works = false;
  std::string failure;  // the device's text for the first failure; empty when it works
};

// Whether the kind of operation works with the manager's current formats and
// devices. Shows its own progress window.
ModeCheck CheckMode(AudioDeviceManager& manager, UserInteraction& ui, int kind);

// Tries every rate (192000 only when `test192k`) and format with the manager's
// selected output and input entries. Leaves the manager's formats at the last
// combination tried.
ModesTable RunModesTest(AudioDeviceManager& manager, UserInteraction& ui, bool test192k);

struct PingResult {
  bool playback = false;
  bool recording = false;
  bool duplex = false;
};

// CheckMode for playback, recording and full duplex in that order.
PingResult Ping(AudioDeviceManager& manager, UserInteraction& ui);
// "Playback:     OK\nRecording:    FAILED\nPlay+rec:     FAILED" (caption
// said::kPingCaption), in the language `ui` speaks; English without one.
std::string PingText(const PingResult& result, const UserInteraction* ui = nullptr);

}  // namespace tsaa
