// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/glyph_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tsaa {

namespace {

// A magnifying glass with a plus or a minus.
void DrawLens(QPainter& g, bool plus) {
  // Each glyph draws in the 16 x 16 pixmap's own coordinates; the lens disc starts at 1.5 with
  // diameter 9.5, so its centre is at 6.25, 6.25, which both bars below share.
  g.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.6));
  g.setBrush(QColor(0xE8, 0xF0, 0xFF));
  g.drawEllipse(QRectF(1.5, 1.5, 9.5, 9.5));
  // The handle starts at 10, 10, just outside the rim toward the lower right, and is drawn thicker
  // with a round cap.
  g.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.6, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(QPointF(10.0, 10.0), QPointF(14.3, 14.3));
  // The horizontal bar alone makes the minus; the plus adds a vertical bar of the same length,
  // both centred on the lens.
  g.setPen(QPen(QColor(0x10, 0x10, 0x80), 1.5));
  g.drawLine(QPointF(3.8, 6.25), QPointF(8.7, 6.25));
  if (plus) g.drawLine(QPointF(6.25, 3.8), QPointF(6.25, 8.7));
}

// A jagged staircase next to a smooth curve.
void DrawAntiAlias(QPainter& g) {
  // The staircase is drawn before antialiasing is switched on, so its steps stay hard pixels
  // against the smoothed curve that follows.
  g.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  g.drawPolyline(QPolygon({QPoint(1, 14), QPoint(3, 14), QPoint(3, 12), QPoint(5, 12), QPoint(5, 9), QPoint(7, 9),
                           QPoint(7, 5), QPoint(8, 5)}));
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setPen(QPen(QColor(0x00, 0x70, 0x00), 1.6));
  QPainterPath path(QPointF(7.5, 14.5));
  path.cubicTo(QPointF(11.0, 14.0), QPointF(12.5, 6.0), QPointF(15.0, 1.5));
  g.drawPath(path);
}

// A floppy disk.
void DrawDisk(QPainter& g) {
  g.setPen(QColor(0x20, 0x20, 0x40));
  g.setBrush(QColor(0x30, 0x50, 0xA0));
  g.drawRect(QRect(1, 1, 13, 13));
  g.setBrush(QColor(0xF4, 0xF4, 0xF4));
  g.drawRect(QRect(4, 1, 7, 5));
  g.fillRect(QRect(8, 2, 2, 3), QColor(0x30, 0x30, 0x30));
  g.setBrush(QColor(0xD8, 0xD8, 0xD8));
  g.drawRect(QRect(3, 9, 9, 5));
}

// A cog wheel.
void DrawCog(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c(8, 8);
  g.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.4, Qt::SolidLine, Qt::FlatCap));
  // Eight radial teeth from radius 4.5 to 7.3, each rotated a further 45 degrees about the centre.
  for (int i = 0; i < 8; ++i) {
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(45.0 * i);
    g.drawLine(t.map(QPointF(0, 4.5)), t.map(QPointF(0, 7.3)));
  }
  // The body disc of radius 5 is drawn after the teeth and covers their inner ends, so only the
  // parts beyond radius 5 show.
  g.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
  g.setBrush(QColor(0xB0, 0xB0, 0xB0));
  g.drawEllipse(c, 5.0, 5.0);
  g.setBrush(QColor(0xF0, 0xF0, 0xF0));
  g.drawEllipse(c, 2.0, 2.0);
}

// Two crossing arrows in the curve colours.
void DrawSwap(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing, true);
  // Draws a shaft, then a filled triangle whose tip is the shaft's end point; it leaves the pen
  // cleared, so each call sets its own pen first.
  auto arrow = [&](QColor colour, QPointF from, QPointF to, QPointF head1, QPointF head2) {
    g.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(from, to);
    g.setBrush(colour);
    g.setPen(Qt::NoPen);
    g.drawPolygon(QPolygonF({to, head1, head2}));
  };
  // The upper arrow points right and the lower one left, so together they read as an exchange.
  arrow(QColor(0x00, 0x90, 0x00), QPointF(1.5, 5), QPointF(14.5, 5), QPointF(10.5, 1.5), QPointF(10.5, 8.5));
  arrow(QColor(0xC0, 0x80, 0x00), QPointF(14.5, 11), QPointF(1.5, 11), QPointF(5.5, 7.5), QPointF(5.5, 14.5));
}

