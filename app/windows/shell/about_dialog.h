// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box (CAboutDlg): the program's icon, its name and version, OK.

#include <QDialog>

namespace tsaa::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitleLine = "TESSARO AUDIO ANALYZER 6.0.4";

  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tsaa::ui
