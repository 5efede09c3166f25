// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_slot_files.h"

#include <cstdio>

#include "app/base/global_options.h"
#include "app/cli/cli_command.h"
#include "app/cli/cli_interaction.h"
#include "app/report/result_graphs.h"
#include "app/results/slot_operations.h"
#include "app/words/report_words.h"
#include "app/words/results_words.h"

namespace tsaa::cli {

// The header filter accepts every header. The outcome is passed to CliInteraction, which turns a
// failure into failureLine for the Failure message. A readable file with an empty set is refused
// too.
LoadedSlot LoadSlotFile(const std::string& path) {
  LoadedSlot slot;
  slot.path = path;
  CliInteraction ui;
  const ResultFileOutcome outcome =
      ReadResultFile(path, slot.results, slot.flags, &slot.header, [](const ResultFileHeader&) { return true; });
  // The outcome is told before it is tested, so the failure line exists when the Failure is built.
  TellResultFileOutcome(ui, outcome);
  if (!outcome) throw Failure(ui.failureLine() + " (" + path + ")");
  if (slot.results.empty()) throw Failure("No results loaded. (" + path + ")");
  slot.name = FirstResultName(slot.results);
  return slot;
}

void SaveSlotFile(const std::string& path, const ResultFileHeader& header, const ResultSet& results,
                  const PolarityFlags& flags) {
  CliInteraction ui;
  const ResultFileOutcome outcome = WriteResultFile(path, header, results, flags);
  TellResultFileOutcome(ui, outcome);
  if (!outcome) throw Failure(ui.failureLine() + " (" + path + ")");
}

ResultFileHeader DefaultHeader(const std::string& name, const ResultSet& results) {
  ResultFileHeader h;
  h.deviceName = name;
  // The sampling mode text is used as the testing conditions.
  h.conditions = SamplingModeText(results);
  return h;
}

// The language is limited to en or ru and the style to 0 or 1. --size is parsed by ParsePlotSize,
// and --conditions and --comments are stored as given.
bool TakeReportFlag(const std::vector<std::string>& args, size_t& i, ReportFlags& flags) {
  std::string value;
  if (TakeValue(args, i, "--language", value)) {
    if (value != "en" && value != "ru") throw UsageError("--language takes en or ru, not '" + value + "'");
    flags.language = value;
    return true;
  }
  if (TakeValue(args, i, "--style", value)) {
    flags.style = ParseInt(value, "--style");
    if (flags.style != 0 && flags.style != 1) throw UsageError("--style takes 0 or 1");
    return true;
  }
  if (TakeValue(args, i, "--size", value)) {
    flags.graphSize = ParsePlotSize(value);
    return true;
  }
  if (TakeValue(args, i, "--conditions", flags.conditions)) return true;
  if (TakeValue(args, i, "--comments", flags.comments)) return true;
  return false;
}

ReportOptions MakeReportOptions(const ReportFlags& flags) {
  ReportOptions o;
  // Any value other than "ru" means English.
  o.language = flags.language == "ru" ? ReportLanguage::Russian : ReportLanguage::English;
  o.style = flags.style;
  o.conditions = flags.conditions;
  o.comments = flags.comments;
  if (flags.graphSize) {
    // The graphs take the plot size of a graph window: grow the window by the difference.
    GlobalOptions& g = Options();
    // For example, a plot of 600x400 with --size 800x500 widens the window by 200 and raises it by
    // 100.
    const ImageSize plot = GraphPlotSize(g);
    g.specWindowWidth += flags.graphSize->width - plot.width;
    g.specWindowHeight += flags.graphSize->height - plot.height;
  }
  return o;
}

void WriteSlotReportFile(const std::string& path, const ReportSlot& slot, const ReportFlags& flags) {
  ReportOptions options = MakeReportOptions(flags);
  options.deviceName = slot.name;
  // A slot without results gets an empty sampling mode.
  options.samplingMode = slot.results ? SamplingModeText(*slot.results) : std::string();
  CliInteraction ui;
  const ReportOutcome outcome = WriteSlotReport(path, slot, options, Options(), ui);
  TellReportOutcome(ui, outcome);
  if (!outcome) throw Failure(ui.failureLine() + " (" + path + ")");
  // Per-graph problems are printed only after the report has been written.
  for (const std::string& line : ui.lines()) std::fprintf(stderr, "tsaa-cli: warning: %s\n", line.c_str());
}

}  // namespace tsaa::cli
