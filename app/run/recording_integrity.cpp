#include "app/run/recording_integrity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/run/lag_scores.h"
#include "app/run/recording_analysis.h"
#include "app/run/test_catalogue.h"
#include "signal/correlation.h"
#include "signal/fft.h"
#include "signal/held_runs.h"

namespace tsaa {

namespace {

// Each edge of a stretch (silence to signal, signal to silence) places the
// recording against the stimulus: it is the one place where even a steady
// tone gives one unambiguous lag.
constexpr int32_t kEdgeWindow = LagScorer::kWidth;
// Largest lost or inserted block looked for.
constexpr int32_t kMaxShift = 8192;
// A lag change this large between two edges, beyond the clock drift, is a
// lost or inserted block; filters and noise move an edge by a few samples.
constexpr double kJump = 96.0;
// An edge counts when its normalised correlation reaches this and no lag
// further than kOtherPeak away comes within kPeakMargin of it.
constexpr double kEdgeScore = 0.5;
constexpr int32_t kOtherPeak = 64;
constexpr double kPeakMargin = 1.05;
// Mean square of the stimulus below which an edge is not used (-60 dBFS RMS).
constexpr double kQuietEnergy = 1e-6;
// The least share of the stimulus's energy the recording keeps at the right lag.
constexpr double kQuietShare = LagScorer::kQuietShare;
// A peak is sharp when the score kSharpHz^-1 seconds away falls below kSharpDrop of it.
constexpr double kSharpHz = 6000.0;
constexpr double kSharpDrop = 0.9;
// Below this the stretch does not hold its test's signal.
constexpr double kMatchScore = 0.15;
// Shortest run of held samples reported, and how far the stimulus must move
// meanwhile in quantisation steps of the recording.
constexpr int32_t kMinHeld = 16;
constexpr double kHeldSteps = 16.0;
constexpr double kHeldFloor = 3e-4;
constexpr int32_t kHeldMargin = 4;
// Windows spread over each stretch (as many as fit kProbeSpacing apart,
// between 2 and kProbeWindows) that teach the path's response and judge the
// channels: a bounded sample of every stretch, so that the stimulus is made
// only there.
constexpr int32_t kProbeSpacing = 40000;
constexpr int32_t kProbeWindows = 16;
// Clock offsets beyond this are not believed.
constexpr double kMaxSlope = 0.005;
// A channel is judged over the probe windows, each placed by the edges' lag
// and let move this many samples either side; over all its windows it must
// follow its own stimulus at least this well. A channel's own noise or hum
// stays far below (about 0.01 over a second); a quiet channel 20 dB under
// its noise still reaches it.
constexpr int32_t kChannelReach = 6;
constexpr double kChannelScore = 0.1;

struct Signals {
  const float* rec[2];
  const float* stim[2];
  int32_t recCount;
  int32_t stimCount;
  double gain[2];
  double rate;
  const std::function<void(std::span<const SampleWindow>)>* make = nullptr;
};

// Makes the stimulus's block samples [from, to) before they are read.
void Need(const Signals& s, int64_t from, int64_t to) {
  if (!s.make || !*s.make) return;
  const SampleWindow range{int32_t(std::clamp<int64_t>(from, 0, s.stimCount)),
                           int32_t(std::clamp<int64_t>(to, 0, s.stimCount))};
  if (range.from < range.to) (*s.make)(std::span<const SampleWindow>(&range, 1));
}

// What the check reads of the stimulus around an edge (MeasureEdge, the path's response there).
SampleWindow EdgeReach(int32_t edge) { return {edge - kEdgeWindow / 2 - 1, edge + kEdgeWindow / 2 + 1}; }

float At(const float* x, int32_t count, int64_t i) { return i >= 0 && i < count ? x[i] : 0.0f; }

// The path's response, power by frequency, learnt from the stretches whose
// start the recording was found to hold: what the recording keeps of the
// stimulus there. Frequencies no such stretch played stay unknown (passed).
class PathResponse {
 public:
  static constexpr int32_t kBins = kEdgeWindow / 2 + 1;

