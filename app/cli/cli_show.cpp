// tsaa-cli show: the contents of a result file as text or as the JSON that
// `analyze --json` prints.

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <string>

#include "app/cli/cli_command.h"
#include "app/cli/cli_results.h"
#include "app/cli/cli_slot_files.h"
#include "app/results/slot_operations.h"

namespace tsaa::cli {

namespace {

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

int Show(const Args& args) {
  std::string input;
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
      continue;
    }
    if (!a.empty() && a[0] == '-') throw UsageError("unknown option '" + a + "'");
    if (!input.empty()) throw UsageError("more than one result file given");
    input = a;
  }
  if (input.empty()) throw UsageError("missing FILE.sav");
  const LoadedSlot slot = LoadSlotFile(input);
  const AnalysisReport report = ReportOf(slot);
  std::string text;
  if (json) {
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(report))).object();
    QJsonObject file;
    file["version"] = int(slot.header.version);
    file["device"] = QString::fromStdString(slot.header.deviceName);
    file["conditions"] = QString::fromStdString(slot.header.conditions);
    file["comments"] = QString::fromStdString(slot.header.comments);
    root["file"] = file;
    text = QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
  } else {
    text = "Device: " + Printable(slot.header.deviceName) + "\nConditions: " + Printable(slot.header.conditions) +
           "\nComments: " + Printable(slot.header.comments) + "\nSampling mode: " + SamplingModeText(slot.results) + "\n" +
           ReportText(report);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

const Registrar kRegistrar({"show", "FILE.sav [--json]", "print the results held in a result file", &Show});

}  // namespace

}  // namespace tsaa::cli
