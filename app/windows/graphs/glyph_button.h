// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small picture buttons of the graph windows: a push button with one
// glyph, drawn centred (or, beside a text, a third into the free space).
// The glyphs are drawn here with QPainter, so they follow no other program.

#include <QPixmap>
#include <QPushButton>

namespace tsaa {

// Glyph numbers of the graph window.
enum GlyphId : int {
  kGlyphAntiAlias = 145,
  kGlyphSavePng = 146,
  kGlyphSettings = 147,
  kGlyphSwap = 148,
  kGlyphSaveCsv = 149,
  kGlyphFit = 150,
  kGlyphZoomIn = 1076,
  kGlyphZoomOut = 1081,
};

// A 16 x 16 picture of the glyph (an empty picture for an unknown number).
QPixmap GlyphPixmap(int glyph);

class CGlyphButton : public QPushButton {
  Q_OBJECT

 public:
  CGlyphButton(int glyph, QWidget* parent = nullptr);
  int glyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int glyph_;
  QPixmap pixmap_;
};

}  // namespace tsaa