  // Adds the window of the stimulus at `stimFrom` and of the recording `lag` later.
  void Learn(const Signals& s, int64_t stimFrom, int64_t lag) {
    Need(s, stimFrom, stimFrom + kEdgeWindow);
    for (int k = 0; k < 2; ++k) {
      if (s.gain[k] == 0.0) continue;
      const std::vector<double> x = Power(s.stim[k], s.stimCount, stimFrom, s.gain[k]);
      const std::vector<double> y = Power(s.rec[k], s.recCount, stimFrom + lag, 1.0);
      for (int32_t b = 0; b < kBins; ++b) stim_[size_t(b)] += x[size_t(b)], rec_[size_t(b)] += y[size_t(b)];
    }
  }

  // The share of the stimulus's power around `center` the path lets through.
  double PassedShare(const Signals& s, int32_t center) const {
    const double loudest = *std::max_element(stim_.begin(), stim_.end());
    double all = 0.0, passed = 0.0;
    for (int k = 0; k < 2; ++k) {
      if (s.gain[k] == 0.0) continue;
      const std::vector<double> x = Power(s.stim[k], s.stimCount, int64_t(center) - kEdgeWindow / 2, s.gain[k]);
      for (int32_t b = 0; b < kBins; ++b) {
        const double learnt = stim_[size_t(b)];
        const double h = learnt > kKnown * loudest && learnt > 0.0 ? std::min(rec_[size_t(b)] / learnt, 1.0) : 1.0;
        all += x[size_t(b)];
        passed += x[size_t(b)] * h;
      }
    }
    return all > 0.0 ? passed / all : 1.0;
  }

 private:
  // Bins learnt with less power than this share of the loudest are unknown.
  static constexpr double kKnown = 1e-6;

  // Power spectrum of a Hann-windowed stretch of x times g.
  static std::vector<double> Power(const float* x, int32_t count, int64_t from, double g) {
    // The window is the same for every call: made once.
    static const std::vector<double> hann = [] {
      std::vector<double> w(static_cast<size_t>(kEdgeWindow));
      for (int32_t i = 0; i < kEdgeWindow; ++i) w[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / kEdgeWindow);
      return w;
    }();
    std::vector<double> in(static_cast<size_t>(kEdgeWindow));
    for (int32_t i = 0; i < kEdgeWindow; ++i) in[size_t(i)] = double(At(x, count, from + i)) * g * hann[size_t(i)];
    std::vector<std::complex<double>> out(static_cast<size_t>(kBins));
    fft::RealForward(in, out);
    std::vector<double> p(static_cast<size_t>(kBins));
    for (int32_t b = 0; b < kBins; ++b) p[size_t(b)] = std::norm(out[size_t(b)]);
    return p;
  }

