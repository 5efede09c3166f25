// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/a_weighting.h"

#include <cmath>

namespace tsaa {
namespace {

// Pole frequencies of the IEC 61672-1 curve, from its closed-form definition.
constexpr double kIecF1 = 20.598997057568145;
constexpr double kIecF2 = 107.65264864304628;
constexpr double kIecF3 = 737.8622307362899;
constexpr double kIecF4 = 12194.21714015585;

// The unnormalised magnitude f4²·f⁴ / ((f²+f1²)·√((f²+f2²)(f²+f3²))·(f²+f4²)). It rises as f⁴ at
// low frequencies and falls off above f4.
double IecResponse(double f) {
  const double f2 = f * f;
  return kIecF4 * kIecF4 * f2 * f2 /
         ((f2 + kIecF1 * kIecF1) * std::sqrt((f2 + kIecF2 * kIecF2) * (f2 + kIecF3 * kIecF3)) *
          (f2 + kIecF4 * kIecF4));
}

}  // namespace

double IecAWeightingGain(double frequency) {
  // Zero, negative, NaN and infinite frequencies give a gain of 0. The negated comparison is what
  // also catches NaN.
  if (!(frequency > 0.0) || !std::isfinite(frequency)) return 0.0;
  // Dividing by the response at 1000 Hz, computed once on the first call, makes the gain exactly 1
  // at 1 kHz.
  static const double atKilohertz = IecResponse(1000.0);
  return IecResponse(frequency) / atKilohertz;
}

}  // namespace tsaa
