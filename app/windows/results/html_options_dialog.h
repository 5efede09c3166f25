// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of an HTML report (titles, sampling mode, testing conditions,
// comments, language and style) and the report command that asks for them,
// asks for the file and lets the core write the page with its progress.

#include <QDialog>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/report/html_report.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tsaa::ui {

class CHTMLOptionsDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 1357;
  static constexpr int kDeviceId = 1072;
  static constexpr int kModeId = 1080;
  static constexpr int kConditionsId = 1074;
  static constexpr int kCommentsId = 1077;
  static constexpr int kLanguageId = 1097;
  static constexpr int kStyleId = 1099;

  // `comparison`: the device name is the fixed comparison text and cannot be edited.
  CHTMLOptionsDlg(QWidget* parent, const ReportOptions& defaults, bool comparison);
  ReportOptions options() const;

  QLineEdit* deviceEdit() const { return device_; }
  QLineEdit* modeEdit() const { return mode_; }
  QLineEdit* conditionsEdit() const { return conditions_; }
  QPlainTextEdit* commentsEdit() const { return comments_; }
  QComboBox* languageList() const { return language_; }
  QComboBox* styleList() const { return style_; }

 private:
  QLineEdit* device_;
  QLineEdit* mode_;
  QLineEdit* conditions_;
  QPlainTextEdit* comments_;
  QComboBox* language_;
  QComboBox* style_;
};

// Defaults of the single-slot report: the slot's name and sampling mode.
ReportOptions SlotReportDefaults(const std::string& slotName, const std::string& samplingMode);
// Defaults of the comparison report: the comparison text (language slot 139)
// as the device name and the first slot's sampling mode.
ReportOptions ComparisonReportDefaults(const std::string& firstSamplingMode);

// `t` in the report's language: the loaded texts when the windows speak it,
// else its language file's (the English when a slot is empty or missing).
std::function<std::string(const SaidText&)> ReportWords(ReportLanguage language);

// The whole command for one slot (one entry) or a comparison (several): the
// options dialog, the save dialog (default name the slot name, or the device
// name field of a comparison), then the page, with each slot's `problems`
// (a heading first) worded in the report's language. False when cancelled or failed.
bool MakeHtmlReport(QWidget* parent, std::span<const ReportSlot> chosen,
                    std::span<const std::vector<SaidLine>> problems, std::span<const std::string> samplingModes,
                    UserInteraction& ui);

}  // namespace tsaa::ui
