// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file dialog of every file the user opens or saves (CXDlg2): the
// toolkit's own (non-native) file dialog with an extra list of the eight most
// recently used folders, kept in the settings section "MRU folders" as
// "Dir1" (most recent) to "Dir8".

#include <QFileDialog>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"

class QComboBox;
class QLabel;

namespace tsaa::ui {

using RecentFolderList = std::array<std::string, kRecentFolderCount>;

// The folder a chosen path lies in, as the list keeps it: the text before
// the last "/", without trailing "/" unless it is the root itself.
std::string FolderOfChoice(const std::string& path);
// Puts `folder` at the top of the list, without duplicates; empty entries
// are dropped and at most eight are kept.
void RememberFolder(RecentFolderList& folders, const std::string& folder);

// The list and the settings file that keeps it.
class RecentFolders {
 public:
  explicit RecentFolders(std::string settingsPath = {}) : path_(std::move(settingsPath)) {}
  void setPath(std::string settingsPath) { path_ = std::move(settingsPath); }
  RecentFolderList& folders() { return folders_; }
  const RecentFolderList& folders() const { return folders_; }
  // Reads and writes only the section "MRU folders"; a store without a path does neither.
  void Load();
  void Save() const;
  // RememberFolder, then Save.
  void Remember(const std::string& folder);

 private:
  std::string path_;
  RecentFolderList folders_;
};

class CXDlg2 : public QFileDialog {
  Q_OBJECT

 public:
  // Control identifiers of the added row.
  static constexpr int kLabelId = 1001;
  static constexpr int kListId = 1004;

  // `open`: an open dialog, else a save dialog that asks before overwriting.
  CXDlg2(bool open, const QString& defaultExtension, const QString& defaultName, const std::vector<FileFilter>& filters,
         QWidget* parent, RecentFolders& recent);

  // The caller's folder; "Dir1", when set, replaces it.
  void setInitialFolder(const QString& folder);
  // 1-based, as the results window keeps it.
  void setFilterIndex(int index);
  int filterIndex() const;

  // Shows the dialog; on OK the folder of the chosen file goes to the top of
  // the list (and the settings) and the chosen path is returned.
  std::optional<std::string> Choose();

  QComboBox* recentList() const { return list_; }

 private:
  void ChooseRecent(int index);

  RecentFolders& recent_;
  QLabel* label_;
  QComboBox* list_;
  std::vector<FileFilter> filters_;
};

// The Qt filter strings of `filters` ("WAV files (*.wav)").
QStringList FilterStrings(const std::vector<FileFilter>& filters);

}  // namespace tsaa::ui
