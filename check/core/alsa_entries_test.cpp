// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA list offers devices, not the converters and mixers beside them.

#include <gtest/gtest.h>

#include "app/audio/alsa_entries.h"

namespace tsaa {
namespace {

// Checks IsAlsaDeviceEntry on names as ALSA lists them. Sound servers, card-qualified device
// prefixes and user-defined names pass, while rate converters, mixers, splitters and other
// processing plugins are rejected, each failure printing the offending name.
TEST(AlsaEntries, DevicesStayPluginsGo) {
  // Plain names with no card suffix, such as "my_interface", must pass too, so a user's own
  // definitions stay listed.
  for (const char* kept : {"pipewire", "pulse", "jack", "sysdefault", "sysdefault:CARD=PCH", "front:CARD=PCH,DEV=0",
                           "hw:CARD=PCH,DEV=0", "plughw:CARD=USB,DEV=0", "default:CARD=PCH", "hdmi:CARD=NVidia,DEV=0",
                           "my_interface", "tsaa_s16only"})
    EXPECT_TRUE(IsAlsaDeviceEntry(kept)) << kept;
  // The same prefixes stay hidden whether bare or with a ":CARD=" suffix, as dmix and dsnoop show.
  for (const char* hidden : {"null", "lavrate", "lavrate_higher", "samplerate", "samplerate_best", "speexrate",
                             "speexrate_medium", "upmix", "vdownmix", "oss", "speex", "a52", "dmix:CARD=PCH,DEV=0",
                             "dsnoop:CARD=PCH,DEV=0", "surround51:CARD=PCH,DEV=0", "iec958:CARD=PCH,DEV=0",
                             "usbstream:CARD=PCH"})
    EXPECT_FALSE(IsAlsaDeviceEntry(hidden)) << hidden;
}

}  // namespace
}  // namespace tsaa
