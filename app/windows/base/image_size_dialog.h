// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The question before a graph is saved as a picture: its width and height.

#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace tsaa::ui {

// Sides from 16 to 8192 pixels.
constexpr int kMinImageSide = 16;
constexpr int kMaxImageSide = 8192;

// Modal; empty when cancelled.
std::optional<QSize> AskImageSize(QWidget* parent, const QString& title, QSize proposed);

}  // namespace tsaa::ui
