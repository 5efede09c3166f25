// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/shell/splash_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "app/windows/base/icons.h"

namespace tsaa::ui {

CSplashDlg::CSplashDlg(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(ProgramPixmap(Picture::Splash)) {
  setObjectName(QStringLiteral("CSplashDlg"));
  setModal(false);
  // Closing deletes the window; owners keep it in a QPointer, which becomes null once the window
  // is gone.
  setAttribute(Qt::WA_DeleteOnClose);
  // With no picture loaded the window falls back to 510×182, and the window colour is painted
  // instead of the picture.
  setFixedSize(picture_.isNull() ? QSize(510, 182) : picture_.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - rect().center());
  }
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { close(); });
}

void CSplashDlg::SetStatus(const QString& text) {
  // Longer texts are cut: the line has room for 63 characters.
  status_ = text.left(kMaxStatus);
  // repaint() paints at once rather than on the next event-loop pass, because the start-up work
  // keeps the loop busy.
  repaint();
}

// Calling this again restarts the single-shot timer, so the window closes kCloseDelayMs after the
// last call.
void CSplashDlg::CloseLater() { timer_.start(kCloseDelayMs); }

void CSplashDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!picture_.isNull()) p.drawPixmap(0, 0, picture_);
  else p.fillRect(rect(), palette().window());
  p.setPen(QColor(0x20, 0x30, 0x28));
  p.setFont(font());
  const QFontMetrics m(font());
  const int width = m.horizontalAdvance(status_);
  // The text is centred on kStatusCentreX: a text 100 pixels wide starts 50 pixels to its left.
  // Adding the ascent puts the top of the text at kStatusTop.
  p.drawText(kStatusCentreX - width / 2, kStatusTop + m.ascent(), status_);
}

}  // namespace tsaa::ui
