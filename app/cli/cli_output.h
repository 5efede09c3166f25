// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a command's results go: the text or JSON on stdout or in a file
// ("-" is standard output), and the curves as CSV files in a folder.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli_command.h"
#include "app/cli/cli_results.h"

namespace tsaa::cli {

inline constexpr const char* kStandardOutput = "-";

struct ResultOutputs {
  std::optional<std::string> json;  // "-": stdout instead of the text
  std::string csvFolder;
};

// Consumes --json, --json=FILE or --csv DIR at args[i].
bool TakeResultOutputFlag(const Args& args, size_t& i, ResultOutputs& outputs);

// Writes `text` to stdout for "-", else through a file beside `path` renamed
// into place; Failure "Cannot write <what> file. (path)" when it cannot.
void WriteTextOutput(const std::string& path, const std::string& text, const std::string& what);

// The text on stdout unless the JSON goes there; the JSON; the CSV files.
void EmitResults(const AnalysisReport& report, const ResultOutputs& outputs);

// One CSV per result with a curve or spectrum into `folder` (created if
// missing); the file names written, in result order.
std::vector<std::string> WriteCurveFiles(const std::string& folder,
                                         const std::vector<std::pair<int32_t, const TestData*>>& results);

}  // namespace tsaa::cli
