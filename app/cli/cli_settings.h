// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every measuring subcommand shares: the settings file (--config), option
// overrides (--set KEY=VALUE), the test selection (--tests), the stream
// formats and the measurement library.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/global_options.h"
#include "app/cli/cli_command.h"
#include "signal/stream_format.h"

namespace tsaa {
class TestLibrary;
}

namespace tsaa::cli {

struct SettingsFlags {
  std::string configPath;  // empty: the user's settings file
  std::vector<std::string> sets;  // "KEY=VALUE"
  std::optional<std::string> tests;  // comma-separated "EnabledTests" keys
};

// Consumes --config, --set or --tests at args[i]; false when args[i] is none of them.
bool TakeSettingsFlag(const Args& args, size_t& i, SettingsFlags& flags);

// The stored settings with every --set applied (UsageError on a bad one), then
// copied into the process-wide options.
Settings LoadSettings(const SettingsFlags& flags);

// Catalogue indices of the --tests keys, or of the enabled tests when none
// were given, in catalogue order. UsageError on an unknown key; Failure when
// nothing is selected.
std::vector<int32_t> Selection(const Settings& settings, const std::optional<std::string>& list);

// 1 when the stored "Type" asks for rate-adapted test lengths.
// Refuses (exit 2) options that cannot serve `selection` at `sampleRate`:
// tones above 0.45 x the rate, a THD-at-tones signal over 10 minutes.
void CheckOptionsFor(int32_t sampleRate, const std::vector<int32_t>& selection);
int32_t AdaptToRate(const Settings& settings);

StreamFormat OutputFormat(const Settings& settings);
StreamFormat InputFormat(const Settings& settings);

// Loads libtests.so as the desktop program does; Failure when it cannot.
void LoadTestLibrary(TestLibrary& library);

}  // namespace tsaa::cli
