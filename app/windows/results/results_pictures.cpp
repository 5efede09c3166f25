// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/results_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/windows/base/icons.h"

namespace tsaa::ui {

namespace {

// Every coordinate in Draw assumes this 32 by 32 canvas.
constexpr int kSize = 32;  // drawn large, shown at 16 or 24 pixels

QPixmap Draw(ResultsPicture picture) {
  QPixmap pm(kSize, kSize);
  // A new QPixmap's contents are undefined, so the transparent fill keeps the undrawn corners
  // see-through.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 40);
  switch (picture) {
    case ResultsPicture::Graph: {
      p.fillRect(QRect(3, 3, 26, 26), QColor(20, 28, 40));
      p.setPen(QPen(QColor(90, 100, 115), 1));
      // Grid lines at 9, 15, 21 and 27 in both directions, all inside the dark square that spans 3
      // to 29.
      for (int x = 9; x < 29; x += 6) p.drawLine(x, 4, x, 28);
      for (int y = 9; y < 29; y += 6) p.drawLine(4, y, 28, y);
      QPainterPath curve(QPointF(4, 12));
      curve.cubicTo(QPointF(12, 10), QPointF(18, 12), QPointF(28, 22));
      p.setPen(QPen(QColor(80, 230, 90), 2.5));
      p.drawPath(curve);
      break;
    }
    // Load returns early with a scaled copy of the program's own picture, so the painted pixmap
    // `pm` is dropped for this case.
    case ResultsPicture::Load: return ProgramPixmap(Picture::LoadResults).scaled(kSize, kSize, Qt::KeepAspectRatio,
                                                                                   Qt::SmoothTransformation);
    case ResultsPicture::Save: {
      p.setPen(QPen(ink, 1.5));
      p.setBrush(QColor(60, 100, 170));
      p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
      p.setBrush(QColor(235, 235, 235));
      p.drawRect(QRectF(9, 4, 14, 9));
      p.setBrush(QColor(250, 250, 250));
      p.drawRect(QRectF(8, 17, 16, 11));
      p.fillRect(QRectF(18, 6, 3, 5), ink);
      break;
    }
    case ResultsPicture::Report: {
      p.setPen(QPen(ink, 1.5));
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(21, 3), QPointF(27, 9), QPointF(27, 29), QPointF(6, 29)}));
      p.setPen(QPen(QColor(40, 90, 180), 2));
      // Text lines at y = 12, 16, 20 and 24; the last one stops at x = 17 rather than 23.
      for (int y = 12; y <= 24; y += 4) p.drawLine(10, y, y == 24 ? 17 : 23, y);
      p.setPen(QPen(QColor(200, 60, 40), 2));
      p.drawLine(10, 7, 17, 7);
      break;
    }
    case ResultsPicture::Subtract: {
      p.setPen(QPen(QColor(40, 120, 210), 2.5));
      QPainterPath a(QPointF(3, 16));
      a.cubicTo(QPointF(10, 6), QPointF(16, 6), QPointF(29, 12));
      p.drawPath(a);
      p.setPen(QPen(QColor(220, 120, 30), 2.5));
      QPainterPath b(QPointF(3, 20));
      b.cubicTo(QPointF(10, 12), QPointF(18, 14), QPointF(29, 17));
      p.drawPath(b);
      p.fillRect(QRectF(9, 24, 14, 4), QColor(200, 30, 30));
      break;
    }
  }
  return pm;
}

}  // namespace

// Each call paints the picture again; the icon holds the 32-pixel pixmap and Qt scales it down to
// whatever size the button asks for.
QIcon ResultsIcon(ResultsPicture picture) { return QIcon(Draw(picture)); }

}  // namespace tsaa::ui
