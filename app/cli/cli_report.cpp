// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli report: an HTML report of one result file (the single-slot report)
// or of several side by side (the comparison report).

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/cli_command.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_settings.h"
#include "app/cli/cli_slot_files.h"
#include "app/results/slot_operations.h"
#include "app/words/report_words.h"

namespace tsaa::cli {

namespace {

// Takes -o or --output, the report flags and the settings flags. Any other argument starting with
// '-' is refused, a lone "-" included, and the rest are result files in the order given.
int Report(const Args& args) {
  SettingsFlags settingsFlags;
  ReportFlags flags;
  std::string output;
  std::vector<std::string> inputs;
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakeValue(args, i, "-o", output) || TakeValue(args, i, "--output", output)) continue;
    if (TakeReportFlag(args, i, flags)) continue;
    if (TakeSettingsFlag(args, i, settingsFlags)) continue;
    if (!args[i].empty() && args[i][0] == '-') throw UsageError("unknown option '" + args[i] + "'");
    inputs.push_back(args[i]);
  }
  if (output.empty()) throw UsageError("missing -o FILE.htm");
  RefuseStandardOutput("-o", output);
  if (inputs.empty()) throw UsageError("missing SLOT.sav");
  LoadSettings(settingsFlags);

  // All files are loaded before slotList takes &s.results. Pushing into `loaded` while taking
  // pointers could move its elements and leave those pointers dangling.
  std::vector<LoadedSlot> loaded;
  for (const std::string& path : inputs) loaded.push_back(LoadSlotFile(path));
  std::vector<ReportSlot> slotList;
  for (const LoadedSlot& s : loaded) slotList.push_back({&s.results, s.flags, s.name});

  // One file gives the single-slot report. Several give the comparison report, whose sampling mode
  // is read from the first file.
  if (slotList.size() == 1) {
    WriteSlotReportFile(output, slotList[0], flags);
  } else {
    ReportOptions options = MakeReportOptions(flags);
    options.samplingMode = SamplingModeText(loaded[0].results);
    CliInteraction ui;
    const ReportOutcome outcome = WriteComparisonReport(output, slotList, options, Options(), ui);
    TellReportOutcome(ui, outcome);
    // A failed comparison ends with the interaction's failure line. Otherwise every line the
    // interaction collected is printed to stderr as a warning.
    if (!outcome) throw Failure(ui.failureLine());
    for (const std::string& line : ui.lines()) std::fprintf(stderr, "tsaa-cli report: warning: %s\n", line.c_str());
  }
  // On success the report's path is printed on stdout.
  std::printf("%s\n", output.c_str());
  return kExitOk;
}

// Registers "report" with its usage line and help text, marked with AlwaysDraws.
const Registrar kRegistrar({"report",
                            "-o FILE.htm SLOT.sav [SLOT2.sav ...] [--language en|ru] [--style 0|1] [--size WxH] "
                            "[--conditions TEXT] [--comments TEXT] [--config FILE] [--set KEY=VALUE]...",
                            "write an HTML report of one result file, or compare several", &Report, &AlwaysDraws});

}  // namespace

}  // namespace tsaa::cli
