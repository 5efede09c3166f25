// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/held_runs.h"

#include <cstring>

namespace tsaa {

namespace {

constexpr int32_t kLanes = 8;

// The first j = from + 8t (j + 8 <= end) where each of x[j .. j + 8) equals
// the sample before it, or end.
__attribute__((target_clones("avx2", "default"))) int32_t FirstHeldEight(const float* x, int32_t from, int32_t end) {
  using Floats = float __attribute__((vector_size(32)));
  using Masks = int32_t __attribute__((vector_size(32)));
  for (int32_t j = from; j + kLanes <= end; j += kLanes) {
    Floats a, b;
    std::memcpy(&a, x + j, sizeof a);
    std::memcpy(&b, x + j - 1, sizeof b);
    const Masks m = a == b;
    uint64_t quarters[4];
    std::memcpy(quarters, &m, sizeof quarters);
    if ((quarters[0] & quarters[1] & quarters[2] & quarters[3]) == ~uint64_t(0)) return j;
  }
  return end;
}

}  // namespace

// A run of n >= 2 * kLanes equal samples holds n - 1 samples equal to the one
// before, consecutive, so it covers one of the eights FirstHeldEight tries
// (every eight from any start): the eights that are not held are passed at
// once, and only a held one is followed back and forth to its run's ends.
std::vector<SampleWindow> HeldRuns(const float* x, int32_t from, int32_t end, int32_t minimum) {
  std::vector<SampleWindow> runs;
  int32_t i = from + 1;
  if (minimum < 2 * kLanes) {
    while (i < end) {
      if (x[i] != x[i - 1]) {
        ++i;
        continue;
      }
      const int32_t first = i - 1;
      while (i < end && x[i] == x[first]) ++i;
      if (i - first >= minimum) runs.push_back({first, i});
    }
    return runs;
  }
  while (i < end) {
    const int32_t j = FirstHeldEight(x, i, end);
    if (j >= end) break;
    int32_t first = j - 1;
    while (first > i - 1 && x[first] == x[first - 1]) --first;
    int32_t last = j + kLanes;
    while (last < end && x[last] == x[first]) ++last;
    if (last - first >= minimum) runs.push_back({first, last});
    i = last;
  }
  return runs;
}

}  // namespace tsaa
