// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/recent_folders_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>

#include "app/windows/base/window_texts.h"

#include <algorithm>

namespace tsaa::ui {

// The text is cut after the last "/" and trailing slashes are then trimmed. Example:
// "/data/run/b.wav" gives "/data/run/", then "/data/run"; "/b.wav" gives "/", which stays. A path
// without any "/" gives an empty string, which RememberFolder never puts on top.
std::string FolderOfChoice(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  std::string folder = path.substr(0, slash + 1);
  // The root keeps its "/"; every other folder loses its trailing ones.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Example with a full list A .. H: remembering C gives C, A, B, D .. H, and remembering a new X
// gives X, A .. G, so H drops off. An empty folder only compacts the list, removing its empty
// entries.
void RememberFolder(RecentFolderList& folders, const std::string& folder) {
  std::vector<std::string> rest;
  for (const std::string& f : folders)
    if (!f.empty() && f != folder) rest.push_back(f);
  RecentFolderList updated;
  size_t n = 0;
  if (!folder.empty()) updated[n++] = folder;
  for (const std::string& f : rest) {
    // Stops once the fixed-size array is full, so the oldest entries are the ones lost.
    if (n == updated.size()) break;
    updated[n++] = f;
  }
  folders = updated;
}

// Index i maps to key "Dir(i+1)"; a missing key reads as an empty string, which leaves that entry
// empty.
void RecentFolders::Load() {
  if (path_.empty()) return;
  QSettings store(QString::fromStdString(path_), QSettings::IniFormat);
  for (int i = 0; i < kRecentFolderCount; ++i)
    folders_[size_t(i)] = store.value(QStringLiteral("MRU folders/Dir%1").arg(i + 1)).toString().toStdString();
}

void RecentFolders::Save() const {
  if (path_.empty()) return;
  QSettings store(QString::fromStdString(path_), QSettings::IniFormat);
  for (int i = 0; i < kRecentFolderCount; ++i) {
    const QString key = QStringLiteral("MRU folders/Dir%1").arg(i + 1);
    const std::string& f = folders_[size_t(i)];
    if (f.empty()) store.remove(key);  // empty entries are not written
    else store.setValue(key, QString::fromStdString(f));
  }
  // Writes the changes to the file now, before the store goes out of scope.
  store.sync();
}

// The list is written to the settings on every call, so the file never lags behind the dialog.
void RecentFolders::Remember(const std::string& folder) {
  RememberFolder(folders_, folder);
  Save();
}

QStringList FilterStrings(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& f : filters) {
    QString label = QString::fromStdString(f.label);
    QString patterns = QString::fromStdString(f.patterns);
    // Semicolon-separated patterns become space-separated. Example: label "WAV files" with
    // "*.wav;*.wave" gives "WAV files (*.wav *.wave)". A label "WAV (*.x)" with patterns "*.wav"
    // has its parenthesis replaced, giving "WAV (*.wav)".
    patterns.replace(';', ' ');
    // Qt reads the patterns from the parentheses; add them when the label has none.
    if (!label.contains('(')) label += QStringLiteral(" (") + patterns + ')';
    else if (!label.contains(patterns)) label = label.left(label.indexOf('(')).trimmed() + " (" + patterns + ')';
    out << label;
  }
  return out;
}

CXDlg2::CXDlg2(bool open, const QString& defaultExtension, const QString& defaultName,
               const std::vector<FileFilter>& filters, QWidget* parent, RecentFolders& recent)
    : QFileDialog(parent), recent_(recent), filters_(filters) {
  setObjectName(QStringLiteral("CXDlg2"));
  // The added row depends on layout() being a QGridLayout. When the cast below fails, the label
  // and list are still created but are not placed in the dialog.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  setOption(QFileDialog::ReadOnly, false);
  // A save dialog asks before overwriting (the toolkit's default; stated for clarity).
  setOption(QFileDialog::DontConfirmOverwrite, false);
  if (!defaultExtension.isEmpty()) setDefaultSuffix(defaultExtension);
  const QStringList names = FilterStrings(filters);
  if (!names.isEmpty()) setNameFilters(names);
  if (!defaultName.isEmpty()) selectFile(defaultName);

  label_ = new QLabel(texts::kRecentFolders.text(), this);
  label_->setObjectName(QStringLiteral("recentLabel"));
  label_->setProperty("controlId", kLabelId);
  list_ = new QComboBox(this);
  list_->setObjectName(QStringLiteral("recentList"));
  list_->setProperty("controlId", kListId);
  // The new row goes under the file-type row, the list as wide as the type box.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const int row = grid->rowCount();
    grid->addWidget(label_, row, 0);
    // The list starts in column 1 and spans columnCount - 2 columns, but never fewer than one.
    grid->addWidget(list_, row, 1, 1, std::max(1, grid->columnCount() - 2));
  }
  for (const std::string& f : recent_.folders())
    if (!f.empty()) list_->addItem(QString::fromStdString(f));
  // The most recent folder is preselected and opened. setDirectory is called directly because
  // activated is emitted only when the user chooses an item, not by setCurrentIndex.
  if (list_->count() > 0) {
    list_->setCurrentIndex(0);
    setDirectory(list_->itemText(0));
  }
  connect(list_, &QComboBox::activated, this, &CXDlg2::ChooseRecent);
}

void CXDlg2::setInitialFolder(const QString& folder) {
  // The most recent folder, when there is one, wins over the caller's.
  if (list_->count() > 0) return;
  if (!folder.isEmpty()) setDirectory(folder);
}

// Index 1 selects the first filter; an index of 0 or one past the end is ignored.
void CXDlg2::setFilterIndex(int index) {
  const QStringList names = nameFilters();
  if (index >= 1 && index <= names.size()) selectNameFilter(names[index - 1]);
}

// indexOf returns -1 when the selected filter is not in the list, so the result is then 0.
int CXDlg2::filterIndex() const { return int(nameFilters().indexOf(selectedNameFilter())) + 1; }

void CXDlg2::ChooseRecent(int index) {
  if (index < 0 || index >= list_->count()) return;
  setDirectory(list_->itemText(index));
}

// A cancelled dialog or an empty selection leaves the list unchanged. Only the first selected file
// is used, and its folder is saved immediately through Remember.
std::optional<std::string> CXDlg2::Choose() {
  if (exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  const std::string path = files.front().toStdString();
  recent_.Remember(FolderOfChoice(path));
  return path;
}

}  // namespace tsaa::ui
