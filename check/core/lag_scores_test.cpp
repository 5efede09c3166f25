// SPDX-License-Identifier: GPL-3.0-or-later
// The differenced lag scores computed only where a bound cannot exclude them
// agree bit for bit with scoring every lag wherever they are computed, and
// every lag left out scores below the asked share of the peak (which is the
// same lag); the directly summed raw score lies within its stated error of the
// transformed one. Recordings with echoes at and around that share, near-ties
// of two peaks, noise that defeats the bound, one dead or inverted channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/run/lag_scores.h"

namespace tsaa {
namespace {

constexpr int32_t kShift = 8192;
constexpr int32_t kSpan = 2 * kShift + 1;
constexpr int32_t kLength = 80000;
constexpr int32_t kEdge = 40000;

enum class Kind { Start, End, Middle };
enum class Shape { Chirp, Tone, Noise };

struct Case {
  std::string name;
  Kind kind;
  Shape shape;
  int32_t delay;     // of the recording behind the stimulus
  int32_t echo;      // lag of an echo of the stimulus window from the first copy (0: none)
  double echoGain;   // its level against the first
  double noiseDb;    // white noise on the recording (below -300: none)
  double gain[2];    // of each channel's path; the scorer is told the same
  bool unrelated;    // the recording holds other noise, not the stimulus
};

// An echo of the window alone, in silence, scores its gain / sqrt(0.1) (the
// least energy a window counts with) up to sqrt(0.1), then 1: gains at 0.9
// and 0.5 of the clean copy's score sit on the bound's decisions, and above
// sqrt(0.1) the two copies tie up to the noise (or exactly without noise).
const Case kCases[] = {
    {"CleanStart", Kind::Start, Shape::Chirp, 3, 0, 0.0, -90.0, {1.0, 1.0}, false},
    {"CleanEnd", Kind::End, Shape::Chirp, -2, 0, 0.0, -90.0, {0.8, 0.8}, false},
    {"Middle", Kind::Middle, Shape::Chirp, 0, 0, 0.0, -80.0, {1.0, 1.0}, false},
    {"SteadyTone", Kind::Middle, Shape::Tone, 5, 0, 0.0, -80.0, {0.5, 0.5}, false},
    {"ToneStart", Kind::Start, Shape::Tone, 1, 0, 0.0, -90.0, {0.5, 0.5}, false},
    {"NoiseBurstEnd", Kind::End, Shape::Noise, 7, 0, 0.0, -70.0, {1.0, 1.0}, false},
    {"EchoTiesUpToNoise", Kind::Start, Shape::Noise, 0, -7000, 0.5, -90.0, {1.0, 1.0}, false},
    {"EchoTiesExactly", Kind::Start, Shape::Noise, 0, -7000, 0.5, -400.0, {1.0, 1.0}, false},
    {"EchoJustAboveNineTenths", Kind::Start, Shape::Noise, 0, -7100, 0.2855, -90.0, {1.0, 1.0}, false},
    {"EchoJustBelowNineTenths", Kind::Start, Shape::Noise, 0, -7100, 0.2837, -90.0, {1.0, 1.0}, false},
    {"EchoJustAboveHalf", Kind::Start, Shape::Noise, 0, -7100, 0.1585, -90.0, {1.0, 1.0}, false},
    {"EchoJustBelowHalf", Kind::Start, Shape::Noise, 0, -7100, 0.1575, -90.0, {1.0, 1.0}, false},
    {"EchoAheadOfTheEnd", Kind::End, Shape::Chirp, 0, 7500, 0.5, -90.0, {1.0, 1.0}, false},
    {"EchoOnABlockBorder", Kind::Start, Shape::Noise, 0, -2049, 0.2855, -90.0, {1.0, 1.0}, false},
    {"LoudNoise", Kind::Start, Shape::Chirp, 0, 0, 0.0, -15.0, {1.0, 1.0}, false},
    {"RightDead", Kind::Start, Shape::Chirp, 2, 0, 0.0, -90.0, {1.0, 0.0}, false},
    {"RightInverted", Kind::End, Shape::Chirp, 2, 0, 0.0, -90.0, {1.0, -0.7}, false},
    {"FarFromExpected", Kind::Start, Shape::Chirp, 6000, 0, 0.0, -90.0, {1.0, 1.0}, false},
    {"OtherSignal", Kind::Start, Shape::Noise, 0, 0, 0.0, -90.0, {1.0, 1.0}, true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Made {
  std::vector<float> stim[2], rec[2];
};

Made Make(const Case& c) {
  std::mt19937 rng(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(size_t(kLength), 0.0);
  const int32_t from = c.kind == Kind::Start ? kEdge : 0, to = c.kind == Kind::End ? kEdge : kLength;
  for (int32_t i = from; i < to; ++i) {
    const double t = double(i - from) / 48000.0;
    x[size_t(i)] = c.shape == Shape::Chirp  ? 0.5 * std::sin(2.0 * M_PI * (200.0 * t + 4000.0 * t * t))
                   : c.shape == Shape::Tone ? 0.5 * std::sin(2.0 * M_PI * 1000.0 * t)
                                            : 0.2 * normal(rng);
  }
  Made m;
  const double noise = c.noiseDb < -300.0 ? 0.0 : std::pow(10.0, c.noiseDb / 20.0);
  const int32_t window = kEdge - LagScorer::kWidth / 2;
  for (int k = 0; k < 2; ++k) {
    m.stim[k].resize(size_t(kLength));
    m.rec[k].resize(size_t(kLength));
    for (int32_t i = 0; i < kLength; ++i) {
      m.stim[k][size_t(i)] = float(x[size_t(i)]);
      const auto past = [&](int32_t j) { return j >= 0 && j < kLength ? x[size_t(j)] : 0.0; };
      double y = c.unrelated ? 0.2 * normal(rng) : past(i - c.delay);
      const int32_t j = i - c.delay - c.echo;
      if (c.echo != 0 && j >= window && j < window + LagScorer::kWidth) y += c.echoGain * x[size_t(j)];
      m.rec[k][size_t(i)] = float(c.gain[k] * y + noise * normal(rng));
    }
  }
  return m;
}

LagWindow WindowOf(const Made& m, const Case& c) {
  LagWindow w;
  for (int k = 0; k < 2; ++k) w.rec[k] = m.rec[k].data(), w.stim[k] = m.stim[k].data(), w.gain[k] = c.gain[k];
  w.recCount = w.stimCount = kLength;
  w.stimFrom = kEdge - LagScorer::kWidth / 2;
  w.recFrom = w.stimFrom - kShift;
  w.span = kSpan;
  return w;
}

class LagScoreCases : public ::testing::TestWithParam<Case> {};

TEST_P(LagScoreCases, FilteredDifferencedScoresAgreeWithEveryLag) {
  const Case& c = GetParam();
  const Made m = Make(c);
  const LagScorer scorer(WindowOf(m, c));
  const LagScores all = scorer.Everywhere();
  const std::vector<double>& exact = all.differenced.score;
  const int32_t best = int32_t(std::max_element(exact.begin(), exact.end()) - exact.begin());
  const double peak = exact[size_t(best)];
  for (double share : {0.9, 0.5}) {
    const Scores filtered = scorer.Differenced(share);
    EXPECT_EQ(filtered.stimEnergy, all.differenced.stimEnergy);
    EXPECT_EQ(filtered.loudest, all.differenced.loudest);
    ASSERT_EQ(filtered.score.size(), exact.size());
    int32_t left = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
      if (std::isinf(filtered.score[i])) {
        ++left;
        EXPECT_LT(exact[i], share * peak) << "lag " << i << " share " << share;
      } else {
        EXPECT_EQ(filtered.score[i], exact[i]) << "lag " << i;
      }
    }
    const int32_t found = int32_t(std::max_element(filtered.score.begin(), filtered.score.end()) - filtered.score.begin());
    EXPECT_EQ(found, best);
    for (int32_t i : {best - 1, best + 1}) {
      if (i >= 0 && i < kSpan) {
        EXPECT_EQ(filtered.score[size_t(i)], exact[size_t(i)]);
      }
    }
    // A clean recording at the start of a stretch, with silence a block's
    // reach before it, needs no more than two of the three transforms' blocks.
    if (c.kind == Kind::Start && c.echo == 0 && c.noiseDb < -60.0 && !c.unrelated && c.delay < 100) {
      EXPECT_GE(left, 6000) << share;
    }
  }
  // The peak is where the recording was put, or at an echo that ties with it.
  if (!c.unrelated && c.shape != Shape::Tone && c.kind != Kind::Middle && c.noiseDb < -60.0) {
    if (c.echoGain < 0.3) {
      EXPECT_NEAR(best - kShift, c.delay, 1);
    } else {
      EXPECT_NEAR(exact[size_t(kShift + c.delay + c.echo)], peak, 0.01);
    }
  }
}

TEST_P(LagScoreCases, DirectRawScoreLiesWithinItsErrorOfTheTransformedOne) {
  const Case& c = GetParam();
  const Made m = Make(c);
  const LagScorer scorer(WindowOf(m, c));
  const LagScores all = scorer.Everywhere();
  const double error = scorer.RawError();
  EXPECT_EQ(scorer.rawLoudest(), all.raw.loudest);
  EXPECT_EQ(scorer.rawStimEnergy(), all.raw.stimEnergy);
  // Small enough to settle a clean match against 0.5 with room.
  EXPECT_LT(error, 1e-4);
  for (int32_t i : {0, 1, kShift - 1, kShift, kShift + c.delay, kShift + 4000, kSpan - 1}) {
    if (i < 0 || i >= kSpan) continue;
    const double direct = scorer.RawAt(i), transformed = all.raw.score[size_t(i)];
    EXPECT_LE(std::fabs(direct - transformed), error) << "lag " << i;
    // Not vacuous: the two are computed apart, and agree far closer than the error.
    EXPECT_LE(std::fabs(direct - transformed), 1e-9) << "lag " << i;
  }
  if (!c.unrelated && c.noiseDb < -60.0 && c.kind != Kind::Middle) {
    EXPECT_GT(scorer.RawAt(kShift + c.delay), 0.9);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LagScoreCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace tsaa
