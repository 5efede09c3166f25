// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress bar of tsaa-cli: the desktop program's progress texts and
// percentages as one line on stderr, redrawn in place. Only on a terminal,
// and not with --quiet, so that scripts and logs never see it.

#include <memory>
#include <string>

#include "app/base/user_interaction.h"

namespace tsaa::cli {

// --quiet: no progress bar even on a terminal.
void SetQuiet(bool quiet);
bool Quiet();

// A bar when stderr is a terminal and --quiet was not given; else a display
// that shows nothing.
std::unique_ptr<ProgressDisplay> OpenProgress();

// Prints a line to stderr without tearing an open bar: the bar is cleared
// first and drawn again below the line.
void PrintAboveProgress(const std::string& line);

}  // namespace tsaa::cli
