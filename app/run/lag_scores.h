// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Normalised correlation of a window of the stimulus with the recording over
// a range of lags, both channels weighted by their gains: of the waveforms as
// they are and of their first differences. Where a recording's edge lies.

#include <cstdint>
#include <vector>

namespace tsaa {

struct LagWindow {
  const float* rec[2] = {nullptr, nullptr};
  const float* stim[2] = {nullptr, nullptr};
  int32_t recCount = 0;
  int32_t stimCount = 0;
  double gain[2] = {0.0, 0.0};  // a channel of gain 0 has no say
  int64_t stimFrom = 0;         // the stimulus window [stimFrom, stimFrom + width)
  int64_t recFrom = 0;          // lag i reads the recording from recFrom + i
  int32_t span = 0;             // lags
};

struct Scores {
  std::vector<double> score;
  double stimEnergy = 0.0;
  double loudest = 0.0;  // the recording's largest window energy
};

struct LagScores {
  Scores raw, differenced;
};

class LagScorer {
 public:
  static constexpr int32_t kWidth = 2048;
  // A recording much quieter than the stimulus (a silent gap, a filter's
  // tail) does not match, however its shape correlates: the recording's
  // window energy counts as at least this share of the stimulus's.
  static constexpr double kQuietShare = 0.1;

  explicit LagScorer(const LagWindow& window);

  // The scores of every lag, both kinds.
  LagScores Everywhere() const;

  // The differenced scores of Everywhere, bit for bit, where they can matter:
  // every lag left out (set to minus infinity) provably scores below `share`
  // (at most 1) of the highest score, and the lags either side of the first
  // highest are scored. `loudest` and `stimEnergy` are Everywhere's.
  Scores Differenced(double share) const;

  // The raw score at lag i summed directly, and how far Everywhere's score
  // there may lie from it.
  double RawAt(int32_t i) const;
  double RawError() const;

  // Everywhere's raw loudest and stimEnergy, which need no correlation.
  double rawLoudest() const { return loudest_[0]; }
  double rawStimEnergy() const { return stimEnergy_[0]; }

 private:
  double ScoreOf(int d, int32_t i, double c) const;

  LagWindow w_;
  std::vector<float> patterns_[2][2];  // [as is, differenced][channel], scaled by the gain
  std::vector<double> energy_[2];      // the recording's window energy at each lag, as is and differenced
  double stimEnergy_[2] = {0.0, 0.0};
  double loudest_[2] = {0.0, 0.0};
  // Sums of the recording's squared differences (both channels) over each
  // kPiece of the positions the lags' windows cover.
  std::vector<double> pieces_;
  double recEnergy_ = 0.0;  // of the recording the transforms read, both channels
};

}  // namespace tsaa
