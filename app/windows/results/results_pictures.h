// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small pictures of the results window's buttons, drawn with QPainter.

#include <QIcon>

namespace tsaa::ui {

enum class ResultsPicture { Graph, Load, Save, Report, Subtract };

QIcon ResultsIcon(ResultsPicture picture);

}  // namespace tsaa::ui
