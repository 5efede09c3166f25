// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-buffer scans (peak, non-finite count, frames beyond a limit)
// against one plain pass each, at every length around the vector width and
// with the odd values in the vector body and in the tail.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "signal/buffer_ops.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> Samples(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  std::vector<float> x(n);
  for (float& v : x) v = u(gen);
  return x;
}

// Independent truth: the scans as one obvious loop each.
float PlainPeak(const std::vector<float>& x) {
  float peak = 0.0f;
  for (float v : x)
    if (!std::isnan(v)) peak = std::max(peak, std::fabs(v));
  return peak;
}

int64_t PlainNonFinite(const std::vector<float>& x) {
  int64_t n = 0;
  for (float v : x) n += std::isnan(v) || std::isinf(v) ? 1 : 0;
  return n;
}

int32_t PlainBeyond(const std::vector<float>& a, const std::vector<float>& b, float limit) {
  int32_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += (std::fabs(a[i]) > limit || std::fabs(b[i]) > limit) ? 1 : 0;
  return n;
}

TEST(SampleScans, EqualOnePlainPassAtEveryLengthAndPlace) {
  const float odd[] = {kNaN, -kNaN, kInf, -kInf, 0.97f, -0.99f, -0.0f, 1e-38f};
  for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 1003}) {
    for (size_t place = 0; place < 4; ++place) {
      SCOPED_TRACE("n " + std::to_string(n) + ", place " + std::to_string(place));
      std::vector<float> a = Samples(n, unsigned(n * 7 + place)), b = Samples(n, unsigned(n * 13 + place));
      // Odd values at the front, in the middle, in the last (tail) samples, or spread.
      for (size_t k = 0; k < std::size(odd) && n > 0; ++k) {
        const size_t at = place == 0 ? k : place == 1 ? n / 2 + k : place == 2 ? n - 1 - k % 3 : k * 37;
        if (at < n) (k % 2 ? b : a)[at] = odd[k];
      }
      EXPECT_EQ(tsaa::PeakAbsOf(a.data(), int32_t(n)), PlainPeak(a));
      EXPECT_EQ(tsaa::PeakAbsOf(b.data(), int32_t(n)), PlainPeak(b));
      EXPECT_EQ(tsaa::CountNonFiniteOf(a.data(), int32_t(n)), PlainNonFinite(a));
      EXPECT_EQ(tsaa::CountNonFiniteOf(b.data(), int32_t(n)), PlainNonFinite(b));
      for (float limit : {0.0f, 0.45f, 0.98f, 2.0f})
        EXPECT_EQ(tsaa::CountFramesBeyond(a.data(), b.data(), int32_t(n), limit), PlainBeyond(a, b, limit)) << limit;
    }
  }
}

TEST(SampleScans, KnownCounts) {
  std::vector<float> a(100, 0.25f), b(100, -0.25f);
  a[3] = kNaN;
  a[50] = kInf;
  b[99] = -kInf;
  b[10] = -0.75f;
  EXPECT_EQ(tsaa::CountNonFiniteOf(a.data(), 100), 2);
  EXPECT_EQ(tsaa::CountNonFiniteOf(b.data(), 100), 1);
  EXPECT_EQ(tsaa::PeakAbsOf(a.data(), 100), kInf);
  EXPECT_EQ(tsaa::PeakAbsOf(a.data(), 50), 0.25f);  // the NaN never counts
  EXPECT_EQ(tsaa::PeakAbsOf(b.data(), 99), 0.75f);
  // Frames 10, 50 and 99 exceed 0.5 (the NaN frame does not).
  EXPECT_EQ(tsaa::CountFramesBeyond(a.data(), b.data(), 100, 0.5f), 3);
}

}  // namespace
