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

// Several templates against one transform of each input: each group's output
// is the sum over the inputs of their own template's direct correlation.
TEST(SlidingCorrelation, SumsOverInputsMatchTheDirectSums) {
  std::mt19937 gen(12);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  struct Case {
    size_t span, size;
    int64_t first;
  };
  for (const Case& c : {Case{1, 8, 3}, Case{100, 256, -150}, Case{2049, 8192, -1}, Case{2049, 8192, 17000}}) {
    std::vector<float> x[2] = {std::vector<float>(20000), std::vector<float>(15000)};
    for (auto& v : x)
      for (float& s : v) s = u(gen);
    // Templates group by group, input by input; some shorter than the span.
    std::vector<std::vector<float>> t(4);
    for (size_t p = 0; p < t.size(); ++p) {
      t[p].resize(p == 3 ? (c.span + 1) / 2 : c.span);
      for (float& s : t[p]) s = u(gen);
    }
    const std::vector<std::span<const float>> templates(t.begin(), t.end());
    const SlidingCorrelator correlator(templates, c.span, c.size);
    std::vector<double> out[2] = {std::vector<double>(9000), std::vector<double>(9000)};
    const std::span<double> outs[2] = {out[0], out[1]};
    const std::span<const float> inputs[2] = {x[0], x[1]};
    correlator.CorrelateSums(inputs, c.first, outs);
    for (size_t g = 0; g < 2; ++g)
      for (size_t i = 0; i < out[g].size(); i += 5) {
        double direct = 0.0;
        for (size_t k = 0; k < 2; ++k)
          for (size_t j = 0; j < t[g * 2 + k].size(); ++j) {
            const int64_t at = c.first + int64_t(i + j);
            if (at >= 0 && at < int64_t(x[k].size())) direct += double(x[k][size_t(at)]) * t[g * 2 + k][j];
          }
        ASSERT_NEAR(out[g][i], direct, 1e-9 * double(c.span) + 1e-9) << c.span << " " << g << " " << i;
      }
  }
}

}  // namespace
}  // namespace tsaa
