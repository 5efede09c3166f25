// The FFT sliding correlation against the direct sum, across block borders,
// before the start and past the end of the signal.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "signal/correlation.h"

namespace tsaa {
namespace {

TEST(SlidingCorrelation, MatchesTheDirectSumEverywhere) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (size_t m : {size_t(1), size_t(37), size_t(700), size_t(3000)}) {
    std::vector<float> x(20000), t(m);
    for (float& v : x) v = u(gen);
    for (float& v : t) v = u(gen);
    SlidingCorrelator c(t);
    double energy = 0.0;
    for (float v : t) energy += double(v) * v;
    EXPECT_NEAR(c.patternEnergy(), energy, 1e-9 * energy);
    for (int64_t first : {int64_t(-500), int64_t(0), int64_t(19000)}) {
      std::vector<double> out(9000);
      c.Correlate(x, first, out);
      for (size_t i = 0; i < out.size(); i += 7) {
        double direct = 0.0;
        for (size_t j = 0; j < m; ++j) {
          const int64_t at = first + int64_t(i + j);
          if (at >= 0 && at < int64_t(x.size())) direct += double(x[size_t(at)]) * t[j];
        }
        ASSERT_NEAR(out[i], direct, 1e-9 * double(m) + 1e-9) << m << " " << first << " " << i;
      }
    }
  }
  EXPECT_NEAR(WindowEnergy(std::vector<float>{1.0f, 2.0f, 3.0f}, -1, 3), 5.0, 1e-12);
}

}  // namespace
}  // namespace tsaa
