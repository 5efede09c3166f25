// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frequency response as an FRD text table ("frequency dB phase" per line,
// '*' comment lines), the form other measurement and crossover tools import.

#include <string>

#include "app/results/spectrum_data.h"

namespace tsaa {

// Channel `channel` of `curve` (its first `points` points); the phase column
// is 0 because the program measures magnitudes only. `title` goes into the
// first comment line. Empty when the channel does not exist.
std::string FrdText(const FRData& curve, int channel, const std::string& title);

// The title line of a result's response: "<name>, frequency response, left channel".
std::string FrdTitle(const std::string& resultName, int channel);

}  // namespace tsaa
