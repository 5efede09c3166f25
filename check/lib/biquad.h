// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A second-order digital filter for the analyzer checks: run over a recording
// in double precision, and its exact response from the transfer function, the
// truth the measured curves are held against.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace tsaa::check {

struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

  // Butterworth-style low-pass (bilinear transform, quality q) at fc for the rate.
  static Biquad LowPass(double fc, double rate, double q = std::numbers::sqrt2 / 2.0) {
    const double w = 2.0 * std::numbers::pi * fc / rate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
    Biquad f;
    f.b0 = f.b2 = (1.0 - c) / 2.0 / a0;
    f.b1 = (1.0 - c) / a0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
  }

  // Filters x[first, last) in place, starting from rest.
  void Run(std::vector<float>& x, size_t first = 0, size_t last = size_t(-1)) const {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    last = std::min(last, x.size());
    for (size_t n = first; n < last; ++n) {
      const double in = x[n];
      const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = in;
      y2 = y1;
      y1 = y;
      x[n] = float(y);
    }
  }

  // |H(e^jw)| in dB at f.
  double ResponseDb(double f, double rate) const {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    const std::complex<double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
  }
};

}  // namespace tsaa::check
