// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/lag_scores.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "signal/correlation.h"

namespace tsaa {

namespace {

constexpr int32_t kTransform = 4 * LagScorer::kWidth;
// Lags one transform yields: a template of width + 1 samples (the
// differenced one reaches one sample further back).
constexpr int32_t kUseful = kTransform - LagScorer::kWidth;
// A transform-based correlation value errs by less than this share of
// |template| * |the transformed block of the recording|: for a radix-2
// transform of 8192 points the forward and inverse error bounds (about
// 13 * 7e-16 of the norm each) give some 1e-12; this allows a thousand times that.
constexpr double kTransformError = 1e-9;
// Covers the rounding of the sums and roots the bounds are computed with.
constexpr double kSlack = 1.0 + 1e-9;
// Lags whose differenced energies are summed together for the bound.
constexpr int32_t kPiece = 512;

float At(const float* x, int32_t count, int64_t i) { return i >= 0 && i < count ? x[i] : 0.0f; }

// Four sums side by side: the order is free, the sum only feeds a bound.
__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) double SumOfSquares(const float* x,
                                                                                                       int64_t n) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  int64_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (int q = 0; q < 4; ++q) s[q] += double(x[i + q]) * x[i + q];
  for (; i < n; ++i) s[0] += double(x[i]) * x[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// Sum of squares of x[from, to), zero outside [0, count).
double SquaresOf(const float* x, int32_t count, int64_t from, int64_t to) {
  const int64_t a = std::max<int64_t>(from, 0), b = std::min<int64_t>(to, count);
  return b > a ? SumOfSquares(x + a, b - a) : 0.0;
}

// out[m] = r[m + 1]^2, or (r[m + 1] - r[m])^2 with the difference in float.
__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void SquaresAhead(
    const float* r, int32_t n, bool differenced, double* out) {
  if (differenced)
    for (int32_t m = 0; m < n; ++m) {
      const float x = r[m + 1] - r[m];
      out[m] = double(x) * x;
    }
  else
    for (int32_t m = 0; m < n; ++m) out[m] = double(r[m + 1]) * r[m + 1];
}

// The largest of x (values that are not NaN nor -0), 0 for none.
__attribute__((target_clones("avx2", "default"),
               optimize("vect-cost-model=dynamic", "finite-math-only", "no-signed-zeros"))) double
LargestOf(const double* x, int32_t n) {
  double m = 0.0;
  for (int32_t i = 0; i < n; ++i) m = x[i] > m ? x[i] : m;
  return m;
}

// energy[i] += max(s_i, 0) for i < n, s_0 = first and s_{i+1} = s_i + (squares[i + w] - squares[i]):
// the running window sum, each step rounded as it always was.
__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void AddRunningSums(
    const double* squares, int32_t w, int32_t n, double first, double* steps, double* energy) {
  for (int32_t i = 0; i + 1 < n; ++i) steps[i] = squares[i + w] - squares[i];
  double sum = first;
  for (int32_t i = 0; i < n; ++i) {
    const double s = sum;
    if (i + 1 < n) sum += steps[i];
    steps[i] = s;
  }
  for (int32_t i = 0; i < n; ++i) energy[i] += std::max(steps[i], 0.0);
}

// out[i] = At(x, count, from + i) for i < n.
void ReadAt(const float* x, int32_t count, int64_t from, int32_t n, float* out) {
  const int64_t head = std::clamp<int64_t>(-from, 0, n);
  const int64_t body = std::clamp<int64_t>(int64_t(count) - (from + head), 0, n - head);
  std::fill_n(out, head, 0.0f);
  if (body > 0) std::copy_n(x + from + head, body, out + head);
  std::fill(out + head + body, out + n, 0.0f);
}

// Samples of the recording the transforms read from recFrom - 1 on.
int64_t Reach(int32_t span) {
  const int32_t blocks = (span + 1 + kUseful - 1) / kUseful;
  return int64_t(blocks - 1) * kUseful + kTransform;
}

}  // namespace

LagScorer::LagScorer(const LagWindow& window) : w_(window) {
  constexpr int32_t w = kWidth;
  const int32_t span = w_.span;
  for (auto& e : energy_) e.assign(size_t(span), 0.0);
  pieces_.assign(size_t((w + span + kPiece - 1) / kPiece), 0.0);
  for (int k = 0; k < 2; ++k) {
    if (w_.gain[k] == 0.0) continue;
    for (int d = 0; d < 2; ++d) {
      double patternEnergy = 0.0;
      std::vector<float>& t = patterns_[d][k];
      t.resize(size_t(w));
      for (int32_t j = 0; j < w; ++j) {
        const float v = At(w_.stim[k], w_.stimCount, w_.stimFrom + j) -
                        (d ? At(w_.stim[k], w_.stimCount, w_.stimFrom + j - 1) : 0.0f);
        t[size_t(j)] = float(v * w_.gain[k]);
        patternEnergy += double(t[size_t(j)]) * t[size_t(j)];
      }
      stimEnergy_[d] += patternEnergy;
    }
    // The recording's window energies at each lag, as it is and differenced.
    const auto r = std::make_unique_for_overwrite<float[]>(size_t(w + span + 1));
    ReadAt(w_.rec[k], w_.recCount, w_.recFrom - 1, w + span + 1, r.get());
    recEnergy_ += SquaresOf(w_.rec[k], w_.recCount, w_.recFrom - 1, w_.recFrom - 1 + Reach(span));
    const auto squares = std::make_unique_for_overwrite<double[]>(size_t(w + span));
    const auto steps = std::make_unique_for_overwrite<double[]>(size_t(span));
    for (int d = 0; d < 2; ++d) {
      SquaresAhead(r.get(), w + span, d != 0, squares.get());
      if (d)
        for (int32_t p = 0; p * kPiece < w + span; ++p) {
          double sum = 0.0;
          for (int32_t m = p * kPiece; m < std::min((p + 1) * kPiece, w + span); ++m) sum += squares[size_t(m)];
          pieces_[size_t(p)] += sum;
        }
      double sum = 0.0;
      for (int32_t i = 0; i < w; ++i) sum += squares[size_t(i)];
      AddRunningSums(squares.get(), w, span, sum, steps.get(), energy_[d].data());
    }
  }
  for (int d = 0; d < 2; ++d) loudest_[d] = LargestOf(energy_[d].data(), span);
}

inline double LagScorer::ScoreOf(int d, int32_t i, double c) const {
  const double den = stimEnergy_[d] * std::max(energy_[d][size_t(i)], kQuietShare * stimEnergy_[d]);
  return den > 0.0 ? c / std::sqrt(den) : 0.0;
}

LagScores LagScorer::Everywhere() const {
  const int32_t span = w_.span, outputs = span + 1;  // output o is lag o - 1: the recording read from recFrom - 1
  std::vector<std::span<const float>> recorded, templates;
  for (int k = 0; k < 2; ++k)
    if (w_.gain[k] != 0.0) recorded.emplace_back(w_.rec[k], size_t(w_.recCount));
  // Both channels summed before each inverse transform.
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 2; ++k)
      if (w_.gain[k] != 0.0) templates.emplace_back(patterns_[d][k]);
  const SlidingCorrelator correlator(templates, size_t(kWidth + 1), size_t(kTransform));
  std::vector<double> sums(static_cast<size_t>(outputs)), e(static_cast<size_t>(outputs));
  const std::span<double> outs[2] = {sums, e};
  correlator.CorrelateSums(recorded, w_.recFrom - 1, outs);
  LagScores out;
  for (int d = 0; d < 2; ++d) {
    Scores& sc = d ? out.differenced : out.raw;
    sc.stimEnergy = stimEnergy_[d];
    sc.loudest = loudest_[d];
    sc.score.assign(size_t(span), 0.0);
    // The differenced correlation at lag i is E(i) - E(i - 1), E that of the
    // differenced stimulus with the recording as it is.
    for (int32_t i = 0; i < span; ++i)
      sc.score[size_t(i)] = ScoreOf(d, i, d ? e[size_t(i + 1)] - e[size_t(i)] : sums[size_t(i + 1)]);
  }
  return out;
}

