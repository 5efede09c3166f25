// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/number_entry.h"

#include <QMessageBox>

#include <cmath>

#include "app/base/user_interaction.h"

namespace tsaa {

namespace {

std::string Shortest(float v) {
  // Six significant digits, no trailing zeros: 0, 20, -100, 0.5.
  return QString::number(double(v), 'g', 6).toStdString();
}

}  // namespace

std::optional<float> ParseFloatInRange(const QString& text, float lo, float hi, std::string* message) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) {
    if (message) *message = "Please enter a number.";
    return std::nullopt;
  }
  if (v < double(lo) || v > double(hi)) {
    if (message) *message = "Please enter a number between " + Shortest(lo) + " and " + Shortest(hi) + ".";
    return std::nullopt;
  }
  return float(v);
}

void ShowEntryMessage(UserInteraction* ui, QWidget* parent, const std::string& message) {
  if (ui) {
    ui->message(message, "Warning", MessageIcon::Warning);
    return;
  }
  QMessageBox::warning(parent, QStringLiteral("Warning"), QString::fromStdString(message));
}

}  // namespace tsaa
