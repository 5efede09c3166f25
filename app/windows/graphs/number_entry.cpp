// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/number_entry.h"

#include <QMessageBox>

#include <cmath>

#include "app/base/user_interaction.h"
#include "app/windows/base/window_texts.h"

namespace tsaa {

namespace {

// Formats a range bound for the message; 'g' with precision 6 keeps at most six significant digits
// and drops trailing zeros, so 20.0f reads 20.
std::string Shortest(float v) {
  // Six significant digits, no trailing zeros: 0, 20, -100, 0.5.
  return QString::number(double(v), 'g', 6).toStdString();
}

}  // namespace

std::optional<float> ParseFloatInRange(const QString& text, float lo, float hi, std::string* message) {
  bool ok = false;
  // Surrounding spaces are ignored; text that is not a number, or is inf or nan, gets the plain
  // sentence.
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) {
    if (message) *message = ui::Std(ui::texts::kEnterNumber);
    return std::nullopt;
  }
  // The bounds are inclusive and are compared as doubles before the value is narrowed to float.
  if (v < double(lo) || v > double(hi)) {
    if (message)
      *message = ui::texts::kEnterNumberBetween.text()
                     .arg(QString::fromStdString(Shortest(lo)), QString::fromStdString(Shortest(hi)))
                     .toStdString();
    return std::nullopt;
  }
  return float(v);
}

void ShowEntryMessage(UserInteraction* ui, QWidget* parent, const std::string& message) {
  // A given UserInteraction shows the message; without one, a Qt warning box appears over parent.
  if (ui) {
    ui->message(message, ui::SaidStd(said::kWarning), MessageIcon::Warning);
    return;
  }
  QMessageBox::warning(parent, ui::Said(said::kWarning), QString::fromStdString(message));
}

}  // namespace tsaa
