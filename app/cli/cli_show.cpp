// tsaa-cli show: the contents of a result file as text or as the JSON that
// `analyze --json` prints.

#include <QJsonDocument>
#include <QSaveFile>
#include <QJsonObject>
#include <cstdio>
#include <string>

#include "app/cli/cli_command.h"
#include "app/cli/cli_results.h"
#include "app/cli/cli_slot_files.h"
#include "app/results/frd_text.h"
#include "app/results/slot_operations.h"
#include "app/results/test_data.h"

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

// The slot's frequency response as an FRD table: left, or right with --channel right.
void WriteFrd(const LoadedSlot& slot, const std::string& path, int channel) {
  const auto* fr = dynamic_cast<const TestDataFR*>(slot.results.get(ResultKind::FR));
  if (!fr || !fr->curves || fr->curves->points < 1) throw Failure("No frequency response in " + slot.path);
  if (channel >= fr->curves->channels) throw Failure("The frequency response has no right channel (" + slot.path + ")");
  const std::string text =
      FrdText(*fr->curves, channel, fr->Name() + ", frequency response, " + (channel == 0 ? "left" : "right") + " channel");
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw Failure("Cannot create FRD file. (" + path + ")");
  if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
    file.cancelWriting();
    throw Failure("Cannot write FRD file. (" + path + ")");
  }
}

int Show(const Args& args) {
  std::string input, frd, value;
  int channel = 0;
  bool json = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      json = true;
      continue;
    }
    if (TakeValue(args, i, "--frd", frd)) continue;
    if (TakeValue(args, i, "--channel", value)) {
      if (value != "left" && value != "right") throw UsageError("--channel takes left or right");
      channel = value == "left" ? 0 : 1;
      continue;
    }
    if (!a.empty() && a[0] == '-') throw UsageError("unknown option '" + a + "'");
    if (!input.empty()) throw UsageError("more than one result file given");
    input = a;
  }
  if (input.empty()) throw UsageError("missing FILE.sav");
  const LoadedSlot slot = LoadSlotFile(input);
  if (!frd.empty()) WriteFrd(slot, frd, channel);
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
    text = "Device: " + slot.header.deviceName + "\nConditions: " + slot.header.conditions +
           "\nComments: " + slot.header.comments + "\nSampling mode: " + SamplingModeText(slot.results) + "\n" +
           ReportText(report);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

const Registrar kRegistrar({"show", "FILE.sav [--json] [--frd OUT.frd [--channel left|right]]",
                            "print the results held in a result file; --frd also writes its frequency response "
                            "as an FRD text table",
                            &Show});

}  // namespace

}  // namespace tsaa::cli
