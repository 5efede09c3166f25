// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tsaa {
#define TSAA_VERSION_TEXT "6.0.4"
inline constexpr const char* kProgramVersion = TSAA_VERSION_TEXT;
// Adjacent string literals join at compile time, so the title carries the version text.
inline constexpr const char* kProgramTitle = "Tessaro Audio Analyzer " TSAA_VERSION_TEXT;
const char* ProgramTitle();
}  // namespace tsaa