  std::vector<double> stim_ = std::vector<double>(size_t(kBins), 0.0);
  std::vector<double> rec_ = std::vector<double>(size_t(kBins), 0.0);
};

struct EdgeLag {
  bool signal = false;     // the stimulus has energy here
  bool decidable = false;  // the recording carries a fair share of it somewhere in reach
  // The best normalised correlation of the waveforms, only ever compared
  // with kEdgeScore and kMatchScore: a lower bound when that is kEdgeScore or more.
  double match = 0.0;
  bool valid = false;      // the lag is unambiguous
  double lag = 0.0;        // recording index minus stimulus index, sub-sample
};

LagWindow EdgeWindowAt(const Signals& s, int64_t stimFrom, int64_t recFrom, int32_t span) {
  LagWindow w;
  for (int k = 0; k < 2; ++k) w.rec[k] = s.rec[k], w.stim[k] = s.stim[k], w.gain[k] = s.gain[k];
  w.recCount = s.recCount;
  w.stimCount = s.stimCount;
  w.stimFrom = stimFrom;
  w.recFrom = recFrom;
  w.span = span;
  return w;
}

EdgeLag MeasureEdge(const Signals& s, int32_t center, double expected) {
  EdgeLag out;
  const int32_t w = kEdgeWindow;
  const int64_t stimFrom = int64_t(center) - w / 2;
  const int64_t recFrom = stimFrom + std::llround(expected) - kMaxShift;
  const int32_t span = 2 * kMaxShift + 1;
  // An edge of a quiet stretch (the noise test's dither, the dynamic-range
  // tone) says nothing a device's own noise could not drown.
  double level = 0.0;
  for (int k = 0; k < 2; ++k)
    level += WindowEnergy(std::span<const float>(s.stim[k], size_t(s.stimCount)), stimFrom, w) * s.gain[k] * s.gain[k];
  if (level < kQuietEnergy * w) return out;
  out.signal = true;

  const LagScorer scorer(EdgeWindowAt(s, stimFrom, recFrom, span));
  out.decidable = scorer.rawLoudest() >= kQuietShare * scorer.rawStimEnergy();
  // Differenced, the device's low-frequency roll-off hardly moves the lag.
  // Lags left out score below kSharpDrop (< 1 / kPeakMargin) of the peak:
  // they can neither be it nor fail it.
  Scores differenced = scorer.Differenced(kSharpDrop);
  const auto& score = differenced.score;
  int32_t best = int32_t(std::max_element(score.begin(), score.end()) - score.begin());
  // The waveforms as they are tell whether the recording holds this stimulus;
  // only against kEdgeScore and kMatchScore, which a directly summed score at
  // the expected or the found lag settles when it passes with its error.
  const double error = scorer.RawError();
  for (int32_t i : {kMaxShift, best})
    if (const double direct = scorer.RawAt(i); direct - error >= kEdgeScore) out.match = std::max(out.match, direct - error);
  if (!(out.match >= kEdgeScore)) {
    const LagScores both = scorer.Everywhere();
    out.match = *std::max_element(both.raw.score.begin(), both.raw.score.end());
    differenced = both.differenced;
    best = int32_t(std::max_element(score.begin(), score.end()) - score.begin());
  }

  const double peak = score[size_t(best)];
  if (peak < kEdgeScore) return out;
  // Only a sharp peak places the edge: a low tone's broad one shifts with the
  // device's phase, and a steady tone's repeats must stay clearly lower.
  const int32_t near = std::max(2, Rounded(s.rate / kSharpHz));
  for (int32_t i : {best - near, best + near})
    if (i >= 0 && i < span && score[size_t(i)] > kSharpDrop * peak) return out;
  for (int32_t i = 0; i < span; ++i)
    if (std::abs(i - best) >= kOtherPeak && score[size_t(i)] * kPeakMargin > peak) return out;
  double frac = 0.0;
  if (best > 0 && best < span - 1) {
    const double a = score[size_t(best - 1)], b = peak, c = score[size_t(best + 1)];
    const double den = a - 2.0 * b + c;
    if (den < 0.0) frac = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
  }
  out.valid = true;
  out.lag = double(recFrom - stimFrom) + best + frac;
  return out;
}

// Normalised correlation of the window at `center` with the recording `lag` later.
double ScoreAt(const Signals& s, int32_t center, double lag) {
  const int64_t from = int64_t(center) - kEdgeWindow / 2;
  Need(s, from, from + kEdgeWindow);
  const int64_t shift = std::llround(lag);
  double c = 0.0, es = 0.0, er = 0.0;
  for (int k = 0; k < 2; ++k) {
    for (int32_t i = 0; i < kEdgeWindow; ++i) {
      const double x = double(At(s.stim[k], s.stimCount, from + i)) * s.gain[k];
      const double y = At(s.rec[k], s.recCount, from + i + shift);
      c += x * y;
      es += x * x;
      er += y * y;
    }
  }
  return es > 1e-12 && er > 1e-20 ? c / std::sqrt(es * er) : 0.0;
}

struct Point {
  double t;
  double lag;
};

// The slope most intervals agree with (within kJump), refined by least squares
// over them; intervals that disagree hold a jump.
double DriftSlope(const std::vector<Point>& p) {
  std::vector<double> candidates{0.0};
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double slope = (p[i + 1].lag - p[i].lag) / (p[i + 1].t - p[i].t);
    if (std::fabs(slope) <= kMaxSlope) candidates.push_back(slope);
  }
  // Most agreeing intervals win; between equals, the smaller offset.
  double chosen = 0.0;
  int most = -1;
  for (double slope : candidates) {
    int agree = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i)
      if (std::fabs(p[i + 1].lag - p[i].lag - slope * (p[i + 1].t - p[i].t)) < kJump) ++agree;
    if (agree > most || (agree == most && std::fabs(slope) < std::fabs(chosen))) {
      most = agree;
      chosen = slope;
    }
  }
  double num = 0.0, den = 0.0;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double dt = p[i + 1].t - p[i].t;
    const double dl = p[i + 1].lag - p[i].lag;
    if (std::fabs(dl - chosen * dt) < kJump) num += dl * dt, den += dt * dt;
  }
  return den > 0.0 ? num / den : chosen;
}

