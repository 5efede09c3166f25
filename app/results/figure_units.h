// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The unit of every figure a result names, and of its one-line summary, for
// machine-readable and text output.

#include <string_view>

#include "app/results/test_data.h"

namespace tsaa {

// "dB", "dB(A)", "dBFS" or "%"; empty for a figure the class does not name.
std::string_view FigureUnit(ResultKind kind, std::string_view figure);

// The unit of the summary text: "dB" for the response classes (both numbers),
// "dB(A)" for noise and dynamic range, "%" for the distortion classes.
std::string_view SummaryUnit(ResultKind kind);

}  // namespace tsaa
