// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the device subcommands share: the device flags (--out, --in, --rate,
// --format) and a device manager built over the real device kinds.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/device_events.h"
#include "app/audio/device_manager.h"
#include "app/base/global_options.h"
#include "app/cli/cli_command.h"

namespace tsaa::cli {

struct AudioFlags {
  std::optional<std::string> out;  // an index, a name or a unique part of one
  std::optional<std::string> in;
  std::optional<int> rate;
  std::optional<int> format;
  std::vector<std::string> jackIn;  // --jack-in LEFT,RIGHT: JACK ports by name
  std::vector<std::string> jackOut;
};

// Consumes --out, --in, --rate, --format, --jack-in or --jack-out at args[i];
// false when args[i] is none of them.
bool TakeAudioFlag(const Args& args, size_t& i, AudioFlags& flags);

// The device kinds and their lists; events are delivered on this thread.
struct AudioRig {
  DeviceEvents events;
  AudioDeviceManager manager{&events};
  explicit AudioRig(bool allAlsaDevices = false);
};

// Both stream formats from the settings with the flags applied, the JACK
// ports chosen by name, and the sound-card options (bit-transparent open,
// mono). UsageError on an unknown entry, rate or format. Returns the warnings
// (also printed) of a stored device that is gone.
std::vector<std::string> ApplyAudio(AudioDeviceManager& manager, const Settings& settings, const AudioFlags& flags);

}  // namespace tsaa::cli
