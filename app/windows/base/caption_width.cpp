// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/base/caption_width.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace tsaa::ui {

int CaptionWidth(const QWidget& window) {
  QFont bold = window.font();
  bold.setBold(true);
  // Bold title width plus a 120-pixel margin, capped at 700: a 300-pixel title gives 420.
  return std::min(QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + 120, 700);
}

}  // namespace tsaa::ui
