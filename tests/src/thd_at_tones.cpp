// SPDX-License-Identifier: GPL-3.0-or-later
// Distortion at a set of tones and levels: generator, analyzer and the length
// query, sharing the tone parameters and the frequency table.
#include "thd_at_tones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "primitives.h"
#include "signal/buffer_ops.h"
#include "tsaa_tests.h"

namespace tsaa::lib::thdac {

namespace {

struct State {
  float sampleRate = kDefaultRate;  // of the last length query or generator call
  float fStart = 0.0f;
  float fEnd = 0.0f;
  int32_t steps = 0;
  float startLevel = 0.0f;
  std::array<float, kMaxTones> table{};
  int32_t tableFilled = 0;  // tones the last generator call wrote into `table`
  float generatedRms = 0.0f;
};
State g_state;

void StoreParameters(float sampleRate, float fStart, float fEnd, int32_t steps, float startLevel) {
  g_state.sampleRate = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : kDefaultRate;
  g_state.fStart = fStart;
  g_state.fEnd = fEnd;
  // The table holds 500 tones; more would write past it.
  g_state.steps = std::clamp(steps, 0, kMaxTones);
  g_state.startLevel = startLevel;
}

int64_t TotalLength() {
  int64_t total = 0;
  for (int32_t s = 0; s < g_state.steps; ++s)
    total += int64_t(kBlocksPerLength) *
             BlockLength(ToneFrequency(g_state.fStart, g_state.fEnd, g_state.steps, s), g_state.sampleRate);
  return std::min<int64_t>(total, std::numeric_limits<int32_t>::max());
}

// The analyzer's frequency of tone s: the generator's table when it wrote that
// tone, otherwise what the stored parameters give (an analysis of a recording
// made elsewhere, after only the length query).
float AnalysisFrequency(int32_t s) {
  if (s < g_state.tableFilled) return g_state.table[size_t(s)];
  return ToneFrequency(g_state.fStart, g_state.fEnd, g_state.steps, s);
}

// BandPower with the lower edge kept at or above 0 Hz so no bin before the
// spectrum is ever summed.
float Power(const float* spectrum, int32_t n, double fLow, double fHigh, double fs) {
  if (!(fLow >= 0.0)) fLow = 0.0;
  if (!(fHigh >= fLow)) return 0.0f;
  return BandPower(spectrum, n, fLow, fHigh, fs);
}

float DistortionAmplitude(const float* s, int32_t l, double fp, double b5, double fs, int32_t mode) {
  const double b35 = 0.7f * float(b5);
  switch (mode) {
    case 0:
      return std::sqrt(Power(s, l, 2.0 * fp - b35, 3.0 * fp + b5, fs));
    case 1: {
      const double edge = fp - 1.2 * b5;
      return std::sqrt(Power(s, l, fp + 1.2 * b5, fs / 2.0, fs) + Power(s, l, std::min(edge, 100.0), edge, fs));
    }
    case 2:
      return std::sqrt(Power(s, l, 2.0 * fp - b35, 2.5 * fp, fs));
    default:
      return std::sqrt(Power(s, l, 2.5 * fp, 3.0 * fp + b5, fs));
  }
}

// Distortion in percent at reference amplitude t, read from the 80 blocks.
float ReadAt(const std::vector<float>& r, const std::vector<float>& d, float t) {
  int32_t i = -1;
  for (int32_t k = 0; k < kBlocksPerTone; ++k)
    if (r[size_t(k)] <= t) i = k;
  if (i == kBlocksPerTone - 1) return d[size_t(i)];
  if (i < 0) return d[0];
  const double r0 = r[size_t(i)], r1 = r[size_t(i) + 1];
  return float(d[size_t(i)] + (t - r0) * (d[size_t(i) + 1] - d[size_t(i)]) / (r1 - r0));
}

}  // namespace

float ToneFrequency(float fStart, float fEnd, int32_t steps, int32_t s) {
  if (steps <= 0) return 0.0f;
  const float lgS = std::log10(fStart);
  const float lgE = std::log10(fEnd);
  const float e = float(lgS + (double(s) / steps) * (double(lgE) - lgS));
  return float(std::pow(10.0, double(e)));
}

int32_t BlockLength(float frequency, float sampleRate) {
  constexpr double kCap = double(1 << 22);
  const double rate = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : kDefaultRate;
  double m = kMinPeriods * rate / double(frequency);
  if (!(m >= 0.0 && m < kCap)) m = kCap;  // zero, negative or NaN frequency
  const int32_t need = int32_t(m);
  int32_t l = 1024;
  while (l < need) l *= 2;
  return l;
}

double RampLevelDb(double startLevel, double n, double d) {
  return ((n - d) * startLevel + d * double(kEndLevelDb)) / n;
}

int32_t BlockStart(int64_t pos, int32_t l, int32_t k) {
  const double n = double(kBlocksPerLength) * l;
  const int64_t start = int64_t(double(pos) + (k + 0.5) * n / kBlocksPerTone - l / 2);
  // Both ends stay inside the tone: the first blocks would otherwise take in
  // the end of the previous tone at full level, the last ones the next tone.
  return int32_t(std::clamp<int64_t>(start, pos, pos + int64_t(kBlocksPerLength - 1) * l));
}

}  // namespace tsaa::lib::thdac

