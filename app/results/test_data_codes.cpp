// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/test_data_codes.h"

#include <cmath>
#include <limits>

namespace tsaa {

namespace {

uint16_t ClampedCode(double v) {
  const double c = std::trunc(v + 0.5);
  if (!(c >= 0.0)) return 0;  // also NaN
  if (c > 65535.0) return 65535;
  return uint16_t(c);
}

}  // namespace

uint16_t CurveLevelCode(float level) {
  // -400 dB is how the analysis says it found nothing (see LevelOrNone).
  if (std::isnan(level) || level <= -400.0f) return kCurveNoMeasurementCode;
  return ClampedCode((double(level) + 200.0) * 65000.0 / 300.0);
}

float CurveLevelFromCode(uint16_t code) {
  if (code == kCurveNoMeasurementCode) return std::numeric_limits<float>::quiet_NaN();
  return float(double(code) * 300.0 / 65000.0 - 200.0);
}

uint16_t SpectrumLevelCode(float level) { return ClampedCode((double(level) + 300.0) * 65000.0 / 350.0); }

float SpectrumLevelFromCode(uint16_t code) { return float(double(code) * 350.0 / 65000.0 - 300.0); }

uint16_t FrequencyCode(float frequency) {
  double c = std::trunc(double(frequency) + 0.5);
  if (!std::isfinite(c)) c = 0.0;
  // Keep the value convertible before taking its low 16 bits.
  c = std::fmod(c, 65536.0);
  if (c < 0.0) c += 65536.0;
  return uint16_t(int64_t(c) & 0xFFFF);
}

}  // namespace tsaa
