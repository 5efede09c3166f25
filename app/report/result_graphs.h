// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The graphs of results: what each result class shows (title, level view and
// limits, legend), the comparison of several results of one class, and the
// PNG export the HTML report uses. Each graph is built here as a GraphSetup,
// so the window only has to display it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/base/said_texts.h"
#include "app/graphs/graph_setup.h"
#include "app/results/test_data.h"

namespace tsaa {

struct GlobalOptions;
struct SpectrumPlot;
struct GraphNotes;
class ProgressDisplay;

// Fixed per-class settings: window title, visible levels and level limits (dB).
struct GraphClassSettings {
  const char* title = "";
  double viewBottom = 0;
  double viewTop = 0;
  double limitBottom = 0;
  double limitTop = 0;
};

// Empty for the calibration result, which has no graph.
std::optional<GraphClassSettings> GraphSettingsFor(ResultKind kind);

// The graph of one result (what Show draws). Empty when the result has no
// container. With "FRS_PlotTHD" off the swept-sine result's THD row is set to
// -200 dB in the result itself, so it stays hidden from then on.
std::optional<GraphSetup> MakeResultGraph(TestData& result, const GlobalOptions& options);

// Which row of a result a comparison draws: 1 (right, or R->L) when the
// class's test holds, else 0. Curve classes with one response row always give 0.
int ComparisonRow(const TestData& result);

// The comparison graph of several results of one class (what ShowComparison
// draws): one curve per result labelled with its name. Empty, with the reason
// in `refusal`, when there is nothing to draw or the results cannot be drawn
// together (different classes, a missing container, or different point
// counts or transform lengths: no result is ever read beyond its own length).
std::optional<GraphSetup> MakeComparisonGraph(std::span<TestData* const> results, const GlobalOptions& options,
                                              SaidText* refusal = nullptr);

// Writes the graph of one result as an anti-aliased, optimised PNG file and
// returns the image size; (0, 0) when the result has no container or the file
// could not be written (noted in `notes`, which may be null).
ImageSize ExportGraph(TestData& result, const std::string& fileName, const GlobalOptions& options,
                      GraphNotes* notes = nullptr, ProgressDisplay* progress = nullptr);

// The same for a comparison graph; a refused comparison notes its reason and
// returns (0, 0) without a file.
ImageSize ExportComparisonGraph(std::span<TestData* const> results, const std::string& fileName,
                                const GlobalOptions& options, GraphNotes* notes = nullptr,
                                ProgressDisplay* progress = nullptr);

}  // namespace tsaa