using namespace tsaa::lib;
using namespace tsaa::lib::thdac;

extern "C" {

TSAA_EXPORT int32_t ThdAcTellSize(float sampleRate, float fStart, float fEnd, int32_t steps, float startLevel) {
  StoreParameters(sampleRate, fStart, fEnd, steps, startLevel);
  return int32_t(TotalLength());
}

TSAA_EXPORT void ThdAcGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                     float fStart, float fEnd, int32_t steps, float startLevel) {
  // The level the analyzer reads is that of the whole signal: always written whole.
  const OutputWindows whole(false);
  StoreParameters(sampleRate, fStart, fEnd, steps, startLevel);
  if (count <= 0 || (left == nullptr) != (right == nullptr)) return;
  // Without arrays nothing is written: each tone is made in a scratch array
  // only to leave the table and the signal's level the analyzer reads.
  const bool writing = left != nullptr;
  View v = MakeView(left, right, count, sampleRate, reserved);
  if (writing) ClearChannels(v, count);
  std::vector<float> scratch;
  float sumSquares = 0.0f;

  int64_t pos = 0;
  g_state.tableFilled = 0;
  for (int32_t s = 0; s < g_state.steps; ++s) {
    const float f = ToneFrequency(fStart, fEnd, g_state.steps, s);
    g_state.table[size_t(s)] = f;
    g_state.tableFilled = s + 1;
    const int32_t l = BlockLength(f, g_state.sampleRate);
    const int32_t n = kBlocksPerLength * l;
    // A tone that does not fit into the caller's arrays is left silent.
    if (pos + n > count) break;
    int32_t p = int32_t(pos);
    View tone = v;
    if (!writing) {
      scratch.assign(size_t(n), 0.0f);
      tone = MakeView(scratch.data(), nullptr, n, sampleRate, reserved);
      p = 0;
    }
    AddTone(tone, p, n, f, 0.0, 0.0);
    for (int32_t i = 0; i < n; ++i) {
      const float gain = FromDb(RampLevelDb(g_state.startLevel, n, i));
      tone.left[p + i] *= gain;
      if (writing) tone.right[p + i] *= gain;
    }
    const int32_t m = 1 + int32_t(0.004 * n);
    FadeOut(tone, p + n - m, m);
    if (!writing) sumSquares = tsaa::SumSquaresF(scratch.data(), n, sumSquares);
    pos += n;
  }
  // The remaining table rows follow the parameters, so an analysis of a longer
  // recording still has a frequency for every tone.
  for (int32_t s = g_state.tableFilled; s < g_state.steps; ++s) {
    g_state.table[size_t(s)] = ToneFrequency(fStart, fEnd, g_state.steps, s);
    g_state.tableFilled = s + 1;
  }
  // The silent rest adds nothing to the sum of squares.
  g_state.generatedRms = writing ? RmsLevelDb(v, count) : tsaa::RmsDbOfSum(sumSquares, count);
}

