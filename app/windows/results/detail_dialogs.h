// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The detail dialogs: a result's figures in read-only boxes, one line per
// figure, left and right channel side by side. Modeless; each deletes itself
// when it is closed.

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

#include "app/windows/base/text_bindings.h"

class QLineEdit;

namespace tsaa {
class TestData;
}

namespace tsaa::ui {

// What one line shows: the label, the left box (and the right one, except in
// the frequency-response dialog), and the unit. Texts are language slots.
struct DetailLine {
  WindowText label;
  int leftId = 0;
  QString left;
  int rightId = 0;  // 0: no right box
  QString right;
  WindowText unit;
};

struct DetailContent {
  int dialogId = 0;
  WindowText caption;
  bool twoChannels = false;
  WindowText leftHeading;  // with two channels only
  WindowText rightHeading;
  std::vector<DetailLine> lines;
};

// The content of the result's detail dialog; empty for the calibration result.
std::optional<DetailContent> DetailContentFor(const TestData& result);

// The common frame of the seven dialogs.
class CStatDlg : public QDialog {
  Q_OBJECT

 public:
  const DetailContent& content() const { return content_; }
  // The box of this control identifier, or null.
  QLineEdit* box(int id) const;
  QString boxText(int id) const;

 protected:
  CStatDlg(QWidget* parent, DetailContent content);
  // A language change relabels the open dialog.
  void changeEvent(QEvent* event) override;

 private:
  DetailContent content_;
  TextBindings texts_;
};

class CStatFRDlg : public CStatDlg {
  Q_OBJECT
 public:
  CStatFRDlg(QWidget* parent, DetailContent content) : CStatDlg(parent, std::move(content)) {}
};
class CStatNoiseDlg : public CStatDlg {
  Q_OBJECT
 public:
  CStatNoiseDlg(QWidget* parent, DetailContent content) : CStatDlg(parent, std::move(content)) {}
};
class CStatDRDlg : public CStatDlg {
  Q_OBJECT
 public:
  CStatDRDlg(QWidget* parent, DetailContent content) : CStatDlg(parent, std::move(content)) {}
};
class CStatTHDDlg : public CStatDlg {
  Q_OBJECT
 public:
  CStatTHDDlg(QWidget* parent, DetailContent content) : CStatDlg(parent, std::move(content)) {}
};
class CStatIMDDlg : public CStatDlg {
  Q_OBJECT
 public:
  CStatIMDDlg(QWidget* parent, DetailContent content) : CStatDlg(parent, std::move(content)) {}
};
class CStatCTDlg : public CStatDlg {
  Q_OBJECT
 public:
  CStatCTDlg(QWidget* parent, DetailContent content) : CStatDlg(parent, std::move(content)) {}
};
class CStatImdSweptDlg : public CStatDlg {
  Q_OBJECT
 public:
  CStatImdSweptDlg(QWidget* parent, DetailContent content) : CStatDlg(parent, std::move(content)) {}
};

// Creates the result's detail dialog (the class of its kind), filled, and
// shows it; null for the calibration result.
CStatDlg* ShowDetails(QWidget* parent, const TestData& result);

}  // namespace tsaa::ui
