// SPDX-License-Identifier: GPL-3.0-or-later
// The plain-text calibration reader on arbitrary text: a table it accepts is
// finite, strictly increasing and at least two points long, and what it
// interpolates stays within the table's levels.

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/results/microphone_file.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SaidLine error;
  const auto table = ParseCalibrationText(text, &error);
  fuzz::Require(table.has_value() == English(error).empty(), "a table or a reason");
  if (!table) return 0;
  const auto& f = table->frequencies;
  const auto& l = table->levels;
  fuzz::Require(f.size() == l.size() && f.size() >= 2, "two points or more");
  for (size_t i = 0; i < f.size(); ++i) {
    fuzz::Require(std::isfinite(f[i]) && std::isfinite(l[i]) && f[i] > 0, "finite values");
    if (i > 0) fuzz::Require(f[i] > f[i - 1], "strictly increasing");
  }
  const float lo = *std::min_element(l.begin(), l.end()), hi = *std::max_element(l.begin(), l.end());
  for (float probe : {0.0f, f.front() * 0.5f, f.front(), (f.front() + f.back()) / 2, f.back(), f.back() * 2}) {
    const float v = MicrophoneLevelAt(*table, probe);
    fuzz::Require(v >= lo - 1e-3f * (1 + std::fabs(lo)) && v <= hi + 1e-3f * (1 + std::fabs(hi)), "within the table");
  }
  return 0;
}
