// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two "Adjusting levels" windows of the level calibration: the level
// dialog with two meters, five lamps and the verdict ("Start test" / "Cancel"),
// and the small window that waits with "Done" while a playback-only run
// repeats the calibration signal. Both are modeless and delete themselves
// when closed; the closing button reaches the owner through a callback.

#include <QDialog>

#include <functional>
#include <string>

#include "app/windows/audio/level_meter.h"
#include "app/windows/base/text_bindings.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tsaa {

struct CalibrationReading;

class CStatCalDlg : public QDialog {
  Q_OBJECT

 public:
  // `onClose` is called once with 1 ("Start test") or 2 ("Cancel", or the
  // window closed), unless the owner detaches it first.
  explicit CStatCalDlg(QWidget* parent, std::function<void(int button)> onClose = {});
  ~CStatCalDlg() override;

  // The figures of one analysed block: fields, texts, meters; repainted at once.
  void ShowReading(const CalibrationReading& reading);
  // Closing from the program (the adjustment ended): no callback.
  void Detach() { onClose_ = nullptr; }

  float leftLevel = -500.0f;
  float rightLevel = -500.0f;
  std::string leftText;
  std::string rightText;
  std::string summaryText;  // until the first reading: the hint, in the interface language
  int leakLeft = 0;
  int leakRight = 0;
  int distortionLeft = 0;
  int distortionRight = 0;
  int levelsOk = 0;

  const CLevelMeter& leftMeter() const { return leftMeter_; }
  const CLevelMeter& rightMeter() const { return rightMeter_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLineEdit* leftEdit() const { return leftEdit_; }
  QLineEdit* rightEdit() const { return rightEdit_; }
  QPlainTextEdit* summaryEdit() const { return summaryEdit_; }

  // Lamp colours (0x00BBGGRR).
  static unsigned FlagLampColour(int flag) { return flag ? 0x0000FFu : 0x000060u; }
  static unsigned SummaryLampColour(int ok) { return ok ? 0x00FF00u : 0x0000FFu; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void done(int result) override;
  // A language change relabels the open dialog.
  void changeEvent(QEvent* event) override;

 private:
  void Finish(int button);

  CLevelMeter leftMeter_{60, -30.0f};
  CLevelMeter rightMeter_{60, -30.0f};
  std::function<void(int)> onClose_;
  QLineEdit* leftEdit_;
  QLineEdit* rightEdit_;
  QPlainTextEdit* summaryEdit_;
  QPushButton* start_;
  QPushButton* cancel_;
  bool finished_ = false;
  bool readingShown_ = false;
  ui::TextBindings texts_;
};

class CStatCalExt : public QDialog {
  Q_OBJECT

 public:
  // `onDone` is called once when the user presses "Done" or closes the window.
  explicit CStatCalExt(QWidget* parent, std::function<void()> onDone = {});
  ~CStatCalExt() override;
  void Detach() { onDone_ = nullptr; }
  QPushButton* doneButton() const { return done_; }

 protected:
  void done(int result) override;
  // A language change relabels the open dialog.
  void changeEvent(QEvent* event) override;

 private:
  void Finish();

  std::function<void()> onDone_;
  QPushButton* done_;
  bool finished_ = false;
  ui::TextBindings texts_;
};

}  // namespace tsaa
