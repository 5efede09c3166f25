// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The multitone frequency-response module's table, for the modules and unit
// tests inside the library.

#include <cstdint>

#include "tsaa_tests.h"

namespace tsaa::lib {

constexpr int kFrRows = 136;

// Fills rows with the 136 tones (frequency, level; measured 0) for the rate.
void BuildFrTable(float sampleRate, bool absoluteFreqs, ToneEntry* rows);

// The module's table, as left by the last FRGenerateOutput (and measured by
// the last FRAnalyzeInput).
const ToneEntry* FrTable();

}  // namespace tsaa::lib
