// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/html_options_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/base/background_job.h"
#include "app/base/global_options.h"
#include "app/base/job_texts.h"
#include "app/base/language.h"
#include "app/base/slot_text.h"
#include "app/windows/base/thread_bound_interaction.h"
#include "app/windows/base/window_texts.h"
#include "app/base/user_interaction.h"
#include "app/windows/results/slot_choosers.h"
#include "app/words/report_words.h"

namespace tsaa::ui {

namespace {

template <class W>
W* Tagged(W* w, int id) {
  // Gives the control the same "c<id>" name and controlId property scheme the detail dialogs use,
  // and returns the same pointer so creation can be chained.
  w->setObjectName(QStringLiteral("c%1").arg(id));
  w->setProperty("controlId", id);
  return w;
}

}  // namespace

CHTMLOptionsDlg::CHTMLOptionsDlg(QWidget* parent, const ReportOptions& defaults, bool comparison) : QDialog(parent) {
  setObjectName(QStringLiteral("d%1").arg(kDialogId));
  setProperty("dialogId", kDialogId);
  setModal(true);
  setWindowTitle(SlotText(128, "HTML report options"));

  device_ = Tagged(new QLineEdit(QString::fromStdString(defaults.deviceName), this), kDeviceId);
  // In a comparison the field keeps its default text but cannot be edited.
  device_->setEnabled(!comparison);
  mode_ = Tagged(new QLineEdit(QString::fromStdString(defaults.samplingMode), this), kModeId);
  conditions_ = Tagged(new QLineEdit(QString::fromStdString(defaults.conditions), this), kConditionsId);
  comments_ = Tagged(new QPlainTextEdit(QString::fromStdString(defaults.comments), this), kCommentsId);
  // The height allows four text lines plus 12 pixels for the frame and margins.
  comments_->setFixedHeight(comments_->fontMetrics().lineSpacing() * 4 + 12);
  device_->setMinimumWidth(300);

  auto* titles = new QGroupBox(SlotText(135, "HTML Titles and Headings"), this);
  auto* titleForm = new QFormLayout(titles);
  titleForm->addRow(SlotText(129, "Soundcard/device name:"), device_);
  titleForm->addRow(SlotText(130, "Sampling mode:"), mode_);
  titleForm->addRow(SlotText(131, "Testing conditions:"), conditions_);
  titleForm->addRow(SlotText(132, "Comments:"), comments_);

  language_ = Tagged(new QComboBox(this), kLanguageId);
  for (const WindowText& t : texts::kReportLanguages) language_->addItem(t.text());
  // The list index is the ReportLanguage value converted to int.
  language_->setCurrentIndex(int(defaults.language));
  style_ = Tagged(new QComboBox(this), kStyleId);
  for (const WindowText& t : texts::kReportStyles) style_->addItem(t.text());
  // A style of 0 selects the first entry; any other value selects the second.
  style_->setCurrentIndex(defaults.style == 0 ? 0 : 1);
  auto* report = new QGroupBox(SlotText(136, "Report options"), this);
  auto* reportForm = new QFormLayout(report);
  reportForm->addRow(SlotText(133, "Report language:"), language_);
  reportForm->addRow(SlotText(134, "Report style:"), style_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(SlotText(137, "OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(SlotText(138, "Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titles);
  layout->addWidget(report);
  layout->addWidget(buttons);
}

ReportOptions CHTMLOptionsDlg::options() const {
  ReportOptions o;
  o.deviceName = device_->text().toStdString();
  o.samplingMode = mode_->text().toStdString();
  o.conditions = conditions_->text().toStdString();
  o.comments = comments_->toPlainText().toStdString();
  // Only index 1 maps to Russian; every other index maps to English.
  o.language = language_->currentIndex() == 1 ? ReportLanguage::Russian : ReportLanguage::English;
  // The style is reduced to 0 or 1, matching how the constructor selects it.
  o.style = style_->currentIndex() == 0 ? 0 : 1;
  return o;
}

namespace {
// The report speaks the interface's language when it has one of its own.
ReportLanguage InterfaceReportLanguage() {
  // Only a loaded language named exactly "Russian" gives a Russian report; every other interface
  // language gives English.
  return LoadedLanguageName() == "Russian" ? ReportLanguage::Russian : ReportLanguage::English;
}
}  // namespace

ReportOptions SlotReportDefaults(const std::string& slotName, const std::string& samplingMode) {
  ReportOptions o;
  o.language = InterfaceReportLanguage();
  o.deviceName = slotName;
  o.samplingMode = samplingMode;
  return o;
}

ReportOptions ComparisonReportDefaults(const std::string& firstSamplingMode) {
  ReportOptions o;
  o.language = InterfaceReportLanguage();
  // The text is taken in the interface's language at the time of the call, not in the report's
  // language.
  o.deviceName = SlotText(139, "Comparison of several devices").toStdString();
  o.samplingMode = firstSamplingMode;
  return o;
}

std::function<std::string(const SaidText&)> ReportWords(ReportLanguage language) {
  // English is checked first, so it never reads a language table, even when the interface is
  // English.
  if (language == ReportLanguage::English) return [](const SaidText& t) { return std::string(t.english); };
  if (language == InterfaceReportLanguage()) return [](const SaidText& t) { return SaidStd(t); };
  // The Russian file is read once here; shared_ptr lets every copy of the returned function share
  // that one table. A failed read leaves it empty.
  auto table = std::make_shared<std::optional<LanguageTable>>(ReadLanguage(FindLanguage("Russian")));
  return [table](const SaidText& t) {
    const std::string& text = *table ? (*table)->text(t.slot) : std::string();
    // An empty or missing slot falls back to the English text.
    return text.empty() ? std::string(t.english) : text;
  };
}

bool MakeHtmlReport(QWidget* parent, std::span<const ReportSlot> chosenSlots,
                    std::span<const std::vector<SaidLine>> problems, std::span<const std::string> samplingModes,
                    UserInteraction& ui) {
  // Copied because each slot's problems are appended below.
  std::vector<ReportSlot> chosen(chosenSlots.begin(), chosenSlots.end());
  if (chosen.empty()) return false;
  const bool comparison = chosen.size() > 1;
  // With no sampling modes given, the default mode is an empty string.
  const std::string firstMode = samplingModes.empty() ? std::string() : samplingModes.front();
  const ReportOptions defaults =
      comparison ? ComparisonReportDefaults(firstMode) : SlotReportDefaults(chosen.front().name, firstMode);
  CHTMLOptionsDlg dialog(parent, defaults, comparison);
  if (ExecModal(dialog) != QDialog::Accepted) return false;
  const ReportOptions report = dialog.options();
  const auto words = ReportWords(report.language);
  // Pairs stop at the shorter of the two lists; any extra problem lists are ignored.
  for (size_t s = 0; s < chosen.size() && s < problems.size(); ++s)
    for (const SaidLine& line : problems[s]) chosen[s].problems.push_back(Filled(words(line.text), line.arguments));

  const std::string defaultName = comparison ? report.deviceName : chosen.front().name;
  using namespace texts;
  const std::vector<FileFilter> filters = {{kHtmFilter.text().toStdString(), "*.htm"},
                                           {kHtmlFilter.text().toStdString(), "*.html"},
                                           {kShtmlFilter.text().toStdString(), "*.shtml"}};
  // No value means the user cancelled the save dialog.
  const std::optional<std::string> path = ui.chooseSaveFile(kSaveReportTitle.text().toStdString(), defaultName, filters);
  if (!path) return false;
  // The report is written by a worker while the windows stay live; Cancel in
  // its progress window leaves the older report (if any) as it was.
  const GlobalOptions options = Options();
  ThreadBoundInteraction bound(ui);
  ReportOutcome outcome;
  try {
    // The worker gets `bound`, not `ui`; cancelling from the progress window throws WorkCancelled,
    // which returns false without reporting an outcome.
    RunInBackground([&] {
      outcome = comparison ? WriteComparisonReport(*path, chosen, report, options, bound)
                           : WriteSlotReport(*path, chosen.front(), report, options, bound);
    });
  } catch (const WorkCancelled&) {
    return false;
  }
  // The outcome is reported whether it succeeded or not; the offer to open the page follows only
  // on success.
  TellReportOutcome(ui, outcome);
  if (outcome.ok())
    ui.offerToOpen(SlotText(kReportSavedSlot, kReportSaved).toStdString() + "\n" + *path, *path);
  return outcome.ok();
}

}  // namespace tsaa::ui
