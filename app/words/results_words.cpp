// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/words/results_words.h"

#include "app/base/user_interaction.h"

namespace tsaa {

namespace {

// As the load warning names the results, in file order.
const char* EntryName(ResultKind kind) {
  switch (kind) {
    case ResultKind::FR: return "frequency response";
    case ResultKind::Noise: return "noise level";
    case ResultKind::DR: return "dynamic range";
    case ResultKind::THD: return "THD";
    case ResultKind::IMD: return "IMD + noise";
    case ResultKind::CT: return "stereo crosstalk";
    case ResultKind::ImdSwept: return "swept IMD";
    case ResultKind::FRS: return "swept-sine response";
    case ResultKind::ThdAc: return "THD at a set of tones";
    case ResultKind::Calibrat: break;
  }
  return "calibration";
}

const char* ResultFileFailureText(ResultFileStatus status) {
  switch (status) {
    case ResultFileStatus::Done:
    case ResultFileStatus::Cancelled: return nullptr;
    case ResultFileStatus::CannotOpen: return "Cannot open file.";
    case ResultFileStatus::Unreadable: return "Cannot read file or invalid save file.";
    case ResultFileStatus::Corrupted: return "Save file is corrupted";
    case ResultFileStatus::CannotCreate: return "Cannot create file.";
    case ResultFileStatus::CannotWrite: return "Cannot write file.";
    case ResultFileStatus::WriteIncomplete:
      return "There were errors during saving results.\nSaved file can be corrupted.";
  }
  return nullptr;
}

}  // namespace

void TellResultFileOutcome(UserInteraction& ui, const ResultFileOutcome& outcome) {
  if (const char* failure = ResultFileFailureText(outcome.status)) {
    ui.message(failure, "Error", MessageIcon::Warning);
    return;
  }
  if (!outcome.ok() || outcome.dropped.empty()) return;
  std::string names;
  for (const ResultKind kind : outcome.dropped) names += (names.empty() ? "" : ", ") + std::string(EntryName(kind));
  ui.message("Some results could not be loaded: " + names + ".", "Warning", MessageIcon::Warning);
}

ResultFileConfirm ConfirmLoadWithQuestion(UserInteraction& ui) {
  return [&ui](const ResultFileHeader& h) {
    return ui.askOkCancel("Soundcard/device name: " + h.deviceName + "\nTesting conditions: " + h.conditions +
                              "\nComments: " + h.comments,
                          "Load test results?");
  };
}

std::string SubtractMessage(SubtractOutcome outcome) {
  switch (outcome) {
    case SubtractOutcome::Done:
      return "Frequency responses were subtracted successfully.\nDo not apply this operation more than once!";
    case SubtractOutcome::NoData: return "No frequency response data to subtract.";
    case SubtractOutcome::RateMismatch: return "Sampling rates do not match.\nCannot subtract frequency responses.";
    case SubtractOutcome::ShapeMismatch:
      return "Tests do not match (different number of channels?).\nCannot subtract frequency responses.";
  }
  return {};
}

void TellSubtractOutcome(UserInteraction& ui, SubtractOutcome outcome) {
  ui.message(SubtractMessage(outcome), "Info", MessageIcon::Information);
}

void TellMicrophoneFileOutcome(UserInteraction& ui, const MicrophoneFileOutcome& outcome) {
  const std::string openFailure = outcome.mdf ? "Cannot open MDF file." : "Cannot open calibration file.";
  std::string text;
  switch (outcome.status) {
    case MicrophoneFileStatus::Done: return;
    case MicrophoneFileStatus::CannotOpen: text = openFailure; break;
    case MicrophoneFileStatus::NotRegular: text = openFailure + "\nIt is not a regular file."; break;
    case MicrophoneFileStatus::TooLarge: text = openFailure + "\nIt is larger than 16 MB."; break;
    case MicrophoneFileStatus::Invalid:
      text = outcome.reason.empty() ? "Cannot read file or invalid MDF file." : outcome.reason;
      break;
  }
  ui.message(text, "Error", MessageIcon::Warning);
}

void TellMicrophoneLoadOutcome(UserInteraction& ui, const MicrophoneLoadOutcome& outcome) {
  if (!outcome.slotHasResponse) {
    ui.message("There is no Frequency Response test in the selected slot.", "Info", MessageIcon::Warning);
    return;
  }
  if (outcome.file.ok()) return;
  TellMicrophoneFileOutcome(ui, outcome.file);
  ui.message("MDF file not loaded.", "Info", MessageIcon::Information);
}

}  // namespace tsaa
