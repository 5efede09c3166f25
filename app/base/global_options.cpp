// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/global_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tsaa {

// A function-local static is built on the first call and then shared by the whole process.
GlobalOptions& Options() {
  static GlobalOptions options;
  return options;
}

// For example, range2020 = 1 and legacyAWeighting = 0 give 1; both set give 3.
int32_t WeightedAnalysisFlags(const GlobalOptions& o) {
  return (o.range2020 != 0 ? 1 : 0) | (o.legacyAWeighting != 0 ? 2 : 0);
}

bool ApplyOptions(Settings& tree, GlobalOptions& o) {
  const TestParameters& p = tree.params;
  // The three values without a cell come straight from the store.
  o.specWindowWidth = tree.specWindowWidth;
  o.specWindowHeight = tree.specWindowHeight;
  o.thdMethod = tree.thdMethod;
  o.saveWav = tree.saveWav;
  o.range2020 = tree.range2020 ? 1 : 0;
  o.legacyAWeighting = tree.legacyAWeighting ? 1 : 0;
  o.normalize = tree.normalize ? 1 : 0;
  o.useWdm = tree.useWdm;
  o.mono = tree.mono;
  o.calFreq = tree.calFreq;
  o.smallSpectrum = tree.smallSpectrum;
  o.fullFrequencies = tree.fullFrequencies ? 1 : 0;
  o.spectrumTops = tree.spectrumTops ? 1 : 0;
  o.invertColors = tree.invertColors ? 1 : 0;
  o.lineWidth = tree.lineWidth;
  o.graphColors = tree.graphColors;
  o.frLow = p.frLow;
  o.frHigh = p.frHigh;
  o.noiseDither = p.noiseDither;
  o.drAmplitude = p.drAmplitude;
  o.drFrequency = p.drFrequency;
  o.thdFrequency = p.thdFrequency;
  // The tree holds levels as negative dB, and the options hold positive attenuations: THDA -3
  // becomes thdAttenuation 3. The same applies to IMDA1 and IMDA2 below.
  o.thdAttenuation = -p.thdAmplitude;
  o.imdF1 = p.imdF1;
  o.imdF2 = p.imdF2;
  o.imdAtt1 = -p.imdA1;
  o.imdAtt2 = -p.imdA2;
  o.ctFreq = p.ctFreq;
  o.simdFreq = p.simdFreq;
  o.frsThorough = p.frsThorough;
  o.frsSubwoofer = p.frsSubwoofer;
  o.frsPlotThd = p.frsPlotThd;
  o.relativeThd = p.relativeThd ? 1 : 0;
  o.thdF1 = p.thdF1;
  o.thdF2 = p.thdF2;
  o.thdTones = p.thdTones;
  o.thdLowAmp = p.thdLowAmp;
  o.thdAmpThresh1 = p.thdAmpThresh1;
  o.thdAmpThresh2 = p.thdAmpThresh2;

  // The swap is made in both places so the tree shows what the tests use. For example, FR_LF 15000
  // and FR_HF 40 become 40 and 15000, and true lets the caller report it.
  if (o.frHigh < o.frLow) {
    std::swap(o.frLow, o.frHigh);
    std::swap(tree.params.frLow, tree.params.frHigh);
    return true;
  }
  return false;
}

void ResetOptions(Settings& tree, GlobalOptions& options) {
  // The defaults come from Settings' own initializers. Skin, language, the enable boxes and every
  // field outside the tree keep their current values.
  const Settings defaults;
  tree.saveWav = defaults.saveWav;
  tree.range2020 = defaults.range2020;
  tree.legacyAWeighting = defaults.legacyAWeighting;
  tree.normalize = defaults.normalize;
  tree.useWdm = defaults.useWdm;
  tree.mono = defaults.mono;
  tree.calFreq = defaults.calFreq;
  tree.smallSpectrum = defaults.smallSpectrum;
  tree.fullFrequencies = defaults.fullFrequencies;
  tree.spectrumTops = defaults.spectrumTops;
  tree.invertColors = defaults.invertColors;
  tree.lineWidth = defaults.lineWidth;
  tree.graphColors = defaults.graphColors;
  tree.params = defaults.params;
  ApplyOptions(tree, options);
}

