// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up window (CSplashDlg): the program's picture and one status
// line, shown while the program loads; it closes itself 700 ms after
// CloseLater.

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QTimer>

namespace tsaa::ui {

class CSplashDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxStatus = 63;
  static constexpr int kCloseDelayMs = 700;
  static constexpr int kStatusCentreX = 240;
  static constexpr int kStatusTop = 165;

  explicit CSplashDlg(QWidget* parent = nullptr);

  // Copies the text (the first 63 characters) and repaints at once.
  void SetStatus(const QString& text);
  QString status() const { return status_; }
  // Starts the 700 ms timer; when it fires the window goes away.
  void CloseLater();
  bool closing() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  QString status_;
  QTimer timer_;
};

}  // namespace tsaa::ui
