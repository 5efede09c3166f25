// The settings loader on an arbitrary settings file, followed by what the
// program does next with it: the options tree is copied into the options.

#include <unistd.h>

#include "app/run/global_options.h"
#include "app/run/settings_store.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new name each time: the settings layer caches files by name and time.
  static unsigned run = 0;
  const std::string path = fuzz::ScratchFile(("conf-" + std::to_string(run++)).c_str(), data, size);
  Settings s = SettingsStore(path).Load();
  unlink(path.c_str());
  fuzz::Require(s.skinNum == 0 || s.skinNum == 1, "a known look");
  GlobalOptions options;
  ApplyOptions(s, options);
  fuzz::Require(options.frLow <= options.frHigh, "the response band is ordered");
  return 0;
}
