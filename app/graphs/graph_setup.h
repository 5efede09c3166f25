// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A graph ready to display, as the result graphs, the graph window, the
// level-adjustment spectrum and the command line all hand it to a plot.

#include <optional>
#include <string>
#include <vector>

#include "app/graphs/png_writer.h"
#include "app/results/spectrum_data.h"

namespace tsaa {

struct GlobalOptions;
struct SpectrumPlot;

// An owned copy of the data (exactly one of the two containers), legend texts
// and both axes' views and limits.
struct GraphSetup {
  std::string title;
  std::optional<SpectrumData> spectrum;
  std::optional<FRData> response;
  std::vector<std::string> labels;  // legend of curve 0, 1, ...; the plot shows the first eight
  double levelViewBottom = 0, levelViewTop = 0;
  double levelLimitBottom = 0, levelLimitTop = 0;
  double freqViewLow = 19, freqViewHigh = 21500;
  double freqLimitLow = 0, freqLimitHigh = 0;
  // A measured frequency response as stored (before any change for drawing),
  // which may also be saved as an FRD table under this result name.
  std::optional<FRData> frdResponse;
  std::string frdName;
  // The window opens fitted when its default view leaves a curve without a point.
  bool fitWhenHidden = false;
};

// The two stereo spectra the program draws itself: a WAV file's (levels from
// -150 dB, up to rate / 2 with "full frequencies") and the level adjustment's
// live spectrum (levels from -140 dB, always up to 21500 Hz).
enum class StereoSpectrumUse { WavFile, LevelAdjustment };

// One legend entry per channel ("Left channel", "Right channel").
GraphSetup StereoSpectrumGraph(SpectrumData spectrum, std::string title, StereoSpectrumUse use,
                               const GlobalOptions& options);

// Points the plot at the setup's data and applies its views, limits and
// legend (a setup without labels keeps the plot's). `setup` must outlive the
// plot's use of it.
void ApplyGraph(SpectrumPlot& plot, const GraphSetup& setup);

// ApplyGraph on a plot given the display options and the size of a graph
// window.
void ConfigurePlot(SpectrumPlot& plot, const GraphSetup& setup, const GlobalOptions& options);

// Client size of the plot inside a graph window of the options' size.
ImageSize GraphPlotSize(const GlobalOptions& options);

}  // namespace tsaa
