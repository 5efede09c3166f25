// SPDX-License-Identifier: GPL-3.0-or-later
// The settings loader on an arbitrary settings file, followed by what the
// program does next with it: the options tree is copied into the options.

#include "app/base/global_options.h"
#include "app/run/settings_store.h"
#include "signal/stream_format.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One name for every input: the settings layer keeps each file it has seen
  // in a cache and would otherwise grow without end. It notices the new
  // contents by the file's size and time.
  const std::string path = fuzz::ScratchFile("conf", data, size);
  Settings s = SettingsStore(path).Load();
  fuzz::Require(s.skinNum == 0 || s.skinNum == 1, "a known look");
  fuzz::Require(s.specWindowWidth >= 100 && s.specWindowWidth <= 8192, "a graph window no larger than 8192");
  fuzz::Require(s.specWindowHeight >= 100 && s.specWindowHeight <= 8192, "a graph window no larger than 8192");
  fuzz::Require(IsListedSampleRate(s.output.samp * 10) && IsListedSampleRate(s.input.samp * 10), "a listed rate");
  fuzz::Require(s.calFreq >= 10 && s.calFreq <= 96000, "a calibration tone above 0 Hz");
  GlobalOptions options;
  ApplyOptions(s, options);
  fuzz::Require(options.frLow <= options.frHigh, "the response band is ordered");
  return 0;
}