// A sheet of ruled columns: the curves as a table.
void DrawTable(QPainter& g) {
  g.setPen(QColor(0x30, 0x30, 0x30));
  g.setBrush(QColor(0xFF, 0xFF, 0xFF));
  g.drawRect(QRect(1, 1, 13, 13));
  g.fillRect(QRect(2, 2, 12, 3), QColor(0x60, 0x90, 0xC0));
  // Row rules at y 7 and 10 and column rules at x 5 and 10, below the filled header band.
  for (int y = 7; y <= 12; y += 3) g.fillRect(QRect(2, y, 12, 1), QColor(0xA0, 0xA0, 0xA0));
  for (int x = 5; x <= 10; x += 5) g.fillRect(QRect(x, 5, 1, 9), QColor(0xA0, 0xA0, 0xA0));
}

// Four corner arrows pointing out of a frame: the curves fill the window.
void DrawFit(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
  g.setBrush(Qt::NoBrush);
  g.drawRect(QRectF(4.5, 4.5, 7, 7));
  g.setPen(QPen(QColor(0x10, 0x10, 0x80), 1.5, Qt::SolidLine, Qt::RoundCap));
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      // For each of the four sign pairs the tip sits 6.5 from the centre on both axes, e.g. sx =
      // -1, sy = 1 gives 1.5, 14.5; a diagonal runs to it from 2.5 out and two strokes of 3.5
      // point back along each axis to form the head.
      const QPointF tip(8 + sx * 6.5, 8 + sy * 6.5);
      g.drawLine(QPointF(8 + sx * 2.5, 8 + sy * 2.5), tip);
      g.drawLine(tip, tip - QPointF(sx * 3.5, 0));
      g.drawLine(tip, tip - QPointF(0, sy * 3.5));
    }
}

}  // namespace

QPixmap GlyphPixmap(int glyph) {
  // The pixmap is cleared to transparent, so only the strokes show over the button bevel.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter g(&pm);
  switch (glyph) {
    case kGlyphZoomIn: DrawLens(g, true); break;
    case kGlyphZoomOut: DrawLens(g, false); break;
    case kGlyphAntiAlias: DrawAntiAlias(g); break;
    case kGlyphSavePng: DrawDisk(g); break;
    case kGlyphSettings: DrawCog(g); break;
    case kGlyphSwap: DrawSwap(g); break;
    case kGlyphSaveCsv: DrawTable(g); break;
    case kGlyphFit: DrawFit(g); break;
    // An unknown number ends the painter and returns a null pixmap instead of the blank one.
    default: g.end(); return QPixmap();
  }
  return pm;
}

CGlyphButton::CGlyphButton(int glyph, QWidget* parent)
    : QPushButton(parent), glyph_(glyph), pixmap_(GlyphPixmap(glyph)) {
  // Tab focus only, so clicking the button does not move the keyboard focus onto it.
  setFocusPolicy(Qt::TabFocus);
}

void CGlyphButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton frame;
  initStyleOption(&frame);
  // The style draws only the bevel, with text and icon cleared, because the glyph and the text are
  // placed by hand below.
  frame.text.clear();
  frame.icon = QIcon();
  p.drawControl(QStyle::CE_PushButtonBevel, frame);

  const QRect r = rect();
  // While pressed, glyph and text shift one pixel right and down.
  const int pressed = isDown() ? 1 : 0;
  // Logical size of the glyph, 16 x 16 here; a null pixmap gives 0 x 0.
  const QSize ps = pixmap_.deviceIndependentSize().toSize();
  const int y = (r.height() - ps.height()) / 2 + pressed;
  if (text().isEmpty()) {
    p.drawPixmap((r.width() - ps.width()) / 2 + pressed, y, pixmap_);
    return;
  }
  // With a text: the glyph a third into the free space, the text right of it.
  const QFontMetrics fm(font());
  const int textWidth = fm.horizontalAdvance(text());
  // Example: a button 100 wide with a 16 wide glyph and 42 wide text leaves 42 free, so the glyph
  // starts at 14 and the text rectangle at 32; a button too narrow clamps free to 0, which puts
  // the glyph at the left edge.
  const int free = std::max(0, r.width() - ps.width() - textWidth);
  const int gx = free / 3;
  p.drawPixmap(gx + pressed, y, pixmap_);
  const QRect textRect(gx + ps.width() + 2 + pressed, pressed, r.width() - gx - ps.width() - 2, r.height());
  // The text colour follows the enabled state, because the bevel was drawn without any text.
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace tsaa
