// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli show: the contents of a result file as text or as the JSON that
// `analyze --json` prints.

#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/cli/cli_command.h"
#include "app/cli/cli_output.h"
#include "app/cli/cli_results.h"
#include "app/cli/cli_slot_files.h"
#include "app/results/frd_text.h"
#include "app/results/slot_operations.h"
#include "app/results/test_data.h"

namespace tsaa::cli {

namespace {

// The report takes its format from the first result present and numbers each result i + 1. The
// command and input fields are left for the caller.
AnalysisReport ReportOf(const LoadedSlot& slot) {
  AnalysisReport r;
  r.polarityInverted = {slot.flags.left, slot.flags.right};
  for (int i = 0; i < kResultSetSize; ++i)
    if (const TestData* t = slot.results.get(i)) {
      if (r.results.empty()) r.format = t->format;
      r.results.emplace_back(i + 1, t);
    }
  return r;
}

// The slot's frequency response as an FRD table: left, or right with --channel right.
void WriteFrd(const LoadedSlot& slot, const std::string& path, int channel) {
  // The dynamic_cast yields null when the FR slot is empty or holds another type. Either case,
  // like missing curves or zero points, gives the same Failure.
  const auto* fr = dynamic_cast<const TestDataFR*>(slot.results.get(ResultKind::FR));
  if (!fr || !fr->curves || fr->curves->points < 1) throw Failure("No frequency response in " + slot.path);
  // Channel 1 needs at least two curves.
  if (channel >= fr->curves->channels) throw Failure("The frequency response has no right channel (" + slot.path + ")");
  // A table of no points would pass for a response; say what the slot holds instead.
  const std::vector<float>& row = fr->curves->levels[size_t(channel)];
  if (std::ranges::all_of(row, [](float v) { return std::isnan(v); }))
    throw Failure(std::string("The frequency response holds no measurement of the ") + (channel == 0 ? "left" : "right") +
                  " channel (" + slot.path + ")");
  const std::string text =
      FrdText(*fr->curves, channel, FrdTitle(fr->Name(), channel));
  WriteTextOutput(path, text, "FRD");
}

// Exactly one argument that does not start with '-' is taken as the result file. A lone "-" counts
// as an unknown option.
int Show(const Args& args) {
  std::string input, frd, value;
  int channel = 0;
  ResultOutputs outputs;
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakeResultOutputFlag(args, i, outputs)) continue;
    if (TakeValue(args, i, "--frd", frd)) continue;
    if (TakeValue(args, i, "--channel", value)) {
      if (value != "left" && value != "right") throw UsageError("--channel takes left or right");
      // Channel 0 is left and 1 is right, the index into the curves' levels.
      channel = value == "left" ? 0 : 1;
      continue;
    }
    const std::string& a = args[i];
    if (!a.empty() && a[0] == '-') throw UsageError("unknown option '" + a + "'");
    if (!input.empty()) throw UsageError("more than one result file given");
    input = a;
  }
  if (input.empty()) throw UsageError("missing FILE.sav");
  // The file is loaded first, so no output is written for an unreadable file. The FRD table is
  // written before the text and JSON.
  const LoadedSlot slot = LoadSlotFile(input);
  if (!frd.empty()) WriteFrd(slot, frd, channel);
  AnalysisReport report = ReportOf(slot);
  report.command = "show";
  report.input.type = "results";
  report.input.path = input;
  // Texts from the file reach the terminal with their control characters escaped.
  const std::string text = "Device: " + Printable(slot.header.deviceName) + "\nConditions: " +
                           Printable(slot.header.conditions) + "\nComments: " + Printable(slot.header.comments) +
                           "\nSampling mode: " +
                           SamplingModeText(slot.results) + "\n" + ReportText(report);
  // The text is skipped when the JSON goes to standard output, so that stream carries a single
  // JSON document.
  if (!outputs.json || *outputs.json != kStandardOutput) WriteTextOutput(kStandardOutput, text, "text");
  if (outputs.json) {
    QJsonObject root = ReportJsonObject(report);
    // These header texts go into the JSON as read, without the Printable escaping used for the
    // terminal text.
    QJsonObject file;
    file["version"] = int(slot.header.version);
    file["device"] = QString::fromStdString(slot.header.deviceName);
    file["conditions"] = QString::fromStdString(slot.header.conditions);
    file["comments"] = QString::fromStdString(slot.header.comments);
    root["file"] = file;
    WriteTextOutput(*outputs.json, JsonText(root), "JSON");
  }
  // The CSV curves use the same result list as the report.
  if (!outputs.csvFolder.empty()) WriteCurveFiles(outputs.csvFolder, report.results);
  return kExitOk;
}

const Registrar kRegistrar({"show", "FILE.sav [--json[=FILE]] [--csv DIR] [--frd OUT.frd [--channel left|right]]",
                            "print the results held in a result file; --frd also writes its frequency response "
                            "as an FRD text table",
                            &Show});

}  // namespace

}  // namespace tsaa::cli
