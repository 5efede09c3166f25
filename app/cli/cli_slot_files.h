// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Result files on the command line: loading a slot from a .sav file, saving
// one, and the options the report commands share.

#include <optional>
#include <string>

#include "app/cli/cli_command.h"

#include "app/report/html_report.h"
#include "app/results/result_file.h"
#include "app/results/result_set.h"

namespace tsaa::cli {

struct LoadedSlot {
  std::string path;
  ResultSet results;
  PolarityFlags flags;
  ResultFileHeader header;
  std::string name;  // the slot name: the name of its first result
};

// Reads a result file; Failure with the reader's message when it cannot, or
// when it holds no result ("No results loaded.").
LoadedSlot LoadSlotFile(const std::string& path);

// Writes a result file (version 249); Failure with the writer's message.
void SaveSlotFile(const std::string& path, const ResultFileHeader& header, const ResultSet& results,
                  const PolarityFlags& flags);

// The header the save command proposes for a slot: its name, its sampling
// mode as testing conditions, no comments.
ResultFileHeader DefaultHeader(const std::string& name, const ResultSet& results);

// Report flags shared by `report` and `analyze --report`.
struct ReportFlags {
  std::string language = "en";
  int style = 1;
  std::string conditions = kDefaultTestingConditions;
  std::string comments;
  std::optional<PlotSize> graphSize;  // --size WxH: every graph's plot
};
// Consumes --language, --style, --size, --conditions or --comments at args[i].
bool TakeReportFlag(const std::vector<std::string>& args, size_t& i, ReportFlags& flags);
// The report's options; a --size goes into the process-wide graph window size.
ReportOptions MakeReportOptions(const ReportFlags& flags);

// Writes a single-slot report; Failure when it cannot be written. Problems
// with single graphs are printed as warnings.
void WriteSlotReportFile(const std::string& path, const ReportSlot& slot, const ReportFlags& flags);

}  // namespace tsaa::cli