// The stretch holding block sample `at`; a gap belongs to the test after it.
int32_t TestAt(const std::vector<TestStretch>& stretches, double at) {
  for (const TestStretch& st : stretches)
    if (at < st.at + st.length) return st.test;
  return stretches.empty() ? 0 : stretches.back().test;
}

// True when the recording on both sides of [from, to) carries the stimulus at
// a fair share of its level: a device that filters the stimulus away there
// (a sweep near the Nyquist frequency through a low-pass) holds no dropout.
bool PassesAround(const Signals& s, int k, int32_t from, int32_t to, int32_t lag) {
  const int32_t side = std::max(to - from, 64);
  Need(s, int64_t(from) - side - lag, int64_t(to) + side - lag);
  for (int64_t a : {int64_t(from) - side, int64_t(to)}) {
    const double rec = WindowEnergy(std::span<const float>(s.rec[k], size_t(s.recCount)), a, side);
    const double stim =
        WindowEnergy(std::span<const float>(s.stim[k], size_t(s.stimCount)), a - lag, side) * s.gain[k] * s.gain[k];
    if (!(rec >= kQuietShare * stim)) return false;
  }
  return true;
}

// The recording's lag behind the stimulus at block sample t: the last edge
// placed before t, moved on by the drift.
double LagAt(const std::vector<Point>& points, double slope, double t) {
  const Point* last = &points.front();
  for (const Point& p : points)
    if (p.t <= t) last = &p;
  return last->lag + slope * (t - last->t);
}

// Calls run(from, to) for each run of at least kMinHeld equal samples of
// the recording's channel k in block samples [st.at, st.at + st.length).
template <typename Run>
void ForEachHeldRun(const IntegrityInput& in, const Signals& s, int k, const TestStretch& st, Run&& run) {
  const int32_t end = std::min(st.at + st.length, in.available);
  for (const SampleWindow& held : HeldRuns(s.rec[k], st.at, end, kMinHeld)) run(held.from, held.to);
}

// Calls window(from) for the block sample each probe window of a stretch
// starts at: spread over it, the first starting and the last ending with it.
template <typename Window>
void ForEachProbeWindow(const TestStretch& st, Window&& window) {
  const int64_t last = int64_t(st.at) + st.length - kEdgeWindow;
  if (last < st.at) return;
  const int64_t n = std::clamp<int64_t>(st.length / kProbeSpacing, 2, kProbeWindows);
  for (int64_t i = 0; i < n; ++i) window(st.at + (last - st.at) * i / (n - 1));
}

// Where the stimulus will be read whatever the recording holds: the edges
// and the windows that judge the channels and teach the path's response,
// asked for at once so that each generator is called once for them.
std::vector<SampleWindow> FixedReads(const IntegrityInput& in) {
  std::vector<SampleWindow> reads;
  for (const TestStretch& st : in.stretches) {
    for (int32_t edge : {st.at, st.at + st.length / 2, st.at + st.length}) reads.push_back(EdgeReach(edge));
    ForEachProbeWindow(st, [&](int64_t from) { reads.push_back({int32_t(from), int32_t(from) + kEdgeWindow}); });
  }
  return MergedWindows(std::move(reads));
}

