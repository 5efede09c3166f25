// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts of the windows: each window copies its language slots into its
// controls when it opens; a slot the loaded file leaves empty (or no file at
// all, as in tests) shows the built-in English text instead.

#include <QString>
#include <string>

#include "app/base/language.h"

namespace tsaa {

inline QString SlotText(int slot, const char* fallback) {
  const std::string& t = Lng(slot);
  return t.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(t);
}

}  // namespace tsaa
