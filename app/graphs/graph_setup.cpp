// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/graph_setup.h"

#include <algorithm>
#include <cstdint>

#include "app/base/global_options.h"
#include "app/graphs/plot_style.h"
#include "app/graphs/spectrum_plot.h"

namespace tsaa {

namespace {

// Space the graph window keeps around its plot (scroll bars, buttons, readout).
constexpr int kWindowExtraWidth = 24;
constexpr int kWindowExtraHeight = 53;

}  // namespace

GraphSetup StereoSpectrumGraph(SpectrumData spectrum, std::string title, StereoSpectrumUse use,
                               const GlobalOptions& options) {
  const bool wavFile = use == StereoSpectrumUse::WavFile;
  GraphSetup g;
  g.title = std::move(title);
  g.labels = {"Left channel", "Right channel"};
  // The legend gets one entry per channel, with the count clamped to 1..2: a mono spectrum keeps
  // only "Left channel", and more than two channels still get just the two names.
  g.labels.resize(size_t(std::clamp(spectrum.channels, 1, 2)));
  g.levelLimitBottom = -200;
  g.levelLimitTop = 20;
  g.levelViewBottom = wavFile ? -150 : -140;
  g.levelViewTop = 0;
  // The frequency limits run from one bin width up to half the sample rate; at 48000 Hz the upper
  // limit is 24000 Hz.
  g.freqLimitLow = spectrum.binWidth;
  g.freqLimitHigh = spectrum.sampleRate / 2.0;
  g.freqViewLow = 19;
  g.freqViewHigh = wavFile && options.fullFrequencies ? g.freqLimitHigh : 21500.0;
  g.spectrum = std::move(spectrum);
  return g;
}

ImageSize GraphPlotSize(const GlobalOptions& options) {
  // Sizes come from files and the command line: no overflow, no image no
  // screen could show.
  auto side = [](int32_t window, int extra) { return int(std::clamp<int64_t>(int64_t(window) - extra, 1, 8192)); };
  // The subtraction is done in 64 bits and then clamped, so any int32 window size is accepted: a
  // window 800 wide gives a plot 776 wide, and a negative or huge size gives 1 or 8192.
  return {side(options.specWindowWidth, kWindowExtraWidth), side(options.specWindowHeight, kWindowExtraHeight)};
}

void ApplyGraph(SpectrumPlot& plot, const GraphSetup& g) {
  // A spectrum wins when both containers are set. The plot keeps a pointer into `g`.
  if (g.spectrum)
    SetSpectrum(plot, &*g.spectrum);
  else if (g.response)
    SetResponse(plot, &*g.response);
  // Each axis gets its limits before SetDbView or SetFreqView runs, so those calls see this
  // graph's limits, not the previous graph's.
  plot.level.maxTop = g.levelLimitTop;
  plot.level.minBottom = g.levelLimitBottom;
  SetDbView(plot, g.levelViewBottom, g.levelViewTop);
  plot.freq.minFreq = g.freqLimitLow;
  plot.freq.maxFreq = g.freqLimitHigh;
  SetFreqView(plot, g.freqViewLow, g.freqViewHigh);
  // Plot label slots past the end of g.labels are emptied, and setup labels past
  // plot.labels.size() are dropped.
  if (!g.labels.empty())
    for (size_t i = 0; i < plot.labels.size(); ++i) plot.labels[i] = i < g.labels.size() ? g.labels[i] : std::string();
}

void ConfigurePlot(SpectrumPlot& plot, const GraphSetup& g, const GlobalOptions& options) {
  plot.style = PlotStyleFromOptions(options);
  const ImageSize size = GraphPlotSize(options);
  SetPlotSize(plot, size.width, size.height);
  ApplyGraph(plot, g);
}

}  // namespace tsaa
