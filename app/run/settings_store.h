// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-user settings file: an INI file with the sections and keys the
// program has always used ("TestOptions", "EnabledTests", "WF", "WFOut",
// "WFIn", "LastDir", "System", "MRU folders"). Numbers with a fraction are
// stored as integers equal to 100 x the value, truncated toward zero.

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "app/base/global_options.h"

namespace tsaa {

// $XDG_CONFIG_HOME/Tessaro/Tsaa.conf, with ~/.config when XDG_CONFIG_HOME is unset.
std::string DefaultSettingsPath();

enum class SaveScope {
  Options,  // every value but the "System" section (written when the main window is destroyed)
  System,   // only "System"/"Width", "Height" (written when the main window closes)
  All,
};

class SettingsStore {
 public:
  explicit SettingsStore(std::string path = DefaultSettingsPath());
  const std::string& path() const { return path_; }

  // Missing or unreadable values take their defaults, and so do values out
  // of range, which are listed in `faults`. Test parameters always start at
  // their defaults (they are written but never read back).
  Settings Load(std::vector<std::string>* faults = nullptr) const;
  // Why the file cannot be read ("not a regular file", "larger than 16 MB"),
  // empty when it can or does not exist; Load then gives the defaults.
  std::string FileFault() const;
  // False when the file could not be written.
  bool Save(const Settings& settings, SaveScope scope = SaveScope::Options) const;

 private:
  std::string path_;
};

// Sets one value by its key name ("FR_LF", "UseMono", "Samp" ...), or by
// "Section/Key" where a name occurs in two sections ("WFOut/Res"). Numbers with
// a fraction are given as the user sees them (CalFreq=997.5, THDA=-3), every
// other value as stored (WFOut/Samp=4800); flags take 0/1, true/false, on/off;
// colours decimal or 0x hex. A value out of the option's range is refused.
// Returns false with a reason in `error`.
bool SetOption(Settings& settings, std::string_view key, std::string_view value, std::string* error = nullptr);

// The range of the number `field` points to (a member of `settings`), when
// it has one: for editors that refuse what the file and --set refuse.
std::optional<std::pair<double, double>> SettingRange(Settings& settings, const void* field);

// "Section/Key" of every stored value, in file order.
std::vector<std::string> SettingKeyNames();

// The stored integer for a number with a fraction: value x 100, truncated toward zero.
int32_t ToHundredths(float value);

}  // namespace tsaa
