// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rating of a result in its cell of the results window: a colour band at
// the cell's left edge, from green ("Excellent") to red ("Very poor"), with
// the rating word as the cell's tooltip.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace tsaa {

class TestData;

namespace ui {

// The band's colour for rating 0 .. 5; invalid outside.
QColor RatingColour(int rating);
// The rating word in the interface language; empty outside 0 .. 5.
QString RatingWord(int rating);

// Shows `result`'s rating in `cell` (a result without one, or none, shows no
// band). A result from a damaged recording is not rated here: its cell keeps
// the untrusted marking and its tooltip.
void ShowRating(QLabel* cell, const TestData* result, bool untrusted);

// The band inside a cell (made by ShowRating), or null.
QWidget* RatingBand(const QLabel* cell);

}  // namespace ui
}  // namespace tsaa
