// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/result_views.h"

#include <string>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/report/result_graphs.h"
#include "app/results/test_data.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/windows/results/detail_dialogs.h"

namespace tsaa::ui {

// A calibration result returns both fields null. The graph field stays null when MakeResultGraph
// yields no setup for the result.
ShownResult Show(QWidget* parent, TestData& result, bool withDetails, bool withGraph) {
  ShownResult shown;
  if (result.kind() == ResultKind::Calibrat) return shown;
  if (withGraph) {
    if (std::optional<GraphSetup> graph = MakeResultGraph(result, Options()))
      shown.graph = OpenGraphWindow(parent, std::move(*graph), Options());
  }
  if (withDetails) shown.details = ShowDetails(parent, result);
  return shown;
}

CSpectrumWindow* ShowComparison(QWidget* parent, std::span<TestData* const> results, UserInteraction& ui) {
  if (results.empty()) return nullptr;
  // A single result goes through Show, so its kind check applies and a calibration result yields
  // null.
  if (results.size() == 1) return Show(parent, *results.front(), false, true).graph;
  SaidText refusal;
  // MakeComparisonGraph fills `refusal` when it yields nothing, and that text becomes the warning
  // shown below.
  std::optional<GraphSetup> graph = MakeComparisonGraph(results, Options(), &refusal);
  if (!graph) {
    ui.message(SaidStd(refusal), SaidStd(said::kCompareCaption), MessageIcon::Warning);
    return nullptr;
  }
  return OpenGraphWindow(parent, std::move(*graph), Options());
}

}  // namespace tsaa::ui
