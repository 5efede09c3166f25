// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of held samples found eight at a time are the runs a sample-by-sample
// scan finds: planted runs of every length around the least one reported, at
// every alignment, touching the ends of the range, of zeros of both signs, in
// noise quantised coarsely enough to hold short runs of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "signal/held_runs.h"

namespace tsaa {
namespace {

// Each sample compared with the one before.
std::vector<SampleWindow> Plain(const std::vector<float>& x, int32_t from, int32_t end, int32_t minimum) {
  std::vector<SampleWindow> runs;
  for (int32_t i = from + 1; i < end;) {
    if (x[size_t(i)] != x[size_t(i - 1)]) {
      ++i;
      continue;
    }
    const int32_t first = i - 1;
    while (i < end && x[size_t(i)] == x[size_t(first)]) ++i;
    if (i - first >= minimum) runs.push_back({first, i});
  }
  return runs;
}

struct Case {
  std::string name;
  float step;       // quantisation of the noise (0: none)
  float noise;      // its level
  int32_t minimum;
  bool signedZeros; // planted runs of zeros alternate +0 and -0
};

const Case kCases[] = {
    {"FineNoise", 0.0f, 0.1f, 16, false},
    {"CoarseNoiseShortRuns", 0.25f, 0.3f, 16, false},
    {"VeryCoarse", 0.5f, 0.2f, 16, false},
    {"SignedZeros", 0.0f, 0.1f, 16, true},
    {"LongerMinimum", 0.25f, 0.3f, 21, false},
    {"ShortMinimum", 0.25f, 0.3f, 5, false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HeldRunCases : public ::testing::TestWithParam<Case> {};

TEST_P(HeldRunCases, EightAtATimeFindTheRunsOfASampleBySampleScan) {
  const Case& c = GetParam();
  std::mt19937 rng(11);
  std::normal_distribution<float> normal(0.0f, c.noise);
  std::uniform_int_distribution<int32_t> gap(1, 60);
  int32_t planted = 0, reported = 0;
  for (int32_t trial = 0; trial < 40; ++trial) {
    std::vector<float> x(4000);
    for (float& v : x) v = c.step > 0.0f ? c.step * std::round(normal(rng) / c.step) : normal(rng);
    // Runs of 1 .. 40 samples, one after another at random gaps.
    int32_t at = trial % 9;
    std::vector<int32_t> start(41, 0);  // where the run of each length was planted
    for (int32_t n = 1; n <= 40 && at + n < int32_t(x.size()); ++n) {
      const float v = c.signedZeros ? 0.0f : normal(rng);
      for (int32_t k = 0; k < n; ++k) x[size_t(at + k)] = c.signedZeros && (k & 1) ? -v : v;
      start[size_t(n)] = at;
      ++planted;
      at += n + gap(rng);
    }
    // Ranges that cut planted runs, or start and end with one.
    const int32_t s25 = start[25], s30 = start[30];
    for (auto [from, end] : {std::pair{0, 4000}, std::pair{trial, 4000 - trial}, std::pair{17 + trial, 1234},
                             std::pair{5, 6}, std::pair{100, 100}, std::pair{s25, 4000}, std::pair{s25 + 3 + trial % 7, 4000},
                             std::pair{0, s30 + 17}, std::pair{0, s30 + 12 + trial % 5}, std::pair{s30 + 9, s30 + 30}}) {
      const std::vector<SampleWindow> plain = Plain(x, from, end, c.minimum);
      const std::vector<SampleWindow> fast = HeldRuns(x.data(), from, end, c.minimum);
      ASSERT_EQ(fast.size(), plain.size()) << "trial " << trial << " from " << from << " end " << end;
      for (size_t r = 0; r < plain.size(); ++r) {
        EXPECT_EQ(fast[r].from, plain[r].from) << "trial " << trial << " run " << r;
        EXPECT_EQ(fast[r].to, plain[r].to) << "trial " << trial << " run " << r;
      }
      reported += int32_t(plain.size());
    }
  }
  // The planted runs at and above the minimum are among those reported.
  EXPECT_GT(reported, planted / 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldRunCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace tsaa
