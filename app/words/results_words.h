// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's words for what the result files, microphone files and slot
// operations came to. The results window and tsaa-cli both tell them through
// these, so that each outcome reads the same wherever it happens.

#include <string>

#include "app/base/said_texts.h"
#include "app/results/result_file.h"
#include "app/results/slot_operations.h"

namespace tsaa {

class UserInteraction;

// A load that lost entries: a warning naming them; a refused load or save: one
// error message; Done with nothing lost and Cancelled: nothing.
void TellResultFileOutcome(UserInteraction& ui, const ResultFileOutcome& outcome);

// An OK/Cancel question "Load test results?" listing the three texts.
ResultFileConfirm ConfirmLoadWithQuestion(UserInteraction& ui);

// The text of a subtraction's outcome (caption "Info").
SaidText SubtractMessage(SubtractOutcome outcome);
void TellSubtractOutcome(UserInteraction& ui, SubtractOutcome outcome);

// A refused microphone or calibration file: one error message; Done: nothing.
void TellMicrophoneFileOutcome(UserInteraction& ui, const MicrophoneFileOutcome& outcome);

// As the results window tells a microphone load for a slot: a slot without a
// frequency response, or the file's refusal followed by "MDF file not loaded.".
void TellMicrophoneLoadOutcome(UserInteraction& ui, const MicrophoneLoadOutcome& outcome);

}  // namespace tsaa
