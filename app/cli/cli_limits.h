// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pass/fail limits per figure for production lines and CI jobs: a JSON file
//   {"THD": {"thd": {"max": [0.01, 0.01]}}, "NL": {"rmsA": {"max": -85}}, ...}
// keyed by test ("EnabledTests" key) and figure name (as the JSON output names
// them), with "min" and/or "max" as one number for every channel or a list
// [left, right] (null skips a channel; crosstalk pairs are [L->R, R->L]).

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tsaa {
class TestData;
}

namespace tsaa::cli {

inline constexpr int kExitLimits = 3;  // the measurement ran, some limit failed

struct FigureLimit {
  int32_t test = 0;  // catalogue index 1..9
  std::string figure;
  int channel = 0;  // 0 left (or L->R), 1 right (or R->L)
  bool isMax = false;
  double bound = 0;
};

// Reads and checks a limits file: UsageError when it is not valid (not an
// object of objects of known tests and figures, a bound that is not a number,
// a key twice in one object, not a regular file, over 16 MB), Failure when
// unreadable.
std::vector<FigureLimit> LoadLimits(const std::string& path);
// The same for the file's bytes; `name` goes into the messages.
std::vector<FigureLimit> ParseLimits(std::span<const uint8_t> bytes, const std::string& name);

// One line per failed limit, e.g. "THD thd left = 0.0123 > max 0.01"; a test
// with limits but no result fails with "THD: no result".
std::vector<std::string> CheckLimits(const std::vector<FigureLimit>& limits,
                                     const std::vector<std::pair<int32_t, const TestData*>>& results);

}  // namespace tsaa::cli
