// SPDX-License-Identifier: GPL-3.0-or-later
// Frequency response with a multitone: 136 simultaneous sines from 4 Hz to
// just below half the rate, found again in one large spectrum per channel.
#include "frequency_response.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "primitives.h"
#include "signal/fft.h"
#include "spectral_peak.h"

namespace tsaa::lib {

namespace {

ToneEntry g_table[kFrRows];  // zero until the first generation

constexpr int kToneStart = 5000;     // silent lead-in of the generated signal
constexpr int kFadeLength = 100;
constexpr int kBlockStart = 10000;   // the analysed block starts here
constexpr int kJoinRow = 13;         // last row of the coarse pass, first of the fine one

struct Segment {
  enum Kind { kAdd, kMultiply } kind;
  double step;
  float limit;
};

float SegmentLevel(int segment, int j) {
  const double dj = j;
  switch (segment) {
    case 0: return float(-46.0 + 2.0 * dj);
    case 1: return float(5.0 * std::sqrt(dj) - 38.0);
    case 2: return float(0.25 * dj - 26.0);
    case 3: return float(-24.0 - 0.25 * dj);
    case 4: return float(-29.0 - dj / 5.0);
    default: return float(-40.0 - dj * dj / 200.0);
  }
}

}  // namespace

void BuildFrTable(float sampleRate, bool absoluteFreqs, ToneEntry* rows) {
  const float scale = absoluteFreqs ? 1.0f : sampleRate / 44100.0f;
  static constexpr Segment kSegments[6] = {
      {Segment::kAdd, 5.4027389584028285, 20.0f},         {Segment::kAdd, 5.102586794047116, 50.0f},
      {Segment::kMultiply, 1.1005579359709468, 100.0f},   {Segment::kMultiply, 1.1005579359709468, 1000.0f},
      {Segment::kMultiply, 1.0505325752449945, 10000.0f}, {Segment::kMultiply, 1.0158149749011838, 20000.0f}};
  int n = 0;
  float f = 4.0f;
  for (int s = 0; s < 6; ++s) {
    // Segments 2 and 3 restart at their own first value; the later ones go on
    // from the value that ended the previous segment.
    if (s == 1) f = 20.0f;
    if (s == 2) f = 50.0f;
    const Segment& seg = kSegments[s];
    for (int j = 0; f < seg.limit && n < kFrRows; ++j) {
      rows[n].frequency = float(double(f) * double(scale));
      rows[n].level = SegmentLevel(s, j);
      rows[n].measured = 0.0f;
      ++n;
      f = float(seg.kind == Segment::kAdd ? double(f) + seg.step : double(f) * seg.step);
    }
  }
  // The remaining rows run linearly from the first value >= 20000 to one
  // step below half the rate.
  const float f0 = float(double(f) * double(scale));
  const float step = float((double(sampleRate) / 2.0 - double(f0)) / 7.0);
  float fill = f0;
  for (; n < kFrRows; ++n) {
    rows[n].frequency = fill;
    rows[n].level = float(-50.0 - (double(fill) - double(f0)) * 10.0 / 20000.0);
    rows[n].measured = 0.0f;
    fill = fill + step;
  }
}

const ToneEntry* FrTable() { return g_table; }

namespace {

// The left or right response: a coarse pass (beta 30) over rows 0..13, then a
// fine pass (beta 60) over rows 13..135 joined to it at row 13. Every tone is
// read at the top of its main lobe, wherever the clocks put it.
void MeasureChannel(const float* block, int32_t fftSize, bool left, float* curve, float* freq, float& ratio,
                    float* spectrum) {
  BlockSpectrum(fftSize, block, 30.0, true, spectrum);
  for (int i = 0; i <= kJoinRow; ++i) {
    const ToneEntry& row = g_table[i];
    const SpectralPeak peak = RefinedPeakNear(spectrum, row.frequency, 0.04f, left ? 0.0001f : 0.0004f);
    if (left) {
      // The peak of row 13 against its nominal frequency is the speed ratio of
      // the playing and the recording clock.
      ratio = peak.frequency / row.frequency;
      freq[i] = row.frequency;
    }
    g_table[i].measured = peak.level;
    curve[i] = peak.level - row.level;
  }
  if (!std::isfinite(ratio) || ratio <= 0.0f) ratio = 1.0f;
  const float joinCoarse = curve[kJoinRow];
  BlockSpectrum(fftSize, block, 60.0, true, spectrum);
  for (int i = kJoinRow; i < kFrRows; ++i) {
    const ToneEntry& row = g_table[i];
    const float v = RefinedPeakNear(spectrum, row.frequency * ratio, 0.007f, 0.00007f).level;
    g_table[i].measured = v;
    curve[i] = v - row.level;
    if (left) freq[i] = row.frequency;
  }
  const float shift = joinCoarse - curve[kJoinRow];
  for (int i = kJoinRow; i < kFrRows; ++i) curve[i] += shift;
}

// The extremes over [fLow, fHigh) of whichever channel deviates more: a
// stereo path is only as flat as its worse side.
CurveRange WorseChannelRange(ResponseCurves rc, float* a, float* b, float fLow, float fHigh) {
  rc.selected = a;
  const CurveRange ra = CurveMinMax(rc, fLow, fHigh);
  rc.selected = b;
  const CurveRange rb = CurveMinMax(rc, fLow, fHigh);
  return rb.max - rb.min > ra.max - ra.min ? rb : ra;
}

}  // namespace

}  // namespace tsaa::lib

