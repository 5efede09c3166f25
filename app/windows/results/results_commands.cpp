// SPDX-License-Identifier: GPL-3.0-or-later
// The file and slot commands of the results window: load, save, subtract and
// the HTML report. The window is disabled while load, save, subtract and the
// report run.

#include <algorithm>

#include <QLineEdit>

#include "app/base/user_interaction.h"
#include "app/report/html_report.h"
#include "app/results/result_file.h"
#include "app/results/slot_operations.h"
#include "app/run/run_texts.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/results/html_options_dialog.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/results/slot_choosers.h"
#include "app/words/results_words.h"

namespace tsaa::ui {

namespace {

// Disables a window for the length of a command.
class DisabledWhile {
 public:
  // The window is disabled when the object is made and enabled again when it goes out of scope, on
  // every return path. The QPointer means a window deleted in the meantime is not touched.
  explicit DisabledWhile(QWidget* w) : w_(w) { w_->setEnabled(false); }
  ~DisabledWhile() {
    if (w_) w_->setEnabled(true);
  }
  DisabledWhile(const DisabledWhile&) = delete;
  DisabledWhile& operator=(const DisabledWhile&) = delete;

 private:
  QPointer<QWidget> w_;
};

void Info(UserInteraction& ui, const std::string& text, MessageIcon icon = MessageIcon::Information) {
  ui.message(text, SaidStd(said::kInfo), icon);
}

}  // namespace

void CResultsDlg::LoadResults() {
  DisabledWhile busy(this);
  const std::vector<FileFilter> filters = {{SaidStd(said::kSavFile), "*.sav"},
                                           {SaidStd(said::kSacFile), "*.sac"},
                                           {SaidStd(said::kMdfFile), "*.mdf"},
                                           {SaidStd(said::kCalibrationFiles), "*.txt *.cal *.frd"}};
  // The filter index is 1-based in the order of the list above: 1 .sav, 2 .sac, 3 .mdf, 4
  // calibration files. A stored value outside 1 .. 4 falls back to 1.
  int filter = *fileFilter_ >= 1 && *fileFilter_ <= 4 ? *fileFilter_ : 1;
  const std::optional<std::string> path =
      ui_.chooseOpenFile(texts::kLoadResultsTitle.text().toStdString(), filters, &filter);
  if (!path) return;
  *fileFilter_ = filter;

  // The filter the user picked decides the route, not the extension of the chosen file.
  if (filter == 3 || filter == 4) {
    LoadMicrophoneFile(*path);
    return;
  }
  ResultSet loaded;
  PolarityFlags flags;
  ResultFileHeader header;
  // ReadResultFile passes the file's header to this callback and learns from it whether the user
  // accepted the header dialog.
  const ResultFileConfirm confirm = [this](const ResultFileHeader& h) {
    COpenedSAVFileDlg dialog(this, h);
    return ExecModal(dialog) == QDialog::Accepted;
  };
  const ResultFileOutcome outcome = ReadResultFile(*path, loaded, flags, &header, confirm);
  TellResultFileOutcome(ui_, outcome);
  // A failed read and a file with no results both end with the same "no results loaded" notice,
  // after TellResultFileOutcome has reported the outcome.
  if (!outcome || loaded.empty()) {
    Info(ui_, Std(texts::kNoResultsLoaded));
    return;
  }
  // StoreResults reads this flag, so results read from a file are not marked unsaved unless they
  // are merged into a slot that already was unsaved.
  storingSavedResults_ = true;
  StoreResults(loaded, flags, FirstResultName(loaded), true);
  storingSavedResults_ = false;
}

void CResultsDlg::LoadMicrophoneFile(const std::string& path) {
  // The correction is applied to the results of a filled slot, so without one nothing is loaded.
  Info(ui_, Std(texts::kMdfFirstSelect));
  const std::vector<int> filled = FilledSlots();
  if (filled.empty()) {
    Info(ui_, SaidStd(said::kNoResponseInSlot), MessageIcon::Warning);
    return;
  }
  const std::optional<int> s = ChooseOne(filled);
  if (!s) return;
  ResultSet microphone;
  std::string sensitivity;
  const MicrophoneLoadOutcome outcome = LoadMicrophoneForSlot(path, slots_[size_t(*s)], microphone, &sensitivity);
  TellMicrophoneLoadOutcome(ui_, outcome);
  if (!outcome) return;
  if (!sensitivity.empty()) {
    ui_.message(WithArgument(SaidStd(said::kSensitivity), sensitivity), SaidStd(said::kInfo),
                MessageIcon::Information);
  }
  // The correction may replace or join a slot: one step back is kept.
  Snapshot before = TakeSnapshot();
  // The snapshot is taken before storing, so Undo returns to the slots as they were. It is kept
  // only when the store succeeds; a cancelled store leaves the previous undo step in place.
  if (StoreResults(microphone, PolarityFlags{}, FirstResultName(microphone), true)) KeepForUndo(std::move(before));
}

void CResultsDlg::SaveResults() {
  DisabledWhile busy(this);
  const std::vector<int> filled = FilledSlots();
  if (filled.empty()) {
    Info(ui_, Std(texts::kNoDataToSave));
    return;
  }
  // With a single filled slot no chooser is shown.
  int s = filled.front();
  if (filled.size() > 1) {
    const std::optional<int> chosen = ChooseOne(filled);
    if (!chosen) return;
    s = *chosen;
  }
  SaveSlot(s);
}

// The text dialog is prefilled with the slot's name and sampling mode, each cut to kTextLength,
// and empty comments. The function returns false on either cancel or a failed write. The slot's
// unsaved flag is cleared only after a successful write, which SaveUnsaved relies on.
bool CResultsDlg::SaveSlot(int s) {
  const QString mode = samplingMode(s);
  CSavedSAVFileDlg fileTexts(this);
  fileTexts.setTexts(names_[size_t(s)].left(CSavedSAVFileDlg::kTextLength), mode.left(CSavedSAVFileDlg::kTextLength),
                 QString());
  if (ExecModal(fileTexts) != QDialog::Accepted) return false;
  ResultFileHeader header;
  header.deviceName = fileTexts.device().toStdString();
  header.conditions = fileTexts.conditions().toStdString();
  header.comments = fileTexts.comments().toStdString();

  // Default file name: the slot's name, a space, then its sampling mode.
  const std::string defaultName = (names_[size_t(s)] + QStringLiteral(" ") + mode).toStdString();
  const std::optional<std::string> path = ui_.chooseSaveFile(texts::kSaveResultsTitle.text().toStdString(), defaultName,
                                                             {{SaidStd(said::kSavFiles), "*.sav"}});
  if (!path) return false;
  const ResultFileOutcome outcome = WriteResultFile(*path, header, slots_[size_t(s)], polarity_[size_t(s)]);
  TellResultFileOutcome(ui_, outcome);
  if (!outcome) {
    Info(ui_, Std(texts::kNotSaved));
    return false;
  }
  unsaved_[size_t(s)] = false;
  return true;
}

void CResultsDlg::SubtractResponses() {
  DisabledWhile busy(this);
  const std::vector<int> filled = FilledSlots();
  if (filled.size() < 2) {
    Info(ui_, Std(texts::kTwoSlotsNeeded));
    return;
  }
  const std::optional<int> corrected = ChooseOne(filled, texts::kSlotToCorrect.text());
  if (!corrected) return;
  const std::optional<int> reference = ChooseOne(filled, texts::kReferenceSlot.text());
  if (!reference) return;
  // The snapshot is kept for Undo only when the subtraction succeeds. Only the corrected slot
  // becomes unsaved.
  Snapshot before = TakeSnapshot();
  const SubtractOutcome outcome = SubtractSlots(slots_[size_t(*corrected)], slots_[size_t(*reference)]);
  TellSubtractOutcome(ui_, outcome);
  if (outcome == SubtractOutcome::Done) {
    unsaved_[size_t(*corrected)] = true;
    KeepForUndo(std::move(before));
    RefreshSlots();
  }
}

void CResultsDlg::MakeReport() {
  const std::vector<int> filled = FilledSlots();
  if (filled.empty()) {
    Info(ui_, Std(texts::kNoTestData));
    return;
  }
  std::vector<int> chosen = filled;
  // With one filled slot the report uses it without asking; a cancelled or empty choice writes no
  // report.
  if (filled.size() > 1) {
    std::optional<std::vector<int>> among = ChooseAmong(filled);
    if (!among || among->empty()) return;
    chosen = std::move(*among);
  }
  std::vector<ReportSlot> reportSlots;
  std::vector<std::vector<SaidLine>> problems;
  std::vector<std::string> modes;
  for (int s : chosen) {
    std::vector<SaidLine> lines;
    // Lines are compared by their English text. For example, a line carried by both row 0 and row
    // 3 is listed once.
    for (int r = 0; r < kRows; ++r)
      if (const TestData* result = slots_[size_t(s)].get(r))
        for (const SaidLine& line : result->problems)  // a line every result carries is said once
          if (std::none_of(lines.begin(), lines.end(), [&](const SaidLine& l) { return English(l) == English(line); }))
            lines.push_back(line);
    // The untrusted heading goes first, and only when the slot has at least one problem line.
    if (!lines.empty()) lines.insert(lines.begin(), SaidLine{said::kUntrusted, {}});
    // The report holds pointers into slots_, which is why the window is disabled below while the
    // report is written.
    reportSlots.push_back({&slots_[size_t(s)], polarity_[size_t(s)], names_[size_t(s)].toStdString()});
    problems.push_back(std::move(lines));
    modes.push_back(samplingMode(s).toStdString());
  }
  DisabledWhile busy(this);  // the slots stay as they are while the report is written
  MakeHtmlReport(this, reportSlots, problems, modes, ui_);
}

}  // namespace tsaa::ui
