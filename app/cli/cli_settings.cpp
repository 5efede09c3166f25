// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_settings.h"

#include <algorithm>

#include "app/run/library_binding.h"
#include "app/run/settings_store.h"
#include "app/run/test_catalogue.h"

namespace tsaa::cli {

// The flags are checked in the order --config, --set, --tests. --set values accumulate; for the
// other two, the last one given wins.
bool TakeSettingsFlag(const Args& args, size_t& i, SettingsFlags& flags) {
  std::string value;
  if (TakeValue(args, i, "--config", value)) {
    flags.configPath = value;
    return true;
  }
  if (TakeValue(args, i, "--set", value)) {
    flags.sets.push_back(value);
    return true;
  }
  if (TakeValue(args, i, "--tests", value)) {
    flags.tests = value;
    return true;
  }
  return false;
}

Settings LoadSettings(const SettingsFlags& flags) {
  // An empty path uses the default store.
  SettingsStore store = flags.configPath.empty() ? SettingsStore() : SettingsStore(flags.configPath);
  // A fault with the file itself is refused before loading. Of the faults found while loading,
  // only the first is reported.
  if (const std::string fault = store.FileFault(); !fault.empty())
    throw UsageError("settings file " + store.path() + ": " + fault);
  std::vector<std::string> faults;
  Settings settings = store.Load(&faults);
  if (!faults.empty()) throw UsageError("settings file " + store.path() + ": " + faults.front());
  for (const std::string& s : flags.sets) {
    const size_t eq = s.find('=');
    // The split is at the first '=', so "A=b=c" sets A to "b=c". "=x" has an empty key and is
    // refused, while "KEY=" passes an empty value to SetOption.
    if (eq == std::string::npos || eq == 0) throw UsageError("--set needs KEY=VALUE, got '" + s + "'");
    std::string error;
    if (!SetOption(settings, s.substr(0, eq), s.substr(eq + 1), &error))
      throw UsageError("--set " + s + ": " + (error.empty() ? std::string("not accepted") : error));
  }
  // The process-wide options are filled only after every --set has been applied.
  ApplyOptions(settings, Options());
  return settings;
}

// Splits the list at commas, trims spaces and tabs and upper-cases each key, so " thd ,fr" selects
// THD and FR. Empty items are skipped. The result is sorted and duplicates are removed. Without a
// list, enabled test i gives index i + 1.
std::vector<int32_t> Selection(const Settings& settings, const std::optional<std::string>& list) {
  std::vector<int32_t> out;
  if (list) {
    std::string rest = *list;
    size_t start = 0;
    // The "<=" lets the text after the last comma be read as a key. A list that ends in a comma
    // yields one empty key, which is skipped.
    while (start <= rest.size()) {
      size_t comma = rest.find(',', start);
      if (comma == std::string::npos) comma = rest.size();
      std::string key = rest.substr(start, comma - start);
      key.erase(0, key.find_first_not_of(" \t"));
      // A key of blanks only is emptied by the line above, and find_last_not_of then gives npos +
      // 1 == 0, so this erase does nothing.
      key.erase(key.find_last_not_of(" \t") + 1);
      std::string upper = key;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      if (!key.empty()) {
        const int index = TestIndexFromKey(upper);
        if (index < 0)
          throw UsageError("unknown test '" + key + "' (known: FR, NL, DR, THD, IMD, CT, SIMD, FRS, THDAC)");
        out.push_back(index);
      }
      start = comma + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  } else {
    for (int i = 0; i < kEnabledTestCount; ++i)
      if (settings.enabledTests[size_t(i)]) out.push_back(i + 1);
  }
  // Also reached by a list such as ",," that names no test.
  if (out.empty()) throw Failure("Please select some tests first.");
  return out;
}

void CheckOptionsFor(int32_t sampleRate, const std::vector<int32_t>& selection) {
  if (const std::optional<SaidLine> why = CheckTestOptions(Options(), sampleRate, selection)) throw UsageError(English(*why));
}

int32_t AdaptToRate(const Settings& settings) { return settings.testType == 0 ? 1 : 0; }

namespace {

StreamFormat FromStored(const StoredFormat& stored) {
  StreamFormat f;
  // The stored rate is in tens of hertz, so 4410 becomes 44100. The product is computed in 64 bits
  // and clamped to 0..1000000.
  f.sampleRate = int32_t(std::clamp<int64_t>(int64_t(stored.samp) * 10, 0, 1000000));  // a stored value never overflows
  f.bits = stored.res;
  // The stored format carries no channel count; two channels are always used.
  f.channels = 2;
  f.bytesPerSample = BytesPerSample(stored.res);
  f.deviceIndex = stored.dev;
  return f;
}

}  // namespace

StreamFormat OutputFormat(const Settings& settings) { return FromStored(settings.output); }
StreamFormat InputFormat(const Settings& settings) { return FromStored(settings.input); }

void LoadTestLibrary(TestLibrary& library) {
  if (!library.Load()) throw Failure("Cannot load TESTS.DLL library.\nTests will be disabled.\n" + library.error());
}

}  // namespace tsaa::cli
