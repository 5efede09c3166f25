// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two diagnostic commands of the sound card: the modes test (asks whether
// to try 192 kHz, then shows the verdict of every rate and format in a table
// with its legend) and the ping of the current setting in a message box.

#include <QDialog>

#include <array>

#include "app/audio/modes_test.h"

class QCheckBox;
class QLineEdit;

namespace tsaa {

class AudioDeviceManager;
class UserInteraction;

class CTestHiResDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CTestHiResDlg(QWidget* parent = nullptr);
  bool test192k() const;
  QCheckBox* hiResBox() const { return hiRes_; }

 private:
  QCheckBox* hiRes_;
};

class CAvailModesDlg : public QDialog {
  Q_OBJECT

 public:
  CAvailModesDlg(const ModesTable& table, QWidget* parent = nullptr);
  // The text of one cell: rate index 0 .. 3 (columns), format index 0 .. 4 (rows).
  QString cellText(int rateIndex, int formatIndex) const;
  QString legendText() const { return legend_; }

 private:
  std::array<QLineEdit*, 20> cells_{};
  QString legend_;
};

// "Modes...": the question, the test with the manager's selected entries
// (which the caller has set), then the table, modal over `parent`. False when
// the question was cancelled.
bool RunModesDialog(QWidget* parent, AudioDeviceManager& manager, UserInteraction& ui);

// "Ping": playback, recording and both at once with the manager's current
// setting (which the caller has applied), shown with the caption
// "Sound card ping results".
PingResult ShowPing(AudioDeviceManager& manager, UserInteraction& ui);

}  // namespace tsaa
