// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Choosing a device entry by its name: stored settings and the command line
// name a device, because indices move when a plugin or a card comes or goes.

#include <string>
#include <string_view>
#include <vector>

#include "app/audio/abstract_device.h"

namespace tsaa {

struct DeviceChoice {
  int index = 0;
  std::string warning;  // empty when the stored name was found (or none was stored)
};

// The entry a stored choice means: the entry with `storedName` when there is
// one (the first, should two share it); otherwise `storedIndex` when it is in
// the list, else entry 0. Falling back from a stored name warns.
DeviceChoice ResolveStoredDevice(const std::vector<DeviceInfo>& list, int storedIndex, std::string_view storedName,
                                 std::string_view direction);

// The entry a user's text names: a whole number is an index; otherwise the
// entry whose name equals the text, or the only one containing it (both
// ignoring case). False with a reason in `error` when none or several match.
bool FindDevice(const std::vector<DeviceInfo>& list, std::string_view text, std::string_view direction, int& index,
                std::string& error);

}  // namespace tsaa