namespace {

std::string Hz(double f) {
  char text[32];
  // %.7g drops trailing zeros: 1000 gives "1000" and 997.5 gives "997.5".
  std::snprintf(text, sizeof text, "%.7g", f);
  return text;
}

// Frames of the THD-at-tones signal: 20 blocks per tone, a block the power of
// two of at least 1024 frames that holds 409600 / f frames.
int64_t ThdAtTonesFrames(float f1, float f2, int32_t tones) {
  const float lgS = std::log10(f1), lgE = std::log10(f2);
  int64_t total = 0;
  for (int32_t s = 0; s < tones; ++s) {
    // The tones are spaced logarithmically from f1 up to just below f2, because s / tones never
    // reaches 1.
    const float f = std::pow(10.0f, lgS + (float(s) / float(tones)) * (lgE - lgS));
    // For example, f = 100 gives m = 4096 and a block of 4096, so 81920 frames; f = 10000 gives m
    // = 40, which is raised to the 1024 minimum, so 20480 frames.
    const int64_t m = int64_t(409600.0f / f);
    int64_t block = 1024;
    while (block < m) block *= 2;
    total += 20 * block;
  }
  return total;
}

}  // namespace

std::optional<SaidLine> CheckTestOptions(const GlobalOptions& o, int32_t sampleRate,
                                         const std::vector<int32_t>& selection) {
  // This check comes first; it also keeps the division by the rate further down from seeing zero.
  if (sampleRate <= 0) return SaidLine{kNoSamplingRate, {}};
  // For example, 44100 Hz allows tones up to 19845 Hz.
  const double highest = 0.45 * sampleRate;
  auto selected = [&](int32_t k) { return std::find(selection.begin(), selection.end(), k) != selection.end(); };
  struct Tone {
    int32_t test;  // 0: every run
    const char* key;
    float frequency;
  };
  const Tone tones[] = {
      {0, "CalFreq", o.calFreq},       {3, "DR_FREQ", o.drFrequency},    {4, "THDF", o.thdFrequency},
      {5, "IMDF1", o.imdF1},           {5, "IMDF2", o.imdF2},            {6, "CT_FREQ1", o.ctFreq[0]},
      {6, "CT_FREQ2", o.ctFreq[1]},    {6, "CT_FREQ3", o.ctFreq[2]},     {7, "SIMD_FREQ1", o.simdFreq[0]},
      {7, "SIMD_FREQ2", o.simdFreq[1]}, {7, "SIMD_FREQ3", o.simdFreq[2]}, {9, "ThdF1", o.thdF1},
      {9, "ThdF2", o.thdF2},
  };
  for (const Tone& t : tones) {
    // CalFreq (test 0) is checked on every run, and the other tones only when their test is
    // selected. The first failing tone, in table order, is the one reported.
    if (t.test != 0 && !selected(t.test)) continue;
    // Written as a negation so that NaN fails too, along with zero and negative values.
    if (!(t.frequency > 0)) return SaidLine{kOptionNotAboveZero, {t.key}};
    if (t.frequency > highest)
      return SaidLine{kOptionAboveRate, {t.key, Hz(t.frequency), Hz(highest), std::to_string(sampleRate)}};
  }
  if (selected(9)) {
    if (!(o.thdF1 < o.thdF2)) return SaidLine{kOptionNotBelow, {"ThdF1", Hz(o.thdF1), "ThdF2", Hz(o.thdF2)}};
    // The count is bounded before the length is computed, which also bounds the loop in
    // ThdAtTonesFrames.
    if (o.thdTones < 1 || o.thdTones > 500) return SaidLine{kToneCountRange, {"ThdNFreqz"}};
    // With the defaults (100 to 10000 Hz, 20 tones), this is 716800 frames, about 16.3 s at 44100
    // Hz.
    const double seconds = double(ThdAtTonesFrames(o.thdF1, o.thdF2, o.thdTones)) / sampleRate;
    if (seconds > 600)
      return SaidLine{kThdAtTonesTooLong, {std::to_string(int64_t(seconds)), "ThdF1", "ThdNFreqz"}};
  }
  return std::nullopt;
}

// Every box gets the same value.
void SetAllTestsEnabled(Settings& tree, bool enabled) { tree.enabledTests.fill(enabled); }

}  // namespace tsaa
