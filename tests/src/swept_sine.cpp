// SPDX-License-Identifier: GPL-3.0-or-later
// Swept-sine frequency response: the sweep generator and its analyzer.
#include "swept_sine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "primitives.h"
#include "tsaa_tests.h"

namespace tsaa::lib::frs {

namespace {

constexpr int32_t kLargestBlock = 16384;
constexpr float kDistortionFloorDb = -150.0f;

// Sum of squared amplitudes over bins first ... last (inclusive), in single
// precision; empty when last < first. Bins outside 0 ... half are never read.
float SumSquares(const float* a, int32_t half, int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, half);
  float sum = 0.0f;
  for (int32_t k = first; k <= last; ++k) sum += a[k] * a[k];
  return sum;
}

// trunc(x) as a bin index, bounded so that no value can overflow the conversion.
int32_t BinOf(double x) {
  if (!(x > -1e8)) return -100000000;
  if (!(x < 1e8)) return 100000000;
  return int32_t(x);
}

struct PointResult {
  float response;
  float distortion;
};

// Bins either side of a swept stretch that still hold the window's spread of it
// (the main lobe of the beta 12 window reaches 3.95 bins).
constexpr int32_t kLobeBins = 4;

struct BinRange {
  int32_t first;
  int32_t last;  // inclusive; empty when last < first
};

// The bins a stretch of the sweep from fLo to fHi Hz occupies, times `harmonic`,
// with the window's spread on both sides.
BinRange SweptBins(double fLo, double fHi, int32_t harmonic, double binsPerHz) {
  return {BinOf(harmonic * fLo * binsPerHz) - kLobeBins, BinOf(harmonic * fHi * binsPerHz) + 1 + kLobeBins};
}

// One block of n samples that held the sweep from fLo to fHi Hz (its actual
// span, also where the block was held inside the recording). The fundamental
// is the energy over that span; the second and third harmonics are read over
// their own spans above it, each bin counted once where the two spans meet.
PointResult MeasureBlock(const float* a, int32_t n, double fs, double fLo, double fHi, double fCentre,
                         int32_t distortionMode) {
  const int32_t half = n / 2;
  const double binsPerHz = n / fs;
  const BinRange fund = SweptBins(fLo, fHi, 1, binsPerHz);
  const int32_t lo = std::max(fund.first, 0);
  const int32_t hi = std::min(fund.last, half);

  const float s1 = distortionMode == 0 ? SumSquares(a, half, lo, hi) : SumSquares(a, half, 2, half);
  float s2;
  if (distortionMode == 0) {
    BinRange h2 = SweptBins(fLo, fHi, 2, binsPerHz), h3 = SweptBins(fLo, fHi, 3, binsPerHz);
    h2.first = std::max(h2.first, hi + 1);
    h3.first = std::max({h3.first, hi + 1, h2.last + 1});
    s2 = SumSquares(a, half, h2.first, h2.last) + SumSquares(a, half, h3.first, h3.last);
  } else {
    s2 = SumSquares(a, half, 5, lo - 1) + SumSquares(a, half, hi + 1, half);
  }
  const float level = ToDb(std::sqrt(s1));
  PointResult r;
  // The level the generator played at the block's centre.
  r.response = float(level - SweepLevelDb(fCentre));
  // No distortion power at all reads as the floor, also for a silent block.
  r.distortion = s2 > 0.0f ? std::max(ToDb(std::sqrt(s2)) - level, kDistortionFloorDb) : kDistortionFloorDb;
  return r;
}

// Longest block: 16384 at 44.1 and 48 kHz, twice that at 88.2 and 96 kHz and
// four times at 176.4 and 192 kHz, so that a 20 Hz tone lies as many bins above
// its own mirror image at every rate (too near, the two overlap and the
// reading wanders by a tenth of a dB with the phase).
int32_t LargestBlock(double fs) {
  int32_t n = kLargestBlock;
  for (double r = 1.5 * 44100.0; fs >= r && n < (1 << 20); r *= 2.0) n *= 2;
  return n;
}

}  // namespace

