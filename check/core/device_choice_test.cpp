// SPDX-License-Identifier: GPL-3.0-or-later
// Devices chosen by name: stored choices follow their device when the list
// order changes, and a user's text names an entry by index, name or part.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audio/device_choice.h"

namespace tsaa {
namespace {

std::vector<DeviceInfo> List(std::initializer_list<const char*> names) {
  std::vector<DeviceInfo> list;
  for (const char* n : names) {
    DeviceInfo d;
    FillDeviceInfo(d, "", n);
    list.push_back(d);
  }
  return list;
}

TEST(DeviceChoice, StoredNameFollowsTheDeviceWhenTheOrderChanges) {
  // Saved while the sink was entry 11; a new plugin moved it to 12.
  const auto before = List({"[ALSA] default", "[ALSA] hw:0", "[PulseAudio] Null Output"});
  const auto after = List({"[ALSA] default", "[ALSA] hw:0", "[ALSA] upmix", "[PulseAudio] Null Output"});
  const DeviceChoice was = ResolveStoredDevice(before, 2, "[PulseAudio] Null Output", "output");
  EXPECT_EQ(was.index, 2);
  EXPECT_TRUE(was.warning.empty());
  const DeviceChoice now = ResolveStoredDevice(after, 2, "[PulseAudio] Null Output", "output");
  EXPECT_EQ(now.index, 3);
  EXPECT_TRUE(now.warning.empty()) << now.warning;
}

TEST(DeviceChoice, IndexOnlyWhenTheNameIsGoneAndThenAWarning) {
  const auto list = List({"[ALSA] default", "[ALSA] hw:0", "[ALSA] hw:1"});
  struct Case {
    int storedIndex;
    const char* storedName;
    int index;
    bool warns;
  };
  for (const Case c : {Case{2, "", 2, false},              // settings from before names were stored
                       Case{7, "", 0, false},              // an index past the end, no name: entry 0
                       Case{1, "[USB] Interface", 1, true},  // the named device is unplugged
                       Case{9, "[USB] Interface", 0, true},
                       Case{0, "[ALSA] hw:1", 2, false}}) {
    const DeviceChoice got = ResolveStoredDevice(list, c.storedIndex, c.storedName, "input");
    EXPECT_EQ(got.index, c.index) << c.storedIndex << " " << c.storedName;
    EXPECT_EQ(!got.warning.empty(), c.warns) << got.warning;
  }
  const DeviceChoice gone = ResolveStoredDevice(list, 1, "[USB] Interface", "input");
  EXPECT_EQ(gone.warning, "The input device \"[USB] Interface\" is not present; using entry 1 \"[ALSA] hw:0\" instead.");
  // A name must match whole: a stored name is never taken as a part of another.
  EXPECT_EQ(ResolveStoredDevice(list, 0, "hw:1", "input").index, 0);
}

TEST(DeviceChoice, EmptyListFallsBackToEntryZeroWithAWarning) {
  const DeviceChoice got = ResolveStoredDevice({}, 3, "[ALSA] hw:0", "output");
  EXPECT_EQ(got.index, 0);
  EXPECT_EQ(got.warning, "The output device \"[ALSA] hw:0\" is not present; using entry 0 instead.");
}

TEST(DeviceChoice, UserTextIsAnIndexANameOrAUniquePart) {
  const auto list = List({"[ALSA] default", "[ALSA] hw:0,0 Intel PCH", "[ALSA] hw:1,0 USB Audio",
                          "[PulseAudio] Null Output", "[PulseAudio] Null Output 2"});
  struct Case {
    const char* text;
    int index;  // -1: refused
    const char* error;
  };
  for (const Case c : {Case{"0", 0, ""}, Case{"4", 4, ""}, Case{"5", -1, "no output entry 5 (see 'tsaa-cli devices')"},
                       Case{"-1", -1, "no output entry -1 (see 'tsaa-cli devices')"},
                       Case{"usb", 2, ""}, Case{"intel pch", 1, ""},
                       // exact (case-blind) beats being part of a longer name
                       Case{"[pulseaudio] null output", 3, ""}, Case{"Null Output 2", 4, ""},
                       Case{"hw:", -1,
                            "\"hw:\" matches several output devices: 1 \"[ALSA] hw:0,0 Intel PCH\", 2 \"[ALSA] hw:1,0 "
                            "USB Audio\"; give more of the name or the index"},
                       Case{"Firewire", -1, "no output device matches \"Firewire\" (see 'tsaa-cli devices')"},
                       Case{"  ", -1, "empty output device name"}}) {
    int index = -7;
    std::string error;
    const bool ok = FindDevice(list, c.text, "output", index, error);
    EXPECT_EQ(ok, c.index >= 0) << c.text;
    if (c.index >= 0) EXPECT_EQ(index, c.index) << c.text;
    else EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace tsaa
