// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectral_peak.h"

#include <cmath>

#include "primitives.h"

namespace tsaa::lib {

namespace {

// Golden-section search for the maximum of SpectrumAt over [a, b].
SpectralPeak GoldenMax(const float* s, double a, double b) {
  constexpr double kInv = 0.6180339887498949;  // (sqrt(5) - 1) / 2
  constexpr int kIterations = 48;              // shrinks the interval by 1e-10
  double x1 = b - kInv * (b - a), x2 = a + kInv * (b - a);
  float v1 = SpectrumAt(s, x1), v2 = SpectrumAt(s, x2);
  for (int i = 0; i < kIterations && b - a > 1e-9 * b; ++i) {
    if (v1 < v2) {
      a = x1;
      x1 = x2;
      v1 = v2;
      x2 = a + kInv * (b - a);
      v2 = SpectrumAt(s, x2);
    } else {
      b = x2;
      x2 = x1;
      v2 = v1;
      x1 = b - kInv * (b - a);
      v1 = SpectrumAt(s, x1);
    }
  }
  return v1 >= v2 ? SpectralPeak{float(x1), v1} : SpectralPeak{float(x2), v2};
}

}  // namespace

SpectralPeak RefinedPeakNear(const float* s, float f0, float span, float step) {
  const float fWalk = PeakFrequencyNear(s, f0, span, step);
  const SpectralPeak walk{fWalk, SpectrumAt(s, fWalk)};
  if (!(fWalk > 0.0f) || !std::isfinite(fWalk)) return walk;
  // The walk's samples lie at most one step apart, so the top of a unimodal
  // lobe lies within one step of the best of them (a little more for rounding).
  const double reach = double(fWalk) * double(step) * 1.01;
  const SpectralPeak refined = GoldenMax(s, double(fWalk) - reach, double(fWalk) + reach);
  // Never below what the walk already saw (a flat or noisy stretch).
  return refined.level >= walk.level ? refined : walk;
}

}  // namespace tsaa::lib
