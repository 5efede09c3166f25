// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The crosstalk test's tone table, module state of the library, rebuilt by
// every CTGenerateOutput and read by CTAnalyzeInput. Exposed to the unit tests.

#include <array>
#include <cstdint>

#include "tsaa_tests.h"

namespace tsaa::lib {

inline constexpr int kCrosstalkRows = 136;
// Every tone of the crosstalk multitone is played at this level.
inline constexpr float kCrosstalkToneLevel = -36.0f;

using CrosstalkTable = std::array<ToneEntry, kCrosstalkRows>;

// The table as the last generator (or analyzer, see crosstalk.cpp) left it.
const CrosstalkTable& CurrentCrosstalkTable();
// The sample rate the table was last built for; 0 before the first build.
float CrosstalkTableRate();

}  // namespace tsaa::lib
