// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/buffer_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tsaa {

namespace {
// 20 / ln 10 rounded once to single precision; every dB conversion uses it.
// Constants (not computed at start-up) so that other modules' static
// initialisers may use them.
constexpr float kK = float(8.6858896380650365530225783783321);
// The reciprocal of the already rounded kK, so DbToAmplitude undoes AmplitudeToDb through the same
// single-precision factor.
constexpr float kKInv = float(1.0 / double(kK));
}  // namespace

float DbFactor() { return kK; }
float DbFactorInv() { return kKInv; }

float AmplitudeToDb(double x) {
  // Written as a negated comparison so that NaN, for which x >= 1e-20 is false, also gets -400, as
  // zero and negatives do.
  if (!(x >= 1e-20)) return -400.0f;
  // For example, x = 10 gives ln 10 * kK, about 20 dB.
  return float(std::log(x) * double(kK));
}

float DbToAmplitude(double db) { return float(std::exp(db * double(kKInv))); }

void AddTonePhasor(float* a, float* b, int32_t count, double omega, float amplitude, float cosPhi,
                   float sinPhi) {
  // A single window over the whole buffer sends both entry points through one loop, so they add
  // identical values.
  const SampleWindow whole{0, count};
  AddTonePhasorIn(a, b, count, omega, amplitude, cosPhi, sinPhi, &whole, 1);
}

std::vector<SampleWindow> MergedWindows(std::vector<SampleWindow> windows) {
  // Empty and inverted windows go first, so they can neither stretch a merged window nor appear in
  // the result.
  std::erase_if(windows, [](const SampleWindow& w) { return w.to <= w.from; });
  std::sort(windows.begin(), windows.end(), [](const SampleWindow& a, const SampleWindow& b) { return a.from < b.from; });
  std::vector<SampleWindow> merged;
  for (const SampleWindow& w : windows) {
    // Touching windows merge as well: {0,10} and {10,20} become {0,20}, and the max keeps {0,10}
    // whole when {5,8} follows it.
    if (!merged.empty() && w.from <= merged.back().to)
      merged.back().to = std::max(merged.back().to, w.to);
    else
      merged.push_back(w);
  }
  return merged;
}

void AddTonePhasorIn(float* a, float* b, int32_t count, double omega, float amplitude, float cosPhi, float sinPhi,
                     const SampleWindow* windows, int32_t windowCount) {
  const double c = std::cos(omega);
  const double s = std::sin(omega);
  double re = double(amplitude) * double(cosPhi);
  double im = double(amplitude) * double(sinPhi);
  int32_t n = 0;
  for (int32_t k = 0; k < windowCount; ++k) {
    // The lower clamp to n keeps the phasor from stepping back when windows overlap or are out of
    // order; the upper clamps cut windows to the buffer and keep every length non-negative.
    const int32_t from = std::clamp(windows[k].from, n, count);
    const int32_t to = std::clamp(windows[k].to, from, count);
    // Gaps only turn the phasor, with the same recurrence AddTurningPhasor uses, so values added
    // after a gap match the unwindowed ones bit for bit.
    for (; n < from; ++n) {
      const double r2 = re * c - im * s;
      im = re * s + im * c;
      re = r2;
    }
    AddTurningPhasor(a + n, b ? b + n : nullptr, to - n, c, s, re, im);
    n = to;
  }
}

void AddTurningPhasor(float* a, float* b, int32_t count, double c, double s, double& re, double& im) {
  // The phasor in locals and one loop per case: the recurrence is the
  // loop's whole critical path, so nothing else may sit in it.
  double r = re, i = im;
  if (b) {
    for (int32_t n = 0; n < count; ++n) {
      const double r2 = r * c - i * s;
      i = r * s + i * c;
      r = r2;
      const float v = float(i);
      a[n] += v;
      b[n] += v;
    }
  } else {
    for (int32_t n = 0; n < count; ++n) {
      const double r2 = r * c - i * s;
      i = r * s + i * c;
      r = r2;
      a[n] += float(i);
    }
  }
  // Writing the turned phasor back lets the caller continue the rotation where this stretch ended.
  re = r;
  im = i;
}

bool ClipStretch(int32_t size, int32_t start, int32_t count, int32_t& i0, int32_t& i1) {
  if (count <= 0) return false;
  // Arithmetic in 64 bits, so -start and size - start cannot overflow. Example: size 100, start
  // -10, count 30 gives [10, 30); start 90 gives [0, 10).
  const int64_t lo = std::max<int64_t>(0, -int64_t(start));
  const int64_t hi = std::min<int64_t>(count, int64_t(size) - int64_t(start));
  if (hi <= lo) return false;
  i0 = int32_t(lo);
  i1 = int32_t(hi);
  return true;
}