void FindHeldRuns(const IntegrityInput& in, const Signals& s, const TestStretch& st, const std::vector<Point>& points,
                  double slope, std::vector<Dropout>& out) {
  const double step = in.bits == 33 ? std::ldexp(1.0, -23) : std::ldexp(1.0, -(std::clamp(in.bits, 8, 32) - 1));
  const double limit = std::max(kHeldSteps * step * in.factor, kHeldFloor);
  struct Held {
    int k;
    int32_t from, to, lag;
  };
  std::vector<Held> held;
  std::vector<SampleWindow> reads;
  for (int k = 0; k < 2; ++k) {
    if (s.gain[k] == 0.0) continue;
    ForEachHeldRun(in, s, k, st, [&](int32_t from, int32_t to) {
      // What the stimulus did meanwhile, where the recording stood then: a
      // recording ahead of its stimulus goes silent before the stretch ends.
      const int32_t lag = int32_t(std::lround(LagAt(points, slope, from)));
      held.push_back({k, from, to, lag});
      reads.push_back({from - lag, to - lag});
    });
  }
  if (s.make && *s.make && !reads.empty()) (*s.make)(MergedWindows(std::move(reads)));
  std::vector<std::pair<int32_t, int32_t>> runs;  // [from, to) in block samples
  for (const auto& [k, from, i, lag] : held) {
    // A few samples are left out at each end: the lag is known to a sample
    // or two, and a stimulus that fades out ends in tiny values.
    float lo = At(s.stim[k], s.stimCount, int64_t(from) + kHeldMargin - lag), hi = lo;
    for (int32_t j = from + kHeldMargin; j < i - kHeldMargin; ++j) {
      const float v = At(s.stim[k], s.stimCount, int64_t(j) - lag);
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (double(hi - lo) * std::fabs(s.gain[k]) > limit && PassesAround(s, k, from, i, lag)) runs.emplace_back(from, i);
  }
  std::sort(runs.begin(), runs.end());
  for (size_t i = 0; i < runs.size();) {
    auto [from, to] = runs[i++];
    while (i < runs.size() && runs[i].first <= to) to = std::max(to, runs[i++].second);
    out.push_back({st.test, double(in.blockStart + from) / in.recorded->sampleRate(), to - from});
  }
}

// The normalised correlation of each channel of the recording with its own
// stimulus over every window where that stimulus is loud enough to judge, at
// the lag both channels agree on best; NaN for a channel never judged.
std::array<double, 2> ChannelScores(const Signals& s, const std::vector<TestStretch>& stretches,
                                    const std::vector<Point>& placed, double slope) {
  constexpr int32_t w = kEdgeWindow, lags = 2 * kChannelReach + 1;
  double sum[2] = {0.0, 0.0}, stimEnergy[2] = {0.0, 0.0}, recEnergy[2] = {0.0, 0.0};
  for (const TestStretch& st : stretches) {
    ForEachProbeWindow(st, [&](int64_t from) {
      Need(s, from, from + w);
      const int64_t first = from + std::llround(LagAt(placed, slope, double(from + w / 2))) - kChannelReach;
      if (first < 0 || first + w + lags - 1 > s.recCount) return;
      double c[2][lags] = {}, e[2][lags] = {}, es[2] = {0.0, 0.0};
      bool loud[2] = {false, false};
      for (int k = 0; k < 2; ++k) {
        const float* x = s.stim[k] + from;
        const float* y = s.rec[k] + first;
        for (int32_t i = 0; i < w; ++i) es[k] += double(x[i]) * x[i];
        loud[k] = es[k] >= kQuietEnergy * w;
        if (!loud[k]) continue;
        // All lags side by side, each sum still taken in order of i.
        for (int32_t i = 0; i < w; ++i)
          for (int32_t j = 0; j < lags; ++j) {
            c[k][j] += double(x[i]) * y[i + j];
            e[k][j] += double(y[i + j]) * y[i + j];
          }
      }
      // A channel the sync tone found nothing in has no say in the lag.
      int32_t best = kChannelReach;
      double top = -1e300;
      for (int32_t j = 0; j < lags; ++j) {
        double score = 0.0;
        for (int k = 0; k < 2; ++k)
          if (loud[k] && s.gain[k] != 0.0 && e[k][j] > 0.0)
            score += std::copysign(1.0, s.gain[k]) * c[k][j] / std::sqrt(es[k] * e[k][j]);
        if (score > top) top = score, best = j;
      }
      for (int k = 0; k < 2; ++k)
        if (loud[k]) {
          sum[k] += c[k][best];
          stimEnergy[k] += es[k];
          recEnergy[k] += e[k][best];
        }
    });
  }
  std::array<double, 2> out{};
  for (int k = 0; k < 2; ++k)
    out[size_t(k)] = stimEnergy[k] == 0.0 ? std::numeric_limits<double>::quiet_NaN()
                     : recEnergy[k] > 0.0 ? std::fabs(sum[k]) / std::sqrt(stimEnergy[k] * recEnergy[k])
                                          : 0.0;
  return out;
}

}  // namespace

