// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fixed, fully deterministic slot of nine results for the graph, report and
// command-line checks (and the report benchmark): smooth curves and spectra
// with known figures, built without the measurement library.

#include <cmath>
#include <memory>
#include <vector>

#include "app/results/result_set.h"
#include "app/results/test_data.h"

namespace tsaa::fixture {

inline StreamFormat Format44k() { return StreamFormat{44100, 16, 2, 2, 0}; }

// `points` frequencies from `low` to `high`, evenly spaced on a log axis.
inline FRData LogCurve(int points, float low, float high, float rate) {
  FRData c(2, points, rate);
  for (int i = 0; i < points; ++i)
    c.frequencies[size_t(i)] = low * std::pow(high / low, float(i) / float(points - 1));
  return c;
}

// Rows: `base` dB plus a gentle ripple of `ripple` dB (right channel shifted).
inline FRData RippleCurve(int points, float low, float high, float base, float ripple, float rate = 44100) {
  FRData c = LogCurve(points, low, high, rate);
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < points; ++i)
      c.levels[size_t(ch)][size_t(i)] = base + ripple * std::sin(0.05f * float(i) + 0.7f * float(ch));
  return c;
}

// A noise floor at `floor` dB with a tone of `tone` dB at `toneHz` in both channels.
inline SpectrumData FloorSpectrum(int fftSize, float floor, float toneHz, float tone, float rate = 44100) {
  SpectrumData s(2, fftSize, rate);
  const int toneBin = int(toneHz / s.binWidth + 0.5f);
  for (int ch = 0; ch < 2; ++ch)
    for (int k = 0; k < s.bins; ++k) {
      float v = floor + 3.0f * std::sin(0.37f * float(k) + float(ch)) - 10.0f * std::log10(1.0f + float(k) / 500.0f);
      if (std::abs(k - toneBin) <= 1) v = tone - (k == toneBin ? 0.0f : 6.0f);
      s.spectra[size_t(ch)][size_t(k)] = v;
    }
  return s;
}

inline std::unique_ptr<TestData> Curve(ResultKind kind, std::vector<float> figures, FRData curves) {
  return MakeCurveResult(kind, figures, Format44k(), std::move(curves));
}
inline std::unique_ptr<TestData> Spectrum(ResultKind kind, std::vector<float> figures, SpectrumData s) {
  return MakeSpectrumResult(kind, figures, Format44k(), std::move(s));
}

// The nine results with hand-picked figures (crosstalk -80.4 / -79.6 at the
// first frequency to show the report's rounding to the nearest whole dB).
inline ResultSet FullSlot(const char* name = "[ALSA] Test card", int fftSize = 4096) {
  ResultSet set;
  set.put(Curve(ResultKind::FR, {-1.25f, 0.5f, -0.31f, 0.12f}, RippleCurve(136, 20, 20000, -0.1f, 0.2f)));
  set.put(Spectrum(ResultKind::Noise, {-88.3f, -88.9f, -91.2f, -90.4f, -70.5f, -71.0f, 0.004f, -0.002f},
                   FloorSpectrum(fftSize, -140, 50, -100)));
  set.put(Spectrum(ResultKind::DR, {89.9f, 90.6f, 92.4f, 91.8f, 0.0042f, -0.0013f},
                   FloorSpectrum(fftSize, -140, 997, -60)));
  set.put(Spectrum(ResultKind::THD, {0.0031f, 0.0029f, 0.0123f, 0.0119f, 0.0101f, 0.0098f, 0, 0},
                   FloorSpectrum(fftSize, -130, 1000, -3)));
  set.put(Spectrum(ResultKind::IMD, {0.0152f, 0.0148f, 0.0131f, 0.0127f}, FloorSpectrum(fftSize, -130, 7000, -17)));
  set.put(Curve(ResultKind::CT, {-80.4f, -79.6f, -90.2f, -88.1f, -70.5f, -71.5f},
                RippleCurve(136, 20, 20000, -85, 5)));
  set.put(Curve(ResultKind::ImdSwept, {0.011f, 0.012f, 0.0105f, 0.0112f, 0.0131f, 0.0128f},
                RippleCurve(600, 20, 20000, -80, 3)));
  set.put(Curve(ResultKind::FRS, {0, 0, 0, 0}, RippleCurve(600, 10, 22000, -0.5f, 1.5f)));
  set.put(Curve(ResultKind::ThdAc, {}, RippleCurve(20, 100, 10000, -60, 4)));
  for (int i = 0; i < kResultSetSize; ++i) set.get(i)->SetName(name);
  return set;
}

}  // namespace tsaa::fixture
