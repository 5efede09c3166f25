// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// Small helpers for tests that start outside programs (sound servers).
namespace tsaa::check {
// Full path of an executable found on PATH, or empty.
std::string FindOnPath(const std::string& program);
// The last 600 bytes of a log file, for failure messages.
std::string Tail(const std::string& file);
}  // namespace tsaa::check
