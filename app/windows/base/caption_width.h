// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How wide a window must be for the window manager to show its whole caption.

class QWidget;

namespace tsaa::ui {

// The width a window needs so that the window manager does not cut its
// caption ("Soun...esults"); at most 700 pixels.
int CaptionWidth(const QWidget& window);

}  // namespace tsaa::ui