SweepShape ComputeSweep(int32_t count, float sampleRate) {
  SweepShape s;
  if (!(sampleRate > 0.0f && sampleRate < 1e7f)) return s;  // no sweep at such a rate
  s.fTop = int32_t(sampleRate / 2.0 - 50.0);
  s.k = s.fTop / 16;
  s.kappa = count > 0 && s.k > 0 ? float(double(float(std::log(double(s.k)))) / count) : 0.0f;
  return s;
}

double SweepLevelDb(double f) {
  if (f <= 100.0) return -3.0;
  if (f <= 1000.0) return -3.0 - 3.0 * std::log10(f / 100.0);
  return -6.0 - 4.0 * std::log(f / 1000.0);
}

void FillGrid(float sampleRate, std::span<float> freq) {
  const double q = std::log((sampleRate / 2.0 - 2000.0) / 20.0);
  for (size_t i = 0; i < freq.size(); ++i) {
    const double d = double(i) - 720.0;
    const float u = float(std::sqrt(532800.0 - d * d) - 120.0);
    freq[i] = float(20.0 * std::exp(u * q / 600.0));
  }
}

void SmoothCurves(std::span<const float> freq, std::span<float> a, std::span<float> b) {
  const std::vector<float> a0(a.begin(), a.end()), b0(b.begin(), b.end());
  const int32_t n = int32_t(freq.size());
  for (int32_t i = 0; i < n; ++i) {
    float weights = 0.0f;
    double sumA = 0.0, sumB = 0.0;
    for (int32_t j = std::max(i - 100, 0); j < std::min(i + 100, n); ++j) {
      float r = freq[size_t(j)] / freq[size_t(i)];
      if (r < 1.0f) r = 1.0f / r;
      if (r > 1.15f) continue;
      const float x = (r - 1.05f) / 0.05f;
      const float wgt = r < 1.05f ? 1.0f : float(std::exp(-double(x) * x));
      weights += wgt;
      sumA += double(wgt) * a0[size_t(j)];
      sumB += double(wgt) * b0[size_t(j)];
    }
    a[size_t(i)] = float(sumA / weights);
    b[size_t(i)] = float(sumB / weights);
  }
}

}  // namespace tsaa::lib::frs

using namespace tsaa::lib;
using namespace tsaa::lib::frs;

extern "C" {

TSAA_EXPORT void FRSGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved) {
  const OutputWindows windows;
  if (!left || !right || count <= 0 || !(sampleRate > 0.0f)) return;
  const SweepShape shape = ComputeSweep(count, sampleRate);
  const double twoPiOverFs = 2.0 * std::numbers::pi / sampleRate;
  double re = 1.0, im = 0.0;
  // Before sample n the phasor has turned by the sum of the steps before it,
  // a geometric series in the exact exponential.
  const double kappa = shape.kappa;
  const auto start = [&](int32_t n) {
    const double turned = kSweepStart * twoPiOverFs * ExponentialStepsBefore(n, kappa);
    re = std::cos(turned), im = std::sin(turned);
  };
  StepThrough(windows, count, start, [&](int32_t n, bool write) {
    const float e = float(std::exp(double(float(double(n) * shape.kappa))));
    const double w = kSweepStart * double(e) * twoPiOverFs;
    const double c = std::cos(w), s = std::sin(w);
    const double r = re * c - im * s;
    im = re * s + im * c;
    re = r;
    if (!write) return;
    const float f = kSweepStart * e;
    left[n] = float(FromDb(SweepLevelDb(f)) * im);
    right[n] = 0.0f;
  });
  View v = MakeView(left, right, count, sampleRate, reserved);
  const int32_t fade = std::min(count, 100);
  FadeOut(v, count - fade, fade);
}

