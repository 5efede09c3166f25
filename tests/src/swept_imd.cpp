// SPDX-License-Identifier: GPL-3.0-or-later
// Swept-frequency intermodulation: the sweeping tone pair and its analysis.
#include "swept_imd.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "primitives.h"
#include "tsaa_tests.h"

namespace tsaa::lib::imdswept {

namespace {

SweepConstants g_sweep;  // left by the generator for the analyzer

// BandPower with the lower edge kept at or above 0 Hz, so no bin before the
// spectrum is ever summed.
float Power(const float* s, int32_t n, double fLow, double fHigh, double fs) {
  if (!(fLow >= 0.0)) fLow = 0.0;
  if (!(fHigh >= fLow)) return 0.0f;
  return BandPower(s, n, fLow, fHigh, fs);
}

// IMD + N of one block relative to the pair near grid frequency f, in dB.
float MeasurePoint(const float* s, int32_t n, float f, double fs, bool range2020) {
  const float fp = PeakFrequencyNear(s, f, 0.5f, 0.002f);
  // The pair's centre lies on the side where the other tone is stronger.
  const float centre = SpectrumAt(s, double(fp) + kPairSpacing) > SpectrumAt(s, double(fp) - kPairSpacing)
                           ? fp + 500.0f
                           : fp - 500.0f;
  const double w = std::max(double(centre) * 3500.0 / 70000.0, 800.0);
  const double lo = centre - 500.0 - w;
  const double up = centre + 500.0 + w;
  const float pair = std::sqrt(Power(s, n, lo, up, fs));
  if (pair == 0.0f) return -250.0f;
  const double hi = range2020 ? 20000.0 : fs / 2.0;
  const float rest = std::sqrt(Power(s, n, up, hi, fs) + Power(s, n, w, lo, fs));
  return ToDb(double(rest) / pair);
}

}  // namespace

SweepConstants ComputeConstants(int32_t count, float sampleRate) {
  SweepConstants c;
  c.top = sampleRate / 2.0f - 1000.0f;
  c.rate = float(std::log(c.top / kStartFrequency)) / float(count);
  return c;
}

void FillGrid(float top, std::span<float> freq) {
  const float a = std::sqrt(2500.0f);
  const float b = std::sqrt(top - 500.0f);
  const size_t points = freq.size();
  for (size_t j = 0; j < points; ++j) {
    const float inner = float((double(j) * b + double(points - 1 - j) * a) / double(points));
    freq[j] = inner * inner;
  }
}

int32_t BlockSize(float sampleRate) {
  if (sampleRate > 120000.0f) return 8192;
  if (sampleRate > 60000.0f) return 4096;
  return 2048;
}

void SmoothTwoWay(std::span<float> x, float factor) {
  const size_t n = x.size();
  for (size_t i = 1; i < n; ++i) x[i] = x[i - 1] + (x[i] - x[i - 1]) * factor;
  for (size_t i = n - 1; i-- > 0;) x[i] = x[i + 1] + (x[i] - x[i + 1]) * factor;
}

}  // namespace tsaa::lib::imdswept

using namespace tsaa::lib;
using namespace tsaa::lib::imdswept;

extern "C" {

TSAA_EXPORT void ImdSweptGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                        float pairLevel) {
  const OutputWindows windows;
  if (count <= 0 || !(sampleRate > 0.0f)) return;
  g_sweep = ComputeConstants(count, sampleRate);
  if (!left || !right) return;
  const float amp = float(FromDb(pairLevel) * 0.5);
  const double twoPiOverFs = 2.0 * std::numbers::pi / sampleRate;
  double re1 = 1.0, im1 = 0.0, re2 = 1.0, im2 = 0.0;
  // Before sample n each phasor has turned by the sum of its steps before it:
  // a geometric series in the exact exponential, the second one's plus the spacing's.
  const double rate = g_sweep.rate;
  const auto start = [&](int32_t n) {
    const double turned1 = twoPiOverFs * kStartFrequency * ExponentialStepsBefore(n, rate);
    const double turned2 = turned1 + twoPiOverFs * kPairSpacing * double(n);
    re1 = std::cos(turned1), im1 = std::sin(turned1), re2 = std::cos(turned2), im2 = std::sin(turned2);
  };
  StepThrough(windows, count, start, [&](int32_t n, bool write) {
    const float f1 = float(kStartFrequency * std::exp(double(float(double(n) * g_sweep.rate))));
    const double w1 = twoPiOverFs * f1;
    const double w2 = twoPiOverFs * (double(f1) + kPairSpacing);
    const double c1 = std::cos(w1), s1 = std::sin(w1), c2 = std::cos(w2), s2 = std::sin(w2);
    const double r1 = re1 * c1 - im1 * s1;
    im1 = re1 * s1 + im1 * c1;
    re1 = r1;
    const double r2 = re2 * c2 - im2 * s2;
    im2 = re2 * s2 + im2 * c2;
    re2 = r2;
    if (!write) return;
    left[n] = float(amp * im1) + float(amp * im2);
    right[n] = left[n];
  });
  View v = MakeView(left, right, count, sampleRate, reserved);
  const int32_t fade = std::min(count, 100);
  FadeIn(v, 0, fade);
  FadeOut(v, count - fade, fade);
}

