// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/tone_search.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "signal/buffer_ops.h"
#include "signal/correlation.h"

namespace tsaa {

namespace {

// Positions scored per correlation call at the full rate; a block of them is
// also what the decimated search picks or leaves out.
constexpr int32_t kStep = 65536;
// The decimated rate keeps at least this many samples per period of the
// tone: the box sum then keeps 97 % of it, and a position half a decimation
// step off the best one loses at most 8 % of its score.
constexpr double kSamplesPerPeriod = 8.0;
constexpr int32_t kMaxDecimation = 16;
// With both losses the decimated score near the best position stays above
// 0.87 of the full one; blocks whose decimated best falls below this share
// of a full score already found cannot hold the best position.
constexpr double kCoarseShare = 0.75;
// A found tone scores 0.6 at least, over 0.52 decimated; below this floor
// the best position is one of noise, which the decimated search cannot
// predict, and every position is scored.
constexpr double kCoarseFloor = 0.45;
// A window this far below the loudest sample (-180 dB in energy) counts as
// silence: there the correlation's round-off, not the signal, would set the
// score, which could then exceed 1.
constexpr double kSilentShare = 1e-18;

double PeakSquare(std::span<const float> a, std::span<const float> b) {
  const float peak = std::max(PeakAbsOf(a.data(), int32_t(a.size())), PeakAbsOf(b.data(), int32_t(b.size())));
  return double(peak) * peak;
}

struct Search {
  std::span<const float> ch[2];
  const SlidingCorrelator& correlator;
  double patternNorm;
  int64_t m;  // pattern samples
  int32_t lead;
  int32_t last;
  double silent;  // window energy at or below which nothing is scored
  std::vector<double> c[2], e[2], score;
};

// Window energies of positions [0, n) as the window moves on by one sample
// from `first` (the same running sum, summed in the same order, everywhere).
void RunningEnergies(std::span<const float> x, int64_t first, int64_t m, int64_t n, double* e) {
  const int64_t count = int64_t(x.size());
  const float* p = x.data();
  double v = WindowEnergy(x, first, m);
  const auto step = [&](int64_t i) {
    e[i] = v;
    const int64_t out = first + i, in = out + m;
    if (out >= 0 && out < count) v -= double(p[out]) * p[out];
    if (in >= 0 && in < count) v += double(p[in]) * p[in];
    if (v < 0.0) v = 0.0;
  };
  // Where both ends of the window lie inside x, without the checks.
  const int64_t from = std::clamp<int64_t>(-first, 0, n), to = std::clamp<int64_t>(count - m - first, from, n);
  int64_t i = 0;
  for (; i < from; ++i) step(i);
  for (; i < to; ++i) {
    e[i] = v;
    const int64_t out = first + i, in = out + m;
    v -= double(p[out]) * p[out];
    v += double(p[in]) * p[in];
    if (v < 0.0) v = 0.0;
  }
  for (; i < n; ++i) step(i);
}

// score[i] = sqrt(c0^2 + c1^2) / (norm * sqrt(e0 + e1)) where the window's
// energy exceeds `silent`, else 0. Without errno the roots vectorise; each is
// still the correctly rounded root, so the scores are those of a plain loop.
__attribute__((target_clones("avx2", "default"), optimize("no-math-errno", "vect-cost-model=dynamic"))) void Scores(
    const double* c0, const double* c1, const double* e0, const double* e1, int64_t n, double norm, double silent,
    double* score) {
  for (int64_t i = 0; i < n; ++i) {
    const double total = e0[i] + e1[i];
    const double v = std::sqrt(c0[i] * c0[i] + c1[i] * c1[i]) / (norm * std::sqrt(total));
    score[i] = total > silent ? v : 0.0;
  }
}

// Positions [from, from + n) of one block, scored exactly as the whole search scores them.
ToneMatch ScoreBlock(Search& s, int32_t from) {
  const int32_t n = std::min(kStep, s.last - from + 1);
  for (int k = 0; k < 2; ++k) {
    s.correlator.Correlate(s.ch[k], int64_t(from) - s.lead, std::span<double>(s.c[k].data(), size_t(n)));
    RunningEnergies(s.ch[k], int64_t(from) - s.lead, s.m, n, s.e[k].data());
  }
  Scores(s.c[0].data(), s.c[1].data(), s.e[0].data(), s.e[1].data(), n, s.patternNorm, s.silent, s.score.data());
  ToneMatch best;
  int32_t at = -1;
  for (int32_t i = 0; i < n; ++i)
    if (s.score[size_t(i)] > best.score) best.score = s.score[size_t(i)], at = i;
  if (at >= 0) {
    best.toneStart = from + at;
    for (int k = 0; k < 2; ++k) best.corr[k] = s.c[k][size_t(at)], best.energy[k] = s.e[k][size_t(at)];
  }
  return best;
}

Search MakeSearch(const Waveform& rec, const SlidingCorrelator& correlator, int64_t m, int32_t lead, int32_t last) {
  const std::span<const float> l(rec.left(), size_t(rec.count())), r(rec.right(), size_t(rec.count()));
  Search s{{l, r}, correlator, std::sqrt(correlator.patternEnergy()), m, lead, last,
           std::max(1e-20, kSilentShare * double(m) * PeakSquare(l, r)), {}, {}, {}};
  const size_t n = size_t(std::min(kStep, last + 1));
  for (int k = 0; k < 2; ++k) s.c[k].resize(n), s.e[k].resize(n);
  s.score.resize(n);
  return s;
}

ToneMatch Everywhere(Search& s) {
  ToneMatch best;
  for (int32_t from = 0; from <= s.last; from += kStep) {
    const ToneMatch block = ScoreBlock(s, from);
    if (block.score > best.score) best = block;
  }
  return best;
}

// Four sums at a time, each still taken in order: they only run side by side.
template <int D>
void BoxSumsOf(const float* x, size_t n, float* y) {
  size_t q = 0;
  for (; q + 4 <= n; q += 4, x += 4 * D) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
#pragma GCC unroll 16
    for (int i = 0; i < D; ++i) s0 += x[i], s1 += x[D + i], s2 += x[2 * D + i], s3 += x[3 * D + i];
    y[q] = float(s0), y[q + 1] = float(s1), y[q + 2] = float(s2), y[q + 3] = float(s3);
  }
  for (; q < n; ++q, x += D) {
    double sum = 0.0;
    for (int i = 0; i < D; ++i) sum += x[i];
    y[q] = float(sum);
  }
}

template <int... D>
void BoxSumsWhole(std::integer_sequence<int, D...>, const float* x, size_t n, int32_t d, float* y) {
  ((d == D + 2 ? BoxSumsOf<D + 2>(x, n, y) : void()), ...);
}

// Sums of `d` consecutive samples (the last sum may take fewer), each summed
// in order in double precision.
std::vector<float> BoxSums(std::span<const float> x, int32_t d) {
  std::vector<float> y((x.size() + size_t(d) - 1) / size_t(d));
  const size_t whole = x.size() / size_t(d);
  if (d >= 2 && d <= kMaxDecimation)
    BoxSumsWhole(std::make_integer_sequence<int, kMaxDecimation - 1>(), x.data(), whole, d, y.data());
  for (size_t q = d >= 2 && d <= kMaxDecimation ? whole : 0; q < y.size(); ++q) {
    const size_t from = q * size_t(d), to = std::min(x.size(), from + size_t(d));
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += x[i];
    y[q] = float(sum);
  }
  return y;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The best decimated score of the positions each full-rate block holds
// (a decimated position counts for the full positions within one
// decimation step of it).
std::vector<double> CoarseBlockScores(const Search& s, std::span<const float> pattern, int32_t d) {
  const std::vector<float> p = BoxSums(pattern, d);
  const std::vector<float> y[2] = {BoxSums(s.ch[0], d), BoxSums(s.ch[1], d)};
  const SlidingCorrelator correlator(p);
  const double norm = std::sqrt(correlator.patternEnergy());
  const int64_t mq = int64_t(p.size());
  const double silent = std::max(1e-20, kSilentShare * double(mq) * PeakSquare(y[0], y[1]));
  // Decimated position q puts the pattern's start on recording sample q * d.
  const int64_t qFirst = FloorDiv(-int64_t(s.lead), d) - 1;
  const int64_t qLast = FloorDiv(int64_t(s.last) - s.lead, d) + 1;
  std::vector<double> blocks(size_t(s.last / kStep + 1), 0.0);
  std::vector<double> c[2] = {std::vector<double>(kStep), std::vector<double>(kStep)};
  std::vector<double> e[2] = {std::vector<double>(kStep), std::vector<double>(kStep)}, score(kStep);
  for (int64_t q0 = qFirst; q0 <= qLast; q0 += kStep) {
    const int64_t n = std::min<int64_t>(kStep, qLast - q0 + 1);
    for (int k = 0; k < 2; ++k) {
      correlator.Correlate(y[k], q0, std::span<double>(c[k].data(), size_t(n)));
      RunningEnergies(y[k], q0, mq, n, e[k].data());
    }
    Scores(c[0].data(), c[1].data(), e[0].data(), e[1].data(), n, norm, silent, score.data());
    for (int64_t i = 0; i < n; ++i) {
      const int64_t l = (q0 + i) * d + s.lead;
      const int64_t lo = std::max<int64_t>(l - d, 0), hi = std::min<int64_t>(l + d, s.last);
      if (lo > hi || score[size_t(i)] <= 0.0) continue;
      // 2d < kStep: the positions reach at most two blocks.
      double& a = blocks[size_t(lo / kStep)];
      a = std::max(a, score[size_t(i)]);
      double& b = blocks[size_t(hi / kStep)];
      b = std::max(b, score[size_t(i)]);
    }
  }
  return blocks;
}

}  // namespace

ToneMatch MatchToneEverywhere(const Waveform& rec, std::span<const float> pattern, int32_t lead, int32_t last) {
  if (last < 0 || pattern.empty()) return {};
  const SlidingCorrelator correlator(pattern);
  Search s = MakeSearch(rec, correlator, int64_t(pattern.size()), lead, last);
  return Everywhere(s);
}

ToneMatch MatchTone(const Waveform& rec, std::span<const float> pattern, int32_t lead, int32_t last, float toneHz) {
  if (last < 0 || pattern.empty()) return {};
  const SlidingCorrelator correlator(pattern);
  Search s = MakeSearch(rec, correlator, int64_t(pattern.size()), lead, last);
  const double steps = toneHz > 0.0f ? double(rec.sampleRate()) / (kSamplesPerPeriod * double(toneHz)) : 0.0;
  const int32_t d = int32_t(std::clamp(std::floor(steps), 1.0, double(kMaxDecimation)));
  const int32_t blockCount = last / kStep + 1;
  if (d < 2 || blockCount < 3) return Everywhere(s);

  const std::vector<double> coarse = CoarseBlockScores(s, pattern, d);
  const size_t top = size_t(std::max_element(coarse.begin(), coarse.end()) - coarse.begin());
  if (coarse[top] < kCoarseFloor) return Everywhere(s);
  const ToneMatch first = ScoreBlock(s, int32_t(top) * kStep);
  const double bar = kCoarseShare * first.score;
  int32_t chosen = 0;
  for (double v : coarse) chosen += v >= bar ? 1 : 0;
  if (2 * chosen > blockCount) return Everywhere(s);

  // The chosen blocks in order, so that the first of equal scores wins as it does everywhere.
  ToneMatch best;
  for (size_t b = 0; b < coarse.size(); ++b) {
    if (b != top && !(coarse[b] >= bar)) continue;
    const ToneMatch block = b == top ? first : ScoreBlock(s, int32_t(b) * kStep);
    if (block.score > best.score) best = block;
  }
  return best;
}

}  // namespace tsaa
