// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failure inside a run or an analysis, carrying the text the user is shown.
// Each caller that catches one puts its own sentence in front.

#include <stdexcept>
#include <string>

namespace tsaa {

class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace tsaa
