// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/test_calibrat.h"

#include <algorithm>

#include "app/base/global_options.h"
#include "app/results/test_data.h"

namespace tsaa {

namespace {

// Adds 0.5 and truncates, which rounds halves up for non-negative x: 0.1 * 20000 gives 2000.
int32_t Round(double x) { return int32_t(x + 0.5); }

// One calibration signal of p samples starting at `offset`: the left tone over
// [0.1p, 0.5p), then the right tone over [0.5p, 0.9p), each at -1 dB with
// linear fades.
void AddCalibrationTones(Waveform& w, int32_t offset, int32_t p, float calFreq) {
  // Held as a double so the fractions of p are computed before any rounding.
  const double q = p;
  // At p = 20000 each tone lasts 8000 samples, so the left tone covers [2000, 10000) of its
  // signal.
  const int32_t toneCount = Round(0.4 * q);
  const int32_t fade = Round(0.02 * q);

  w.SelectTarget(0);
  w.AddTone(offset + Round(0.1 * q), toneCount, calFreq, -1.0f);
  w.FadeIn(offset + Round(0.1 * q), fade);
  // The fade count runs from 0.48p to 0.5p inclusive: at p = 20000 that is 10000 - 9600 + 1 = 401
  // samples starting at offset + 9600.
  w.FadeOut(offset + Round(0.48 * q), Round(0.5 * q) - Round(0.48 * q) + 1);

  w.SelectTarget(1);
  w.AddTone(offset + Round(0.5 * q), toneCount, calFreq, -1.0f);
  w.FadeIn(offset + Round(0.5 * q), fade);
  w.FadeOut(offset + Round(0.88 * q), Round(0.9 * q) - Round(0.88 * q) + 1);
}

}  // namespace

// The thresholds are strict: 60000 Hz gives 20000, 96000 gives 40000 and 192000 gives 80000.
int32_t CalibrationLength(float sampleRate) {
  if (sampleRate > 120000.0f) return 80000;
  if (sampleRate > 60000.0f) return 40000;
  return 20000;
}

Waveform MakeCalibrationWaveform(float sampleRate, int32_t formatCode, float calFreq, bool tenfold) {
  const int32_t p = CalibrationLength(sampleRate);
  const int32_t repeats = tenfold ? 10 : 1;
  // With tenfold set at 192000 Hz this is 80000 * 10 = 800000 samples.
  Waveform w(p * repeats, sampleRate);
  w.SelectTarget(2);
  // The whole buffer is cleared first, because the tones are added on top of what is there.
  w.Clear(0, w.count());
  // Repeat i starts at i * p, so the signals lie back to back with no gap.
  for (int32_t i = 0; i < repeats; ++i) AddCalibrationTones(w, i * p, p, calFreq);
  // AddCalibrationTones leaves target 1 selected, so target 2 is chosen again before the dither.
  w.SelectTarget(2);
  w.AddDither(formatCode);
  return w;
}

std::optional<Waveform> TestCalibrat::Generate() {
  const float rate = float(outputFormat.sampleRate);
  length = CalibrationLength(rate);
  leftLevel = rightLevel = -400.0f;
  // The format code passed for dither is the output format's bit field.
  return MakeCalibrationWaveform(rate, outputFormat.bits, options().calFreq, false);
}

bool TestCalibrat::GenerateInto(Waveform& stretch) {
  const std::optional<Waveform> w = Generate();
  // TestCalibrat::Generate always returns a waveform. Copying min(count) samples cuts a longer
  // signal; a longer stretch keeps silence from n on.
  const int32_t n = std::min(stretch.count(), w->count());
  std::copy_n(w->left(), n, stretch.left());
  std::copy_n(w->right(), n, stretch.right());
  stretch.Clear(n, stretch.count() - n);
  return true;
}

bool TestCalibrat::PrepareAnalyzer() {
  // Sets the same fields as Generate but builds no signal.
  length = CalibrationLength(float(outputFormat.sampleRate));
  leftLevel = rightLevel = -400.0f;
  return true;
}

// No result object is made for this entry; the caller always gets null.
std::unique_ptr<TestData> TestCalibrat::Analyze(Waveform& /*piece*/) { return nullptr; }

}  // namespace tsaa
