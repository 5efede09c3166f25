/*
 * Holds the program's title with its version, and declares ProgramTitle.
 */
#pragma once

namespace tsaa {
inline constexpr const char* kProgramTitle = "Tessaro Audio Analyzer 6.0.4";
const char* ProgramTitle();
}  // namespace tsaa
