// SPDX-License-Identifier: GPL-3.0-or-later
// The settings loader on an arbitrary settings file, followed by what the
// program does next with it: the options tree is copied into the options.

#include "app/base/global_options.h"
#include "app/run/settings_store.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One name for every input: the settings layer keeps each file it has seen
  // in a cache and would otherwise grow without end. It notices the new
  // contents by the file's size and time.
  const std::string path = fuzz::ScratchFile("conf", data, size);
  Settings s = SettingsStore(path).Load();
  fuzz::Require(s.skinNum == 0 || s.skinNum == 1, "a known look");
  GlobalOptions options;
  ApplyOptions(s, options);
  fuzz::Require(options.frLow <= options.frHigh, "the response band is ordered");
  return 0;
}
