// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/words/results_words.h"

#include "app/base/user_interaction.h"

namespace tsaa {

namespace {

// As the load warning names the results, in file order.
const SaidText& EntryName(ResultKind kind) {
  // Indexes 0 to 8 follow the cases in the order listed; Calibrat breaks out and, like any value
  // outside the listed cases, takes the name at index 9.
  switch (kind) {
    case ResultKind::FR: return said::kEntryNames[0];
    case ResultKind::Noise: return said::kEntryNames[1];
    case ResultKind::DR: return said::kEntryNames[2];
    case ResultKind::THD: return said::kEntryNames[3];
    case ResultKind::IMD: return said::kEntryNames[4];
    case ResultKind::CT: return said::kEntryNames[5];
    case ResultKind::ImdSwept: return said::kEntryNames[6];
    case ResultKind::FRS: return said::kEntryNames[7];
    case ResultKind::ThdAc: return said::kEntryNames[8];
    case ResultKind::Calibrat: break;
  }
  return said::kEntryNames[9];
}

// Null means no error message is needed, so the caller can go on to the dropped-entries warning;
// the trailing return covers values outside the listed cases.
const SaidText* ResultFileFailureText(ResultFileStatus status) {
  switch (status) {
    case ResultFileStatus::Done:
    case ResultFileStatus::Cancelled: return nullptr;
    case ResultFileStatus::CannotOpen: return &said::kCannotOpenFile;
    case ResultFileStatus::Unreadable: return &said::kInvalidSaveFile;
    case ResultFileStatus::Corrupted: return &said::kSaveFileCorrupted;
    case ResultFileStatus::CannotCreate: return &said::kCannotCreateFile;
    case ResultFileStatus::CannotWrite: return &said::kCannotWriteFile;
    case ResultFileStatus::WriteIncomplete: return &said::kSavedWithErrors;
  }
  return nullptr;
}

}  // namespace

void TellResultFileOutcome(UserInteraction& ui, const ResultFileOutcome& outcome) {
  // A failure status ends the call after one error message, so dropped entries are never listed
  // beside it.
  if (const SaidText* failure = ResultFileFailureText(outcome.status)) {
    ui.message(ui.words(*failure), ui.words(said::kError), MessageIcon::Warning);
    return;
  }
  // Nothing more is said when ok() is false or no entry was dropped.
  if (!outcome.ok() || outcome.dropped.empty()) return;
  std::string names;
  // Names are joined with a comma and space and no leading separator, in the order of dropped:
  // dropping Noise then THD gives the Noise name, ", ", then the THD name.
  for (const ResultKind kind : outcome.dropped) names += (names.empty() ? "" : ", ") + ui.words(EntryName(kind));
  ui.message(WithArgument(ui.words(said::kSomeNotLoaded), names), ui.words(said::kWarning), MessageIcon::Warning);
}

ResultFileConfirm ConfirmLoadWithQuestion(UserInteraction& ui) {
  // The lambda keeps ui by reference, so the returned confirm must not outlive ui; each header
  // text follows its label, one per line.
  return [&ui](const ResultFileHeader& h) {
    return ui.askOkCancel(ui.words(said::kDeviceLine) + " " + h.deviceName + "\n" + ui.words(said::kConditionsLine) +
                              " " + h.conditions + "\n" + ui.words(said::kCommentsLine) + " " + h.comments,
                          ui.words(said::kLoadQuestion));
  };
}

SaidText SubtractMessage(SubtractOutcome outcome) {
  switch (outcome) {
    case SubtractOutcome::Done: return said::kSubtracted;
    case SubtractOutcome::NoData: return said::kNothingToSubtract;
    case SubtractOutcome::RateMismatch: return said::kSubtractRates;
    case SubtractOutcome::ShapeMismatch: return said::kSubtractTests;
  }
  // Reached only for a value outside the listed cases, giving an empty text.
  return {};
}

void TellSubtractOutcome(UserInteraction& ui, SubtractOutcome outcome) {
  ui.message(ui.words(SubtractMessage(outcome)), ui.words(said::kInfo), MessageIcon::Information);
}

void TellMicrophoneFileOutcome(UserInteraction& ui, const MicrophoneFileOutcome& outcome) {
  // Chosen once by outcome.mdf and reused as the first line for the three file-access statuses.
  const std::string openFailure = ui.words(outcome.mdf ? said::kCannotOpenMdf : said::kCannotOpenCalibration);
  std::string text;
  switch (outcome.status) {
    case MicrophoneFileStatus::Done: return;
    case MicrophoneFileStatus::CannotOpen: text = openFailure; break;
    case MicrophoneFileStatus::NotRegular: text = openFailure + "\n" + ui.words(said::kNotRegular); break;
    case MicrophoneFileStatus::TooLarge: text = openFailure + "\n" + ui.words(said::kLargerThan16MB); break;
    case MicrophoneFileStatus::Invalid:
      // Invalid shows the parse reason when there is one, replacing the open-failure text rather
      // than following it; otherwise it falls back to the generic invalid-MDF text.
      text = outcome.reason ? Words(ui, *outcome.reason) : ui.words(said::kInvalidMdf);
      break;
  }
  ui.message(text, ui.words(said::kError), MessageIcon::Warning);
}

void TellMicrophoneLoadOutcome(UserInteraction& ui, const MicrophoneLoadOutcome& outcome) {
  // A slot without a response gets a warning under the Info caption, and the file outcome is not
  // looked at.
  if (!outcome.slotHasResponse) {
    ui.message(ui.words(said::kNoResponseInSlot), ui.words(said::kInfo), MessageIcon::Warning);
    return;
  }
  if (outcome.file.ok()) return;
  // A failed file gives two messages in a row: the specific error, then the not-loaded notice.
  TellMicrophoneFileOutcome(ui, outcome.file);
  ui.message(ui.words(said::kMdfNotLoaded), ui.words(said::kInfo), MessageIcon::Information);
}

}  // namespace tsaa
