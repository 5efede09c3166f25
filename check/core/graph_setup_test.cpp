// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/graph_setup.h"

#include <gtest/gtest.h>

#include "app/base/global_options.h"
#include "app/graphs/spectrum_plot.h"

namespace tsaa {
namespace {

TEST(StereoSpectrumGraph, EachUseKeepsItsOwnViewAndLegend) {
  struct Case {
    StereoSpectrumUse use;
    bool fullFrequencies;
    int channels;
    double viewBottom, viewHigh;
    size_t labels;
  };
  // Only the WAV-file use shows the level view from -150 dB, and only it lets fullFrequencies
  // widen the view from 21500 to 24000 Hz. Level adjustment stays at -140 dB and 21500 Hz either
  // way.
  const Case cases[] = {
      {StereoSpectrumUse::WavFile, false, 2, -150, 21500, 2},
      {StereoSpectrumUse::WavFile, true, 2, -150, 24000, 2},
      {StereoSpectrumUse::WavFile, false, 1, -150, 21500, 1},
      {StereoSpectrumUse::LevelAdjustment, false, 2, -140, 21500, 2},
      {StereoSpectrumUse::LevelAdjustment, true, 2, -140, 21500, 2},
  };
  for (const Case& c : cases) {
    GlobalOptions options;
    options.fullFrequencies = c.fullFrequencies;
    const GraphSetup g = StereoSpectrumGraph(SpectrumData(c.channels, 4096, 48000.0f), "T", c.use, options);
    // The trace tag is use times ten plus channels, so each of the five cases gets its own number.
    SCOPED_TRACE(int(c.use) * 10 + c.channels);
    EXPECT_EQ(g.title, "T");
    EXPECT_EQ(g.levelViewBottom, c.viewBottom);
    EXPECT_EQ(g.levelViewTop, 0);
    EXPECT_EQ(g.levelLimitBottom, -200);
    EXPECT_EQ(g.levelLimitTop, 20);
    EXPECT_EQ(g.freqViewLow, 19);
    EXPECT_EQ(g.freqViewHigh, c.viewHigh);
    // The lowest frequency limit is the sample rate over the FFT length, 48000 / 4096 ≈ 11.72 Hz.
    EXPECT_DOUBLE_EQ(g.freqLimitLow, 48000.0 / 4096);
    EXPECT_EQ(g.freqLimitHigh, 24000);
    // There is one legend entry per channel, so the mono file gets only "Left channel".
    ASSERT_EQ(g.labels.size(), c.labels);
    EXPECT_EQ(g.labels[0], "Left channel");
    if (c.labels == 2) EXPECT_EQ(g.labels[1], "Right channel");
    ASSERT_TRUE(g.spectrum);
    EXPECT_EQ(g.spectrum->channels, c.channels);
  }
}

TEST(ApplyGraph, ASetupWithoutLabelsKeepsThePlotLegend) {
  SpectrumPlot plot;
  SetPlotSize(plot, 400, 300);
  plot.labels[0] = "kept";
  // A default GraphSetup has no labels, so the first ApplyGraph must leave the legend alone.
  GraphSetup g;
  g.response = FRData(1, 3, 48000.0f);
  g.response->frequencies = {100.0f, 1000.0f, 10000.0f};
  g.levelLimitBottom = -200;
  g.levelLimitTop = 10;
  g.levelViewBottom = -100;
  g.levelViewTop = 0;
  g.freqLimitLow = 100;
  g.freqLimitHigh = 10000;
  ApplyGraph(plot, g);
  EXPECT_EQ(plot.labels[0], "kept");
  g.labels = {"new"};
  // A non-empty label list replaces the legend, and any entry it does not supply is cleared to "".
  ApplyGraph(plot, g);
  EXPECT_EQ(plot.labels[0], "new");
  EXPECT_EQ(plot.labels[1], "");
}

}  // namespace
}  // namespace tsaa