void FadeInSamples(float* a, float* b, int32_t count, int32_t i0, int32_t i1) {
  for (int32_t i = i0; i < i1; ++i) {
    // i indexes the whole stretch, not [i0, i1). For count 4 the gains are 0, 0.25, 0.5, 0.75, so
    // the first sample is zeroed and the gain never reaches 1.
    const float g = float(double(i) / double(count));
    a[i - i0] *= g;
    if (b) b[i - i0] *= g;
  }
}

void FadeOutSamples(float* a, float* b, int32_t count, int32_t i0, int32_t i1) {
  for (int32_t i = i0; i < i1; ++i) {
    // The gain starts at 1 for i = 0 and ends at 1/count, never 0.
    const float g = float(1.0 - double(i) / double(count));
    a[i - i0] *= g;
    if (b) b[i - i0] *= g;
  }
}

float MeanOf(const float* a, int32_t n) {
  if (n <= 0) return 0.0f;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += a[i];
  return float(sum / double(n));
}

float SumSquaresF(const float* a, int32_t n, float sum) {
  // The products and the running sum are both in float, in index order; this order is what makes
  // piecewise sums equal whole ones.
  for (int32_t i = 0; i < n; ++i) sum += a[i] * a[i];
  return sum;
}

float RmsDbOf(const float* a, int32_t n) {
  if (n <= 0) return -400.0f;
  return RmsDbOfSum(SumSquaresF(a, n), n);
}

float RmsDbOfSum(float sumSquares, int32_t n) {
  if (n <= 0) return -400.0f;
  return AmplitudeToDb(std::sqrt(double(sumSquares) / double(n)));
}

namespace {

typedef float v8sf __attribute__((vector_size(32)));
typedef int32_t v8si __attribute__((vector_size(32)));

}  // namespace

// Eight running maxima: a maximum does not depend on the order, and NaN never
// wins a comparison, so the result is the one running maximum's.
__attribute__((target_clones("avx2", "default"))) float PeakAbsOf(const float* a, int32_t n) {
  // The lanes start at zero, so an all-NaN buffer gives 0.
  v8sf lanes = {};
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v8si bits;
    std::memcpy(&bits, a + i, sizeof bits);
    // Clearing the sign bit gives the magnitude without a branch; a NaN lane loses the > test and
    // leaves the running maximum as it was.
    const v8sf m = (v8sf)(bits & 0x7FFFFFFF);
    lanes = m > lanes ? m : lanes;
  }
  float peak = 0.0f;
  for (int l = 0; l < 8; ++l)
    if (lanes[l] > peak) peak = lanes[l];
  for (; i < n; ++i) {
    const float m = std::fabs(a[i]);
    if (m > peak) peak = m;
  }
  return peak;
}

// All exponent bits set: infinity or NaN.
__attribute__((target_clones("avx2", "default"))) int64_t CountNonFiniteOf(const float* a, int32_t n) {
  int64_t bad = 0;
  int32_t i = 0;
  while (i + 8 <= n) {
    // Per-lane counts stay far below overflow within one run.
    v8si lanes = {};
    // A run covers at most 2^24 samples, rounded down to whole vectors, so each lane counts at
    // most 2^21 before being added to the 64-bit total.
    const int32_t end = i + std::min(n - i, int32_t(1) << 24) / 8 * 8;
    for (; i < end; i += 8) {
      v8si bits;
      std::memcpy(&bits, a + i, sizeof bits);
      // A true comparison yields -1 in its lane, so subtracting it adds one.
      lanes -= (bits & 0x7F800000) == 0x7F800000;
    }
    for (int l = 0; l < 8; ++l) bad += lanes[l];
  }
  for (; i < n; ++i) bad += std::isfinite(a[i]) ? 0 : 1;
  return bad;
}

__attribute__((target_clones("avx2", "default"))) int32_t CountFramesBeyond(const float* a, const float* b,
                                                                           int32_t n, float limit) {
  v8si lanes = {};
  const v8sf bound = {limit, limit, limit, limit, limit, limit, limit, limit};
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v8si bitsA;
    std::memcpy(&bitsA, a + i, sizeof bitsA);
    v8si bitsB;
    std::memcpy(&bitsB, b + i, sizeof bitsB);
    const v8sf ma = (v8sf)(bitsA & 0x7FFFFFFF), mb = (v8sf)(bitsB & 0x7FFFFFFF);
    // The OR of the two masks counts a frame once even when both channels exceed the limit.
    lanes -= (ma > bound) | (mb > bound);
  }
  int32_t count = 0;
  for (int l = 0; l < 8; ++l) count += lanes[l];
  for (; i < n; ++i)
    if (std::fabs(a[i]) > limit || std::fabs(b[i]) > limit) ++count;
  return count;
}

}  // namespace tsaa
