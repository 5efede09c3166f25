// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number fields of the dialogs: what the user typed is accepted only as a
// whole number within the field's range; otherwise the dialog shows the
// standard sentence and stays open.

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace tsaa {

class UserInteraction;

// The value when `text` is a number within lo .. hi; otherwise empty and
// `message` is "Please enter a number." or "Please enter a number between lo and hi.".
std::optional<float> ParseFloatInRange(const QString& text, float lo, float hi, std::string* message);

// Shows a rejected entry (caption "Warning"), through `ui` when given.
void ShowEntryMessage(UserInteraction* ui, QWidget* parent, const std::string& message);

}  // namespace tsaa
