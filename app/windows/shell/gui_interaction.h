// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop program's answer to the core: message boxes with the captions
// and icons the core names, OK/Cancel and Yes/No questions, the file dialog
// with recent folders, a slot choice and the progress window.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "app/base/user_interaction.h"

class QMessageBox;
class QUrl;

namespace tsaa::ui {

class RecentFolders;

enum class SaveChoice { Save, Discard, Cancel };

class GuiInteraction : public UserInteraction {
 public:
  // `owner`: the window the message boxes and dialogs belong to.
  GuiInteraction(QWidget* owner, RecentFolders& recent);

  void setOwner(QWidget* owner) { owner_ = owner; }
  // The last-used folder every file dialog starts in and updates after OK.
  void setLastFolder(std::string* folder) { lastFolder_ = folder; }

  // The loaded language's text; English where its slot is empty.
  std::string words(const SaidText& t) const override;
  void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool askOkCancel(const std::string& text, const std::string& caption) override;
  bool askYesNo(const std::string& text, const std::string& caption) override;
  std::optional<std::string> chooseOpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                                            int* filterIndex = nullptr) override;
  std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& defaultName,
                                            const std::vector<FileFilter>& filters,
                                            int* filterIndex = nullptr) override;
  std::optional<int> chooseSlot(const std::string& title, const std::vector<bool>& occupied) override;
  // Two lists, "Left channel:" and "Right channel:", starting at channels 1 and 2.
  std::optional<std::pair<int, int>> chooseChannelPair(const std::string& title, int channels) override;
  // Two spin boxes, "Width:" and "Height:".
  std::optional<std::pair<int, int>> chooseImageSize(const std::string& title, int width, int height) override;
  std::unique_ptr<ProgressDisplay> openProgress(const std::string& title) override;
  // Save / Discard / Cancel, the buttons named in the interface language; Escape is Cancel.
  SaveChoice askSaveDiscardCancel(const std::string& text, const std::string& caption);

  // "Open report" for an HTML page, "Open folder" always, and "Close".
  void offerToOpen(const std::string& text, const std::string& path) override;

  // How a file or folder is opened (the desktop's handler through xdg-open).
  std::function<bool(const QUrl&)> openUrl;

  // Lets a window (or a test) look at every message box before it runs.
  std::function<void(QMessageBox&)> onMessageBox;

 private:
  QWidget* DialogParent() const;
  std::optional<std::string> ChooseFile(bool open, const std::string& title, const std::string& defaultName,
                                        const std::vector<FileFilter>& filters, int* filterIndex);
  int RunBox(QMessageBox& box);

  QPointer<QWidget> owner_;
  RecentFolders& recent_;
  std::string* lastFolder_ = nullptr;
};

// The message-box icon kind of the core's icon.
int MessageBoxIconOf(MessageIcon icon);

}  // namespace tsaa::ui
