// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_output.h"

#include <QDir>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "app/base/atomic_file.h"
#include "app/report/curve_csv.h"

namespace tsaa::cli {

// Handles "--json" (standard output), "--json=FILE" and "--csv DIR". "--json=-" also means
// standard output. It returns false for any other argument so the caller can try other flags.
bool TakeResultOutputFlag(const Args& args, size_t& i, ResultOutputs& outputs) {
  const std::string& a = args[i];
  if (a == "--json") {
    outputs.json = kStandardOutput;
    return true;
  }
  const std::string_view prefix = "--json=";
  if (a.compare(0, prefix.size(), prefix) == 0) {
    // Keeps the text after the prefix, so "--json=out.json" gives "out.json". An empty name is
    // refused just below.
    outputs.json.emplace(a.begin() + std::ptrdiff_t(prefix.size()), a.end());
    if (outputs.json->empty()) throw UsageError("--json= needs a file name (or '-' for standard output)");
    return true;
  }
  std::string folder;
  if (TakeValue(args, i, "--csv", folder)) {
    if (folder.empty() || folder == kStandardOutput)
      throw UsageError("--csv takes a folder for the CSV files, not '" + folder + "'");
    outputs.csvFolder = folder;
    return true;
  }
  return false;
}

void WriteTextOutput(const std::string& path, const std::string& text, const std::string& what) {
  if (path == kStandardOutput) {
    // Both the byte count and the flush are checked, so a closed pipe or a full disk becomes a
    // Failure instead of a silent loss.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      throw Failure("Cannot write " + what + " to standard output.");
    return;
  }
  // An older file is never left half-overwritten.
  const WriteFault fault = WriteFileAtomically(path, text);
  // A file that could not be created and one that could not be written get different messages.
  if (fault == WriteFault::Create) throw Failure("Cannot create " + what + " file. (" + path + ")");
  if (fault != WriteFault::None) throw Failure("Cannot write " + what + " file. (" + path + ")");
}

std::vector<std::string> WriteCurveFiles(const std::string& folder,
                                         const std::vector<std::pair<int32_t, const TestData*>>& results) {
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  if (!QDir().mkpath(QString::fromStdString(folder))) throw Failure("Cannot create the folder. (" + folder + ")");
  std::vector<std::string> written;
  for (const auto& [index, data] : results) {
    // Null results and results without a CSV table are skipped, so `written` names only the files
    // actually written, in result order.
    if (!data) continue;
    const std::optional<CsvTable> table = ResultCsv(*data);
    if (!table) continue;
    WriteTextOutput(folder + "/" + table->fileName, table->text, "CSV");
    written.push_back(table->fileName);
  }
  return written;
}

void EmitResults(const AnalysisReport& report, const ResultOutputs& outputs) {
  // The text goes to stdout unless the JSON goes there. Plain "--json" gives only JSON on stdout,
  // while "--json=FILE" gives the text on stdout and the JSON in the file.
  if (!outputs.json || *outputs.json != kStandardOutput) WriteTextOutput(kStandardOutput, ReportText(report), "text");
  if (outputs.json) WriteTextOutput(*outputs.json, ReportJson(report), "JSON");
  if (!outputs.csvFolder.empty()) WriteCurveFiles(outputs.csvFolder, report.results);
}

}  // namespace tsaa::cli
