// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which ALSA PCM names are devices a user would measure: the sound servers'
// entries, each card's entries and the user's own PCMs, not the rate
// converters, mixers and channel mappers ALSA lists beside them.

#include <string_view>

namespace tsaa {

bool IsAlsaDeviceEntry(std::string_view pcmName);

}  // namespace tsaa
