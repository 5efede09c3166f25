// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/global_options.h"

#include <utility>

namespace tsaa {

GlobalOptions& Options() {
  static GlobalOptions options;
  return options;
}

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

  if (o.frHigh < o.frLow) {
    std::swap(o.frLow, o.frHigh);
    std::swap(tree.params.frLow, tree.params.frHigh);
    return true;
  }
  return false;
}

void ResetOptions(Settings& tree, GlobalOptions& options) {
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

void SetAllTestsEnabled(Settings& tree, bool enabled) { tree.enabledTests.fill(enabled); }

}  // namespace tsaa
