// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress window of every long operation (CTransformDialog): a status
// line, a bar from 0 to 100 with the percentage beside it, and Cancel. It has
// no caption; it stays over its owner while the owner is disabled. The Cancel
// button only tells the owner (through the handler); the owner decides what
// cancelling means.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "app/base/user_interaction.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tsaa::ui {

class CTransformDialog : public QDialog {
  Q_OBJECT

 public:
  // Control identifiers of the window's resource.
  static constexpr int kBarId = 1053;
  static constexpr int kStatusId = 1056;
  static constexpr int kPercentId = 1058;
  static constexpr int kCancelId = 1072;

  explicit CTransformDialog(QWidget* owner);

  void SetStatus(const QString& text);
  // "%d %%" beside the bar; the bar at `percent`.
  void SetPercent(int percent);
  void EnableCancel(bool enable);
  void SetCancelHandler(std::function<void()> handler) { onCancel_ = std::move(handler); }

  QString statusText() const;
  QString percentText() const;
  int barValue() const;
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Escape does not close it
  void closeEvent(QCloseEvent* event) override;   // nor does the window manager
  void changeEvent(QEvent* event) override;       // a language change relabels Cancel

 private:
  QLabel* status_;
  QProgressBar* bar_;
  QLabel* percent_;
  QPushButton* cancel_;
  std::function<void()> onCancel_;
};

// The core's view of the window. Destroying it closes the window.
class ProgressWindowDisplay : public ProgressDisplay {
 public:
  explicit ProgressWindowDisplay(QWidget* owner);
  ~ProgressWindowDisplay() override;

  void setStatus(const std::string& text) override;
  void setPercent(int percent) override;
  void enableCancel(bool enable) override;
  void close() override;
  void setCancelHandler(std::function<void()> handler) override;
  std::string words(const SaidText& t) const override;

  CTransformDialog* window() const { return window_.data(); }

 private:
  QPointer<CTransformDialog> window_;
};

// The progress window open now, if any (the most recent one).
CTransformDialog* OpenProgressWindow();

}  // namespace tsaa::ui
