// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/alsa_entries.h"

namespace tsaa {

bool IsAlsaDeviceEntry(std::string_view pcmName) {
  // Families of plugins that convert or mix in front of a device; "surround51:CARD=x"
  // and "samplerate_best" belong to theirs by prefix.
  static constexpr std::string_view kPluginFamilies[] = {
      "lavrate", "lavcrate", "samplerate", "speexrate", "upmix", "vdownmix", "oss",   "speex",
      "a52",     "dmix",     "dsnoop",     "surround",  "iec958", "usbstream", "dpl", "vdpau"};
  const std::string_view base = pcmName.substr(0, pcmName.find(':'));
  if (base == "null") return false;
  for (std::string_view family : kPluginFamilies)
    if (base.substr(0, family.size()) == family) return false;
  return true;
}

}  // namespace tsaa