IntegrityReport CheckIntegrity(const IntegrityInput& in) {
  IntegrityReport report;
  if (!in.recorded || !in.stimulus) return report;
  const Waveform& rec = *in.recorded;
  const Waveform& stim = *in.stimulus;
  const double rate = rec.sampleRate();
  Signals s{{rec.left(), rec.right()}, {stim.left(), stim.right()}, std::min(in.available, rec.count()), stim.count(),
            {in.gain[0], in.gain[1]}, rate};
  for (double& g : s.gain)
    if (!std::isfinite(g)) g = 0.0;
  s.make = &in.makeStimulus;
  if (in.makeStimulus) in.makeStimulus(FixedReads(in));

  // Edges: where each stretch starts and ends.
  std::vector<Point> points{{double(in.syncAt), 0.0}};
  PathResponse response;
  double expected = 0.0;
  for (const TestStretch& st : in.stretches) {
    if (st.at + kEdgeWindow / 2 > s.recCount) break;
    // Each edge the recording can be judged at must hold the stimulus.
    double match = 1.0;
    bool learnt = false;
    // Both edges, and the middle for whether the stretch holds this test at all.
    for (int32_t edge : {st.at, st.at + st.length / 2, st.at + st.length}) {
      if (edge + kEdgeWindow / 2 > s.recCount) continue;
      const EdgeLag e = MeasureEdge(s, edge, expected);
      // An edge whose stimulus the path takes away (the top of a sweep
      // through a server that converts through a lower rate) cannot tell.
      if (e.signal && e.decidable && response.PassedShare(s, edge) >= kQuietShare) match = std::min(match, e.match);
      // A stretch the recording clearly holds teaches the path's response.
      if (!learnt && e.signal && e.match >= kEdgeScore) {
        learnt = true;
        const int64_t lag = std::llround(e.valid ? e.lag : expected);
        ForEachProbeWindow(st, [&](int64_t from) {
          if (from + lag >= 0 && from + lag + kEdgeWindow <= s.recCount) response.Learn(s, from, lag);
        });
      }
      // Inside a stretch the signal is steady: only the edges place it.
      if (e.valid && edge != st.at + st.length / 2) {
        points.push_back({double(edge), e.lag});
        expected = e.lag;
      }
    }
    if (match < kMatchScore) report.matchesSelection = false;

    const int32_t end = std::min(st.at + st.length, s.recCount);
    if (end > st.at && CountClippedSamples(rec, st.at, end - st.at, 0.99f * in.factor) > 0) report.clipped.push_back(st.test);
  }

  const double slope = DriftSlope(points);
  report.clockOffsetPpm = slope * 1e6;

  // Jumps between consecutive edges, placed by which of the two lags the
  // windows between them follow.
  std::vector<Point> placed{points.front()};
  std::vector<Dropout> jumps;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Point& a = points[i];
    const Point& b = points[i + 1];
    const double jump = (b.lag - a.lag) - slope * (b.t - a.t);
    if (std::fabs(jump) >= kJump) {
      // The first window that follows the later lag, and the last before it
      // that follows the earlier one.
      double lastA = a.t, firstB = b.t;
      std::vector<std::pair<double, int>> follows;
      std::vector<SampleWindow> reads;
      for (double u = a.t + kEdgeWindow; u < b.t - kEdgeWindow / 2; u += kEdgeWindow)
        reads.push_back({int32_t(u) - kEdgeWindow / 2, int32_t(u) + kEdgeWindow / 2});
      if (in.makeStimulus && !reads.empty()) in.makeStimulus(MergedWindows(std::move(reads)));
      for (double u = a.t + kEdgeWindow; u < b.t - kEdgeWindow / 2; u += kEdgeWindow) {
        const double sa = ScoreAt(s, int32_t(u), a.lag + slope * (u - a.t));
        const double sb = ScoreAt(s, int32_t(u), b.lag + slope * (u - b.t));
        if (sa > kEdgeScore && sa > sb * kPeakMargin) follows.emplace_back(u, 0);
        if (sb > kEdgeScore && sb > sa * kPeakMargin) follows.emplace_back(u, 1);
      }
      for (const auto& [u, side] : follows)
        if (side == 1) {
          firstB = u;
          break;
        }
      for (const auto& [u, side] : follows)
        if (side == 0 && u < firstB) lastA = u;
      const double where = std::max(a.t, 0.5 * (lastA + firstB));
      jumps.push_back({TestAt(in.stretches, where), (in.blockStart + where) / rate, int32_t(std::lround(std::fabs(jump)))});
      placed.push_back({where, b.lag + slope * (where - b.t)});
    }
    placed.push_back(b);
  }

  const std::array<double, 2> follows = ChannelScores(s, in.stretches, placed, slope);
  for (int k = 0; k < 2; ++k)
    if (follows[size_t(k)] < kChannelScore) report.emptyChannels.push_back(k);

  for (const TestStretch& st : in.stretches)
    if (st.at < s.recCount) FindHeldRuns(in, s, st, placed, slope, report.dropouts);
  // Zeros a device puts in usually push the rest on: one event, told by its held run.
  for (const Dropout& j : jumps) {
    bool known = false;
    for (const Dropout& d : report.dropouts)
      if (d.test == j.test && std::fabs(d.time - j.time) * rate < 4.0 * kEdgeWindow) known = true;
    if (!known) report.dropouts.push_back(j);
  }
  std::sort(report.dropouts.begin(), report.dropouts.end(),
            [](const Dropout& x, const Dropout& y) { return x.time < y.time; });
  return report;
}

}  // namespace tsaa

namespace tsaa {

namespace {

const char* Key(int32_t test) { return test >= 1 && test <= 9 ? kEnabledTestKeys[test - 1] : "?"; }

}  // namespace

std::vector<std::string> ProblemTexts(const IntegrityReport& report, const std::vector<int32_t>& missing,
                                      const SayWords& words) {
  std::vector<std::string> lines;
  for (int32_t k : report.emptyChannels) lines.push_back(words(k == 0 ? said::kLeftChannelEmpty : said::kRightChannelEmpty));
  for (const Dropout& d : report.dropouts) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", d.time);
    lines.push_back(WithArguments(words(said::kDropout), {Key(d.test), time, std::to_string(d.samples)}));
  }
  for (int32_t k : report.clipped) lines.push_back(WithArgument(words(said::kTestClipped), Key(k)));
  for (int32_t k : missing) lines.push_back(WithArgument(words(said::kNoResult), Key(k)));
  return lines;
}

}  // namespace tsaa