using namespace tsaa::lib;

extern "C" TSAA_EXPORT void FRGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                                             int32_t reserved, int32_t absoluteFreqs) {
  const OutputWindows windows;
  BuildFrTable(sampleRate, absoluteFreqs != 0, g_table);
  if (!left || !right || count <= 0) return;
  View v = MakeView(left, right, count, sampleRate, reserved);
  ClearChannels(v, count);
  v.targetMode = 2;
  SeedRandom(1);
  for (int i = 0; i < kFrRows; ++i) {
    const int32_t r = NextRandom();
    const float phase = float(double(r) / 32767.0 * std::numbers::pi * 2.0);
    AddTone(v, kToneStart, count - kToneStart, g_table[i].frequency, g_table[i].level - 3.0f, phase);
  }
  FadeIn(v, kToneStart, kFadeLength);
  FadeOut(v, count - kFadeLength, kFadeLength);
}

extern "C" TSAA_EXPORT void FRAnalyzeInput(float* left, float* right, int32_t count, float sampleRate,
                                           int32_t reserved, FRResult* result, int32_t fftSize, float rangeLow,
                                           float rangeHigh) {
  if (!result || !left || !right || count < 0) return;
  // A size the transform cannot take falls back to the default size.
  if (fftSize < 8 || !tsaa::fft::IsSupportedRealSize(size_t(fftSize))) fftSize = 65536;
  // Analysed before any generation in this process: the table of the default
  // (rate-relative) mode stands in for the all-zero one.
  if (g_table[0].frequency == 0.0f) BuildFrTable(sampleRate, false, g_table);

  View v = MakeView(left, right, count, sampleRate, reserved);
  RemoveDC(v, 1000, 4000);
  g_grid.fftSize = fftSize;
  g_grid.sampleRate = sampleRate;

  // A recording shorter than the block is read as if padded with silence.
  const int64_t needed = int64_t(kBlockStart) + fftSize;
  std::unique_ptr<float[]> padded[2];
  const float* blocks[2] = {left + std::min<int64_t>(kBlockStart, count), right + std::min<int64_t>(kBlockStart, count)};
  if (count < needed) {
    const float* src[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
      padded[c] = std::make_unique<float[]>(size_t(fftSize));
      if (count > kBlockStart) std::copy(src[c] + kBlockStart, src[c] + count, padded[c].get());
      blocks[c] = padded[c].get();
    }
  }

  float freq[kFrRows], curveA[kFrRows], curveB[kFrRows];
  auto spectrum = std::make_unique_for_overwrite<float[]>(size_t(fftSize) / 2 + 1);
  float ratio = 1.0f;
  MeasureChannel(blocks[0], fftSize, true, curveA, freq, ratio, spectrum.get());
  MeasureChannel(blocks[1], fftSize, false, curveB, freq, ratio, spectrum.get());
  spectrum.reset();

  // Normalise to the mid band of the selected (normally the left) curve.
  ResponseCurves* out = result->curves;
  const bool selectedRight = out && out->curveB && out->selected == out->curveB;
  ResponseCurves rc{freq, curveA, curveB, kFrRows, sampleRate, selectedRight ? curveB : curveA, selectedRight ? 1 : 0};
  const double w = (double(CurveAt(rc, 100.0f)) + CurveAt(rc, 300.0f) + CurveAt(rc, 1000.0f) + CurveAt(rc, 3000.0f) +
                    CurveAt(rc, 10000.0f)) / 5.0;
  for (int i = 0; i < kFrRows; ++i) {
    curveA[i] = float(curveA[i] - w);
    curveB[i] = float(curveB[i] - w);
  }
  const CurveRange full = WorseChannelRange(rc, curveA, curveB, 20.0f, 20000.0f);
  const CurveRange range = WorseChannelRange(rc, curveA, curveB, rangeLow, rangeHigh);
  result->maxFull = full.max;
  result->minFull = full.min;
  result->maxRange = range.max;
  result->minRange = range.min;

  if (out) {
    out->sampleRate = sampleRate;
    // Only as many points as the caller's container holds.
    const int n = std::clamp(out->count, 0, kFrRows);
    if (out->freq) std::copy_n(freq, n, out->freq);
    if (out->curveA) std::copy_n(curveA, n, out->curveA);
    if (out->curveB) std::copy_n(curveB, n, out->curveB);
  }
}