TSAA_EXPORT void ThdAcAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                   ThdAcResult* result, float levelA, float levelB, int32_t distortionMode,
                                   int32_t measuredReference) {
  if (!result || !result->curves || !left || count <= 0) return;
  ResponseCurves& rc = *result->curves;
  if (!rc.freq || !rc.curveA || !rc.curveB) return;
  rc.sampleRate = sampleRate;
  const double fs = sampleRate;
  if (!(fs > 0.0)) return;

  const float tA = FromDb(levelA);
  const float tB = FromDb(levelB);
  View v = MakeView(left, right, count, sampleRate, reserved);
  float g = 1.0f;
  if (g_state.generatedRms != 0.0f) {
    const float recorded = RmsLevelDb(v, count);
    if (recorded != 0.0f) g = g_state.generatedRms / recorded;
  }

  const int32_t tones = std::min(g_state.steps, rc.count);
  int32_t longest = 8;
  for (int32_t s = 0; s < tones; ++s) {
    const float f = AnalysisFrequency(s);
    if (f > 0.0f && std::isfinite(f)) longest = std::max(longest, BlockLength(f, sampleRate));
  }
  std::vector<float> r(kBlocksPerTone), d(kBlocksPerTone);
  std::vector<double> block(static_cast<size_t>(longest) + 2);  // the transform's room
  std::vector<double> window;  // power-normalised Kaiser weights of the current block length
  std::vector<float> spectrum(static_cast<size_t>(longest) / 2 + 1);
  g_grid.sampleRate = sampleRate;

  int64_t pos = 0;
  for (int32_t s = 0; s < tones; ++s) {
    const float f = AnalysisFrequency(s);
    const int32_t l = BlockLength(f, sampleRate);
    const double n = double(kBlocksPerLength) * l;
    rc.freq[s] = std::isfinite(f) ? f : 0.0f;
    if (!(f > 0.0f) || !std::isfinite(f)) {
      rc.curveA[s] = rc.curveB[s] = -400.0f;
      pos += int64_t(n);
      continue;
    }
    g_grid.fftSize = l;
    if (window.size() != size_t(l)) {
      window.assign(size_t(l), 1.0);
      KaiserWindowRms(window.data(), l, kWindowBeta);
    }
    const float b5 = float(5.0 * fs / l);
    const float b35 = 0.7f * b5;
    for (int32_t k = 0; k < kBlocksPerTone; ++k) {
      const int32_t start = BlockStart(pos, l, k);
      // Samples beyond the recording read as silence.
      const int32_t avail = std::clamp(count - start, 0, l);
      for (int32_t i = 0; i < avail; ++i) block[size_t(i)] = double(left[start + i]) * window[size_t(i)];
      std::fill(block.begin() + avail, block.begin() + l, 0.0);
      AmplitudeSpectrumInPlace(block.data(), l, spectrum.data());

      const float fp = PeakFrequencyNear(spectrum.data(), f, 0.03f, 0.0001f);
      const float fund = std::sqrt(Power(spectrum.data(), l, double(fp) - b35, double(fp) + b35, fs));
      const float d0 = DistortionAmplitude(spectrum.data(), l, fp, b5, fs, distortionMode);
      float ref;
      if (measuredReference) {
        ref = fund;
      } else {
        const double centre = double(start) + l / 2 - double(pos);
        const double level = RampLevelDb(g_state.startLevel, n, centre) / g;
        ref = FromDb(level - 3.0);
      }
      r[size_t(k)] = ref;
      d[size_t(k)] = ref != 0.0f ? d0 / ref * 100.0f : 0.0f;
    }
    rc.curveA[s] = ToDb(ReadAt(r, d, tA) / 100.0);
    rc.curveB[s] = ToDb(ReadAt(r, d, tB) / 100.0);
    pos += int64_t(n);
  }
}

}  // extern "C"
