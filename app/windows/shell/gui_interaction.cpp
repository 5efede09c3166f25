// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/shell/gui_interaction.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/base/job_texts.h"
#include "app/base/slot_text.h"
#include "app/windows/base/caption_width.h"
#include "app/windows/base/image_size_dialog.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/results/recent_folders_dialog.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/run/progress_window.h"

namespace tsaa::ui {

// Maps each of the five core icon kinds to a QMessageBox::Icon value, returned as int. The return
// after the switch is reached only by a value outside the enumerators, and such a value gets no
// icon.
int MessageBoxIconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

// openUrl starts out forwarding to QDesktopServices::openUrl. It is a public member, so a window
// or a test can replace or clear it, and offerToOpen checks it for emptiness before any call.
GuiInteraction::GuiInteraction(QWidget* owner, RecentFolders& recent)
    : openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }), owner_(owner), recent_(recent) {}

QWidget* GuiInteraction::DialogParent() const {
  // A dialog asked for from the results window belongs to that window:
  // parented to the main window it would raise the main window, and the
  // results window the user is working in would vanish behind it. Windows
  // that a run may close under an open box (progress, graphs) never parent one.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  // The active modal widget comes first, then an active results window, then the owner. Any other
  // active window, such as a progress or graph window, falls through to the owner.
  if (auto* results = qobject_cast<CResultsDlg*>(QApplication::activeWindow())) return results;
  // owner_ is a QPointer, so once the owner is destroyed this yields null and the box opens
  // without a parent.
  return owner_;
}

// Every box of this class runs through here, so the caption-width spacer and the onMessageBox hook
// apply to all of them. The result is exec's value, which is the standard button code for boxes
// built with standard buttons.
int GuiInteraction::RunBox(QMessageBox& box) {
  // A short text makes a box narrower than its caption: a spacer keeps the
  // caption whole.
  const int captionWidth = CaptionWidth(box);
  // The spacer goes into a new last row spanning every column. Example: a 300 px caption on a box
  // hinted at 220 px gets a 300 px spacer, so the box is at least that wide. A layout that is not
  // a QGridLayout is left alone.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid && box.sizeHint().width() < captionWidth)
    grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  // The hook runs after the spacer is added and just before exec, so it sees the box as it will be
  // shown.
  if (onMessageBox) onMessageBox(box);
  return box.exec();
}

// The slot's text in the loaded language comes through SlotText, falling back to the English text
// passed alongside it.
std::string GuiInteraction::words(const SaidText& t) const { return SlotText(t.slot, t.english).toStdString(); }

void GuiInteraction::message(const std::string& text, const std::string& caption, MessageIcon icon) {
  QMessageBox box(QMessageBox::Icon(MessageBoxIconOf(icon)), QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok, DialogParent());
  RunBox(box);
}

bool GuiInteraction::askOkCancel(const std::string& text, const std::string& caption) {
  // The prompts of the run ("Press OK ...") are notices with a choice.
  QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok | QMessageBox::Cancel, DialogParent());
  box.setDefaultButton(QMessageBox::Ok);
  return RunBox(box) == QMessageBox::Ok;
}

void GuiInteraction::offerToOpen(const std::string& text, const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  // Any suffix starting with "htm" in any case counts as a page, as "html", "HTM" and "htm" do;
  // "shtml" must match whole. "data.txt" gets no "Open report" button.
  const bool page = file.suffix().startsWith(QStringLiteral("htm"), Qt::CaseInsensitive) ||
                    file.suffix().compare(QStringLiteral("shtml"), Qt::CaseInsensitive) == 0;
  QMessageBox box(QMessageBox::Information, SlotText(kDoneCaptionSlot, kDoneCaption), QString::fromStdString(text),
                  QMessageBox::NoButton, DialogParent());
  // openFile stays null when the file is not a page, and the later checks rely on that.
  QPushButton* openFile = page ? box.addButton(SlotText(kOpenReportSlot, kOpenReport), QMessageBox::AcceptRole) : nullptr;
  QPushButton* openFolder = box.addButton(SlotText(kOpenFolderSlot, kOpenFolder), QMessageBox::ActionRole);
  QPushButton* close = box.addButton(SlotText(kCloseSlot, kClose), QMessageBox::RejectRole);
  // Without a report button, Enter lands on Close.
  box.setDefaultButton(openFile ? openFile : close);
  box.setEscapeButton(close);
  RunBox(box);
  // With openUrl cleared, the box is still shown but nothing is opened.
  if (!openUrl) return;
  // The report opens by its absolute path; "Open folder" opens the folder holding the file. A
  // relative path is resolved against the current directory.
  if (openFile && box.clickedButton() == openFile) openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
  if (box.clickedButton() == openFolder) openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

bool GuiInteraction::askYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, DialogParent());
  box.setDefaultButton(QMessageBox::Yes);
  return RunBox(box) == QMessageBox::Yes;
}

