// SPDX-License-Identifier: GPL-3.0-or-later
// Distortion at a set of tones and levels: generator, analyzer and the length
// query, sharing the tone parameters and the frequency table.
#include "thd_at_tones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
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

// The highest bin of an l-point spectrum that the peak walk near f (at most
// 3 % up, reading two bins above) and the bands read, with room to spare:
// the distortion band ends at 3 fp + b5 (mode 1 reads to the top).
int32_t LastBinRead(float f, int32_t l, double fs, float b5, int32_t mode) {
  const double top = 3.0 * 1.04 * double(f) + double(b5);
  const double bin = top * l / fs + 3.0;
  return mode == 1 || !(bin < double(l / 2)) ? l / 2 : int32_t(bin);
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

// The ramp's gains over a tone of n samples, kept for the next tone of the
// same length (the tones of one block length share them).
class RampGains {
 public:
  explicit RampGains(float startLevel) : startLevel_(startLevel) {}
  const float* Of(int32_t n) {
    if (n != n_) {
      gains_.resize(size_t(n));
      for (int32_t i = 0; i < n; ++i) gains_[size_t(i)] = FromDb(RampLevelDb(startLevel_, n, i));
      n_ = n;
    }
    return gains_.data();
  }

 private:
  float startLevel_;
  int32_t n_ = -1;
  std::vector<float> gains_;
};

// The whole signal's level for the stored parameters, remembered for the
// next call with the same ones (the analysis asks for it, then for windows).
struct LevelKey {
  std::array<uint32_t, 5> bits{};
  int32_t steps = 0;
  int32_t count = 0;
  bool operator==(const LevelKey&) const = default;
};
std::optional<std::pair<LevelKey, float>> g_level;

LevelKey KeyOf(const State& st, int32_t count, float sampleRate) {
  LevelKey k;
  k.bits = {std::bit_cast<uint32_t>(sampleRate), std::bit_cast<uint32_t>(st.sampleRate),
            std::bit_cast<uint32_t>(st.fStart), std::bit_cast<uint32_t>(st.fEnd),
            std::bit_cast<uint32_t>(st.startLevel)};
  k.steps = st.steps;
  k.count = count;
  return k;
}

void RememberLevel(int32_t count, float sampleRate, float level) {
  g_level = {KeyOf(g_state, count, sampleRate), level};
}

// What RmsLevelDb of the whole call's left channel gives for the parameters
// `st`, each tone made in a scratch array. Runs outside any output windows.
float WholeSignalLevel(const State& st, int32_t count, float sampleRate) {
  const LevelKey key = KeyOf(st, count, sampleRate);
  if (g_level && g_level->first == key) return g_level->second;
  std::vector<float> scratch;
  RampGains gains(st.startLevel);
  float sumSquares = 0.0f;
  int64_t pos = 0;
  for (int32_t s = 0; s < st.steps; ++s) {
    const float f = ToneFrequency(st.fStart, st.fEnd, st.steps, s);
    const int32_t n = kBlocksPerLength * BlockLength(f, st.sampleRate);
    if (pos + n > count) break;
    scratch.assign(size_t(n), 0.0f);
    View tone = MakeView(scratch.data(), nullptr, n, sampleRate, 0);
    AddTone(tone, 0, n, f, 0.0, 0.0);
    const float* g = gains.Of(n);
    for (int32_t i = 0; i < n; ++i) scratch[size_t(i)] *= g[i];
    const int32_t m = 1 + int32_t(0.004 * n);
    FadeOut(tone, n - m, m);
    sumSquares = tsaa::SumSquaresF(scratch.data(), n, sumSquares);
    pos += n;
  }
  // The silent rest adds nothing to the sum of squares.
  const float level = tsaa::RmsDbOfSum(sumSquares, count);
  g_level = {key, level};
  return level;
}

// A generator call that did not write the whole signal leaves its level to
// be made from its parameters when an analysis first needs it (only the
// analysis against the generated level reads it).
struct PendingLevel {
  State params;
  int32_t count;
  float sampleRate;
};
std::optional<PendingLevel> g_pendingLevel;

float GeneratedLevel() {
  if (g_pendingLevel) {
    g_state.generatedRms = WholeSignalLevel(g_pendingLevel->params, g_pendingLevel->count, g_pendingLevel->sampleRate);
    g_pendingLevel.reset();
  }
  return g_state.generatedRms;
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
  StoreParameters(sampleRate, fStart, fEnd, steps, startLevel);
  const bool given = count > 0 && (left == nullptr) == (right == nullptr);
  // The level the analyzer reads is that of the whole signal, whatever part of
  // it this call writes; it is made before the windows are taken, so whole.
  const bool writing = given && left != nullptr;
  if (given && (!writing || OutputWindowsPending())) g_pendingLevel = PendingLevel{g_state, count, sampleRate};
  const OutputWindows windows;
  if (!given) return;
  for (int32_t s = 0; s < g_state.steps; ++s) g_state.table[size_t(s)] = ToneFrequency(fStart, fEnd, g_state.steps, s);
  g_state.tableFilled = g_state.steps;
  if (!writing) return;

  View v = MakeView(left, right, count, sampleRate, reserved);
  ClearChannels(v, count);
  RampGains gains(g_state.startLevel);
  int64_t pos = 0;
  for (int32_t s = 0; s < g_state.steps; ++s) {
    const float f = g_state.table[size_t(s)];
    const int32_t n = kBlocksPerLength * BlockLength(f, g_state.sampleRate);
    // A tone that does not fit into the caller's arrays is left silent.
    if (pos + n > count) break;
    const int32_t p = int32_t(pos);
    pos += n;
    if (!windows.Meets(p, p + n)) continue;
    AddTone(v, p, n, f, 0.0, 0.0);
    if (windows.Whole()) {
      const float* g = gains.Of(n);
      for (int32_t i = 0; i < n; ++i) {
        v.left[p + i] *= g[i];
        v.right[p + i] *= g[i];
      }
    } else {
      for (const tsaa::SampleWindow& w : windows.windows())
        for (int32_t i = std::max(w.from, p); i < std::min(w.to, p + n); ++i) {
          const float g = FromDb(RampLevelDb(g_state.startLevel, n, i - p));
          v.left[i] *= g;
          v.right[i] *= g;
        }
    }
    const int32_t m = 1 + int32_t(0.004 * n);
    FadeOut(v, p + n - m, m);
  }
  if (windows.Whole()) {
    // The silent rest adds nothing to the sum of squares.
    g_state.generatedRms = RmsLevelDb(v, count);
    g_pendingLevel.reset();
    RememberLevel(count, sampleRate, g_state.generatedRms);
  }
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
  // The recording's gain against the generated level, which only the
  // reference taken from the ramp reads.
  float g = 1.0f;
  if (!measuredReference) {
    const float generated = GeneratedLevel();
    if (generated != 0.0f) {
      const float recorded = RmsLevelDb(v, count);
      if (recorded != 0.0f) g = generated / recorded;
    }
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
    const int32_t last = LastBinRead(f, l, fs, b5, distortionMode);
    for (int32_t k = 0; k < kBlocksPerTone; ++k) {
      const int32_t start = BlockStart(pos, l, k);
      // Samples beyond the recording read as silence.
      const int32_t avail = std::clamp(count - start, 0, l);
      WindowedCopy(left + start, window.data(), avail, block.data());
      std::fill(block.begin() + avail, block.begin() + l, 0.0);
      AmplitudeSpectrumInPlace(block.data(), l, spectrum.data(), last);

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