// Each transform's block of lags is scored only when a bound does not
// exclude it. Lag i's differenced correlation is the stimulus's differenced
// window t against the recording's differences d over [recFrom + i,
// recFrom + i + width): by Cauchy-Schwarz at most |t| * sqrt(D), D the
// differences' energy over every window of the block; the transforms add at
// most 2 * kTransformError * X (X the templates' norms times the blocks'), and
// every score's denominator is at least sqrt(kQuietShare) * |t|^2.
Scores LagScorer::Differenced(double share) const {
  const int32_t span = w_.span, outputs = span + 1, w = kWidth;
  const int32_t blocks = (outputs + kUseful - 1) / kUseful;
  std::vector<std::span<const float>> recorded, templates;
  for (int k = 0; k < 2; ++k)
    if (w_.gain[k] != 0.0) recorded.emplace_back(w_.rec[k], size_t(w_.recCount)), templates.emplace_back(patterns_[1][k]);
  const double stim = stimEnergy_[1];
  // By Cauchy-Schwarz over both channels, the templates' norms times the
  // recording's are at most sqrt(stim * recEnergy_).
  const double x = std::sqrt(stim * kSlack * recEnergy_ * kSlack);
  std::vector<double> bound(size_t(blocks), std::numeric_limits<double>::infinity());
  if (stim > 1e-100)
    for (int32_t b = 0; b < blocks; ++b) {
      const int32_t first = std::max(b * kUseful - 1, 0), last = std::min(b * kUseful + kUseful - 1, span - 1);
      // The squares were of differences rounded to float: the exact ones
      // are larger by at most a factor 1 + 2^-22.
      double energy = 0.0;
      for (int32_t p = first / kPiece; p <= (last + w - 1) / kPiece; ++p) energy += pieces_[size_t(p)];
      energy *= 1.0 + 1e-6;
      bound[size_t(b)] = (std::sqrt(stim * kSlack * energy * kSlack) + 2.0 * kTransformError * x) /
                         (std::sqrt(kQuietShare) * stim) * kSlack;
    }

  const SlidingCorrelator correlator(templates, size_t(w + 1), size_t(kTransform));
  std::vector<double> e(static_cast<size_t>(outputs), 0.0);
  std::vector<char> done(size_t(blocks), 0);
  Scores out;
  out.stimEnergy = stim;
  out.loudest = loudest_[1];
  out.score.assign(size_t(span), -std::numeric_limits<double>::infinity());
  const auto compute = [&](int32_t b) {
    const int32_t from = b * kUseful, n = std::min(kUseful, outputs - from);
    const std::span<double> part(e.data() + from, size_t(n));
    // The same block the whole correlation transforms: the same values.
    correlator.CorrelateSums(recorded, w_.recFrom - 1 + from, std::span<const std::span<double>>(&part, 1));
    done[size_t(b)] = 1;
    // Lag i reads outputs i and i + 1: the block's first lag also the one before it.
    const int32_t lo = from > 0 && done[size_t(b - 1)] ? from - 1 : from;
    const int32_t hi = std::min(b + 1 < blocks && !done[size_t(b + 1)] ? from + n - 1 : from + n, span);
    for (int32_t i = lo; i < hi; ++i) out.score[size_t(i)] = ScoreOf(1, i, e[size_t(i + 1)] - e[size_t(i)]);
  };
  // The block of the expected lag first: it usually holds the peak.
  compute(std::min(span / 2 + 1, outputs - 1) / kUseful);
  for (;;) {
    const auto top = std::max_element(out.score.begin(), out.score.end());
    const double peak = *top;
    int32_t next = -1;
    for (int32_t b = 0; b < blocks; ++b)
      if (!done[size_t(b)] && !(bound[size_t(b)] < share * peak) && (next < 0 || bound[size_t(b)] > bound[size_t(next)]))
        next = b;
    if (next < 0) {
      // The neighbours of the first highest place it between lags.
      const int32_t best = int32_t(top - out.score.begin());
      for (int32_t i : {best - 1, best + 1})
        if (i >= 0 && i < span)
          for (int32_t o : {i, i + 1})
            if (!done[size_t(o / kUseful)]) next = o / kUseful;
    }
    if (next < 0) break;
    compute(next);
  }
  return out;
}

double LagScorer::RawAt(int32_t i) const {
  double c = 0.0;
  for (int k = 0; k < 2; ++k) {
    if (w_.gain[k] == 0.0) continue;
    const std::vector<float>& t = patterns_[0][k];
    for (int32_t j = 0; j < kWidth; ++j) c += double(t[size_t(j)]) * At(w_.rec[k], w_.recCount, w_.recFrom + i + j);
  }
  return ScoreOf(0, i, c);
}

// The direct sum errs by at most width * 1.1e-16 of |template| * |window|,
// the transforms' by kTransformError of |template| * |block|; both divided
// by a denominator of at least sqrt(kQuietShare) * |template|^2.
double LagScorer::RawError() const {
  const double stim = stimEnergy_[0];
  if (!(stim > 1e-100)) return std::numeric_limits<double>::infinity();
  const double x = std::sqrt(stim * kSlack * recEnergy_ * kSlack);
  return 2.0 * kTransformError * x / (std::sqrt(kQuietShare) * stim) * kSlack + 1e-12;
}

}  // namespace tsaa
