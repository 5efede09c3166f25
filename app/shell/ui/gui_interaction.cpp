/*
 * Shows the run's dialogs with Qt: message boxes, OK/Cancel and Yes/No prompts, file choice
 * through CXDlg2, a choice among four slots, and a progress window, each parented to owner_. Every
 * message box goes through RunBox, which lets the onMessageBox hook see the finished box before it
 * runs modally. File choice carries the caller's filter index in and out through a pointer. When
 * lastFolder_ is set, file choice also starts in the remembered folder and afterwards stores the
 * folder of the new choice.
 */
#include "app/shell/ui/gui_interaction.h"

#include <QInputDialog>
#include <QMessageBox>

#include "app/results/ui/recent_folders_dialog.h"
#include "app/run/ui/progress_window.h"

namespace tsaa::ui {

// A value outside the listed enumerators falls through to no icon.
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

GuiInteraction::GuiInteraction(QWidget* owner, RecentFolders& recent) : owner_(owner), recent_(recent) {}

int GuiInteraction::RunBox(QMessageBox& box) {
  // The hook runs before exec because exec blocks until the box is closed.
  if (onMessageBox) onMessageBox(box);
  return box.exec();
}

void GuiInteraction::message(const std::string& text, const std::string& caption, MessageIcon icon) {
  QMessageBox box(QMessageBox::Icon(MessageBoxIconOf(icon)), QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok, owner_);
  RunBox(box);
}

bool GuiInteraction::askOkCancel(const std::string& text, const std::string& caption) {
  // The prompts of the run ("Press OK ...") are notices with a choice.
  QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok | QMessageBox::Cancel, owner_);
  box.setDefaultButton(QMessageBox::Ok);
  // Any answer other than Ok, including closing the box, counts as false.
  return RunBox(box) == QMessageBox::Ok;
}

bool GuiInteraction::askYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  box.setDefaultButton(QMessageBox::Yes);
  return RunBox(box) == QMessageBox::Yes;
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
  CXDlg2 dialog(open, extension, QString::fromStdString(defaultName), filters, owner_, recent_);
  dialog.setWindowTitle(QString::fromStdString(title));
  if (lastFolder_) dialog.setInitialFolder(QString::fromStdString(*lastFolder_));
  if (filterIndex) dialog.setFilterIndex(*filterIndex);
  std::optional<std::string> path = dialog.Choose();
  if (!path) return std::nullopt;
  // The filter index and the remembered folder change only when a file was chosen. A cancelled
  // dialog leaves both as they were.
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
  // There are always four entries. Slots beyond the size of `occupied` are shown as empty.
  for (int i = 0; i < 4; ++i) {
    const bool used = size_t(i) < occupied.size() && occupied[size_t(i)];
    items << QStringLiteral("Slot %1%2").arg(i + 1).arg(used ? QStringLiteral(" (holds results)") : QString());
  }
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(owner_, QString::fromStdString(title), QStringLiteral("Slot:"), items, 0, false, &ok);
  if (!ok) return std::nullopt;
  // The chosen text maps back to its index. The labels are distinct because each starts with its
  // own slot number.
  return int(items.indexOf(chosen));
}

std::unique_ptr<ProgressDisplay> GuiInteraction::openProgress(const std::string& title) {
  auto display = std::make_unique<ProgressWindowDisplay>(owner_);
  // An empty title leaves the window's status unset.
  if (!title.empty()) display->setStatus(title);
  return display;
}

}  // namespace tsaa::ui