TSAA_EXPORT void FRSAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                 FRSResult* result, void* work, float* spectrum, void* /*unused*/,
                                 int32_t lowBandNormalization, int32_t distortionMode) {
  if (!result || !result->curves || !left || !right || count <= 0) return;
  ResponseCurves& rc = *result->curves;
  if (!rc.freq || !rc.curveA || !rc.curveB) return;
  rc.sampleRate = sampleRate;
  const SweepShape shape = ComputeSweep(count, sampleRate);
  if (!(shape.kappa > 0.0f) || !(sampleRate > 4100.0f)) return;  // no sweep exists at such a rate
  const double fs = sampleRate;

  View v = MakeView(left, right, count, sampleRate, reserved);
  // The mean is taken away from the fades at both ends; short recordings use all of it.
  if (count > 13000)
    RemoveDC(v, 10000, count - 13000);
  else
    RemoveDC(v, 0, count);

  std::vector<float> freq(kGridPoints), curveA(kGridPoints), curveB(kGridPoints);
  FillGrid(sampleRate, freq);

  // The caller's scratch arrays (16384 values) hold the block and its spectrum
  // when given and large enough.
  const int32_t largest = LargestBlock(fs);
  std::vector<double> ownBlock;
  std::vector<float> ownSpectrum;
  double* block = largest <= kLargestBlock ? static_cast<double*>(work) : nullptr;
  if (!block) {
    ownBlock.resize(size_t(largest));
    block = ownBlock.data();
  }
  float* amps = largest <= kLargestBlock ? spectrum : nullptr;
  if (!amps) {
    ownSpectrum.resize(size_t(largest) / 2 + 1);
    amps = ownSpectrum.data();
  }

  int32_t n = largest;
  float threshold = freq[0] / 2.0f;
  // Power-normalised Kaiser weights, remade only when the block length halves.
  std::vector<double> window;
  g_grid.sampleRate = sampleRate;
  for (int32_t i = 0; i < kGridPoints; ++i) {
    const float f = freq[size_t(i)];
    if (f > 4.0f * threshold && n > 8) {
      n /= 2;
      threshold = f;
    }
    g_grid.fftSize = n;
    const int32_t half = n / 2;
    const float passAt = std::log(f / kSweepStart) / shape.kappa;
    const double at = std::trunc(double(passAt) + 0.5 - half);
    const int32_t start = at > 0.0 ? int32_t(std::min(at, double(count))) : 0;
    // Beyond the end of a short recording the block reads as silence.
    const int32_t avail = std::clamp(count - start, 0, n);
    for (int32_t k = 0; k < avail; ++k) block[k] = left[start + k];
    std::fill(block + avail, block + n, 0.0);
    if (window.size() != size_t(n)) {
      window.assign(size_t(n), 1.0);
      KaiserWindowRms(window.data(), n, 12.0);
    }
    for (int32_t k = 0; k < n; ++k) block[k] *= window[size_t(k)];
    AmplitudeSpectrum(block, n, amps);
    // The stretch of the sweep the block held: it starts at 16 Hz at sample 0
    // and runs on to the end of the recording.
    const auto sweptAt = [&](double sample) {
      return double(kSweepStart) * std::exp(double(shape.kappa) * std::clamp(sample, 0.0, double(count)));
    };
    const PointResult pr = MeasureBlock(amps, n, fs, sweptAt(start), sweptAt(double(start) + n),
                                        sweptAt(double(start) + half), distortionMode);
    curveA[size_t(i)] = pr.response;
    curveB[size_t(i)] = pr.distortion;
  }

  SmoothCurves(freq, curveA, curveB);

  ResponseCurves own{freq.data(), curveA.data(), curveB.data(), kGridPoints, sampleRate, curveA.data(), 0};
  double sum = 0.0;
  int32_t points = 0;
  const float fFrom = lowBandNormalization ? 60.0f : 100.0f;
  const float fTo = lowBandNormalization ? 100.0f : 10000.0f;
  const float factor = lowBandNormalization ? 1.05f : 1.2f;
  for (float f = fFrom; f < fTo; f = f * factor) {
    sum += CurveAt(own, f);
    ++points;
  }
  const float mean = float(sum / points);
  for (float& x : curveA) x -= mean;

  const CurveRange full = CurveMinMax(own, 20.0f, 20000.0f);
  const CurveRange mid = CurveMinMax(own, 40.0f, 15000.0f);
  result->maxFull = full.max;
  result->minFull = full.min;
  result->max40to15k = mid.max;
  result->min40to15k = mid.min;

  const int32_t copied = std::clamp(rc.count, 0, kGridPoints);
  std::copy_n(freq.begin(), copied, rc.freq);
  std::copy_n(curveA.begin(), copied, rc.curveA);
  std::copy_n(curveB.begin(), copied, rc.curveB);
}

}  // extern "C"