SaveChoice GuiInteraction::askSaveDiscardCancel(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, DialogParent());
  // The buttons take the program's own texts rather than Qt's.
  box.button(QMessageBox::Save)->setText(texts::kSave.text());
  box.button(QMessageBox::Discard)->setText(texts::kDiscard.text());
  box.button(QMessageBox::Cancel)->setText(texts::kCancel.text());
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (RunBox(box)) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    // Any other result, such as the box being closed, counts as Cancel.
    default: return SaveChoice::Cancel;
  }
}

std::optional<std::string> GuiInteraction::ChooseFile(bool open, const std::string& title,
                                                      const std::string& defaultName,
                                                      const std::vector<FileFilter>& filters, int* filterIndex) {
  QString extension;
  if (!filters.empty()) {
    // "*.wav" gives "wav"; a filter of every file gives none.
    const QString first = QString::fromStdString(filters.front().patterns).section(';', 0, 0).trimmed();
    if (first.startsWith(QStringLiteral("*.")) && first != QStringLiteral("*.*")) extension = first.mid(2);
  }
  CXDlg2 dialog(open, extension, QString::fromStdString(defaultName), filters, DialogParent(), recent_);
  dialog.setWindowTitle(QString::fromStdString(title));
  // With no last-folder string set, the dialog neither starts in a remembered folder nor records
  // one.
  if (lastFolder_) dialog.setInitialFolder(QString::fromStdString(*lastFolder_));
  if (filterIndex) dialog.setFilterIndex(*filterIndex);
  std::optional<std::string> path = dialog.Choose();
  // On cancel, the filter index and the last folder keep their old values.
  if (!path) return std::nullopt;
  if (filterIndex) *filterIndex = dialog.filterIndex();
  if (lastFolder_) *lastFolder_ = FolderOfChoice(*path);
  return path;
}

std::optional<std::string> GuiInteraction::chooseOpenFile(const std::string& title,
                                                          const std::vector<FileFilter>& filters, int* filterIndex) {
  return ChooseFile(true, title, {}, filters, filterIndex);
}

std::optional<std::string> GuiInteraction::chooseSaveFile(const std::string& title, const std::string& defaultName,
                                                          const std::vector<FileFilter>& filters, int* filterIndex) {
  return ChooseFile(false, title, defaultName, filters, filterIndex);
}

std::optional<int> GuiInteraction::chooseSlot(const std::string& title, const std::vector<bool>& occupied) {
  QStringList items;
  // There are always four entries, whatever the vector's length. A missing or false flag shows a
  // plain entry: with occupied {false, true} only entry 2 gets the "holds results" suffix.
  for (int i = 0; i < 4; ++i) {
    const bool used = size_t(i) < occupied.size() && occupied[size_t(i)];
    items << texts::kSlotNumber.text().arg(i + 1) + (used ? texts::kHoldsResults.text() : QString());
  }
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(DialogParent(), QString::fromStdString(title), texts::kSlotRow.text(), items, 0, false, &ok);
  if (!ok) return std::nullopt;
  return int(items.indexOf(chosen));
}

std::optional<std::pair<int, int>> GuiInteraction::chooseChannelPair(const std::string& title, int channels) {
  QDialog dialog(DialogParent());
  dialog.setWindowTitle(QString::fromStdString(title));
  auto* form = new QFormLayout(&dialog);
  form->addRow(new QLabel(texts::kFileChannels.text().arg(channels)));
  QComboBox* lists[2] = {new QComboBox, new QComboBox};
  for (int k = 0; k < 2; ++k) {
    for (int c = 1; c <= channels; ++c) lists[k]->addItem(texts::kChannelNumber.text().arg(c));
    // The left list starts at channel 1 and the right at channel 2; with one channel, both start
    // at channel 1. With zero channels the lists are empty, and an accepted dialog returns -1 for
    // both.
    lists[k]->setCurrentIndex(std::min(k, channels - 1));
  }
  form->addRow(texts::kLeftChannelRow.text(), lists[0]);
  form->addRow(texts::kRightChannelRow.text(), lists[1]);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The indices are zero-based channel numbers. They are read before the dialog on the stack
  // deletes the combo boxes it owns.
  return std::pair{lists[0]->currentIndex(), lists[1]->currentIndex()};
}

std::optional<std::pair<int, int>> GuiInteraction::chooseImageSize(const std::string& title, int width, int height) {
  // A cancelled size dialog yields nullopt; otherwise the width and height pair is returned.
  const auto size = AskImageSize(DialogParent(), QString::fromStdString(title), QSize(width, height));
  if (!size) return std::nullopt;
  return std::pair{size->width(), size->height()};
}

std::unique_ptr<ProgressDisplay> GuiInteraction::openProgress(const std::string& title) {
  // The progress window is parented to the owner itself, never through DialogParent. A run may
  // close it while a box is open, so it must not become a box's parent. An empty title leaves the
  // status unset.
  auto display = std::make_unique<ProgressWindowDisplay>(owner_);
  if (!title.empty()) display->setStatus(title);
  return display;
}

}  // namespace tsaa::ui