TSAA_EXPORT void ImdSweptAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                      ImdSweptResult* result, int32_t range2020, float reportFrequency1,
                                      float reportFrequency2, float reportFrequency3) {
  if (!result || !result->curves || !left || !right || count <= 0) return;
  ResponseCurves& rc = *result->curves;
  if (!rc.freq || !rc.curveA || !rc.curveB) return;
  rc.sampleRate = sampleRate;
  // Without a generator call in this process the sweep is taken to be the one
  // the generator would have made for this recording.
  SweepConstants sweep = g_sweep;
  if (!(sweep.top > 0.0f) || sweep.rate == 0.0f || !std::isfinite(sweep.rate))
    sweep = ComputeConstants(count, sampleRate);
  if (!(sweep.top > 500.0f) || sweep.rate == 0.0f || !std::isfinite(sweep.rate)) return;

  View v = MakeView(left, right, count, sampleRate, reserved);
  RemoveDC(v, 0, count);

  std::vector<float> freq(kGridPoints), curveA(kGridPoints), curveB(kGridPoints);
  FillGrid(sweep.top, freq);
  const int32_t n = BlockSize(sampleRate);
  g_grid = {n, sampleRate};
  std::vector<double> block(static_cast<size_t>(n) + 2);  // the transform's room
  // Every block has the same length: the power-normalised Kaiser weights are
  // made once (windowing ones) instead of once per block and channel.
  std::vector<double> window(static_cast<size_t>(n), 1.0);
  KaiserWindowRms(window.data(), n, 16.0);
  std::vector<float> spectrum(static_cast<size_t>(n) / 2 + 1);

  for (int32_t j = 0; j < kGridPoints; ++j) {
    const float f = freq[size_t(j)];
    const float lnRatio = std::log(f / kStartFrequency);
    double start = std::trunc(double(lnRatio / sweep.rate) + 0.5) - n / 2;
    start = std::clamp(std::isfinite(start) ? start : 0.0, 0.0, double(std::max(count - n, 0)));
    const int32_t j0 = int32_t(start);
    const int32_t avail = std::min(n, count - j0);  // a recording shorter than a block reads as padded
    for (int ch = 0; ch < 2; ++ch) {
      const float* src = ch == 0 ? left : right;
      // Padding: zero times its weight is zero.
      WindowedCopy(src + j0, window.data(), avail, block.data());
      std::fill(block.begin() + avail, block.begin() + n, 0.0);
      AmplitudeSpectrumInPlace(block.data(), n, spectrum.data());
      (ch == 0 ? curveA : curveB)[size_t(j)] = MeasurePoint(spectrum.data(), n, f, sampleRate, range2020 != 0);
    }
  }
  SmoothTwoWay(curveA, 0.3f);
  SmoothTwoWay(curveB, 0.3f);

  ResponseCurves own{freq.data(), curveA.data(), curveB.data(), kGridPoints, sampleRate, curveA.data(), 0};
  const float reports[3] = {reportFrequency1, reportFrequency2, reportFrequency3};
  float* leftFigures[3] = {&result->imdLeftAt1, &result->imdLeftAt2, &result->imdLeftAt3};
  float* rightFigures[3] = {&result->imdRightAt1, &result->imdRightAt2, &result->imdRightAt3};
  for (int k = 0; k < 3; ++k) *leftFigures[k] = FromDb(CurveAt(own, reports[k])) * 100.0f;
  own.selected = curveB.data();
  own.selectedIndex = 1;
  for (int k = 0; k < 3; ++k) *rightFigures[k] = FromDb(CurveAt(own, reports[k])) * 100.0f;

  const int32_t points = std::clamp(rc.count, 0, kGridPoints);
  std::copy_n(freq.begin(), points, rc.freq);
  std::copy_n(curveA.begin(), points, rc.curveA);
  std::copy_n(curveB.begin(), points, rc.curveB);
  rc.selected = rc.curveB;
  rc.selectedIndex = 1;
}

}  // extern "C"
