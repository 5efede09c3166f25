// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The results window (CResultsDlg): four slots of results side by side, one
// summary per test and slot, and the commands on them: graphs and comparisons,
// detail dialogs, loading and saving result files, microphone files,
// subtraction of two frequency responses and HTML reports. It owns copies of
// everything it shows and deletes them, and itself, when it is closed.

#include <QDialog>
#include <QPointer>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/results/result_set.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tsaa {
class UserInteraction;
}

namespace tsaa::ui {

class CResultsDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 149;
  static constexpr int kSlots = 4;
  static constexpr int kRows = kResultSetSize;
  static constexpr int kNameLength = 126;
  // Commands.
  static constexpr int kIdLoad = 1011;
  static constexpr int kIdSave = 1013;
  static constexpr int kIdReport = 1016;
  static constexpr int kIdSubtract = 1019;
  static constexpr int kShowGraph = 32771;
  static constexpr int kShowDetails = 32772;
  static constexpr int kShowGraphAndDetails = 32773;
  // Control identifiers: cells [row][slot], graph buttons per row, and per slot
  // the name edit, the sampling-mode line and the "Select" box.
  static constexpr int kCellIds[kRows][kSlots] = {
      {1059, 1123, 1135, 1146}, {1107, 1126, 1137, 1147}, {1112, 1128, 1139, 1148},
      {1117, 1130, 1141, 1149}, {1119, 1132, 1143, 1150}, {1121, 1134, 1145, 1151},
      {1122, 1136, 1152, 1153}, {1124, 1138, 1154, 1156}, {1125, 1140, 1155, 1157}};
  static constexpr int kGraphIds[kRows] = {1075, 1078, 1079, 1082, 1083, 1085, 1086, 1092, 1094};
  static constexpr int kNameIds[kSlots] = {1063, 1065, 1068, 1071};
  static constexpr int kModeIds[kSlots] = {1095, 1096, 1098, 1101};
  static constexpr int kSelectIds[kSlots] = {1087, 1089, 1091, 1093};

  // `ui` answers the messages and file dialogs; `fileFilter` (1-based, shared
  // with the main window) is the filter index the open dialog starts with and
  // remembers; without one the window keeps its own.
  CResultsDlg(QWidget* parent, UserInteraction& ui, int* fileFilter = nullptr);
  ~CResultsDlg() override;

  // Copies `results` into a slot: the destination dialog when `ask` is set
  // or no slot is empty, the paste choice when the slot holds results. The
  // caller keeps what it passes. False when nothing was stored.
  bool StoreResults(const ResultSet& results, PolarityFlags flags, const std::string& name, bool ask);
  // Every cell and sampling-mode line from the stored results.
  void RefreshSlots();

  // Commands.
  void LoadResults();
  void SaveResults();
  void MakeReport();
  void SubtractResponses();
  // Ctrl+Z: the slots as they were before the last subtraction or microphone
  // correction (one level).
  void Undo();
  bool canUndo() const { return undo_.has_value(); }
  // Some slot holds results that no save has written since they were stored
  // or changed (results loaded from a file count as saved).
  bool hasUnsavedResults() const;
  // The save dialogs for every such slot in turn; false when one was
  // cancelled or failed.
  bool SaveUnsaved();
  // The graph button of a row: one graph, or a comparison of several slots.
  void ShowRowGraph(int row);
  // The right click at a screen position: the hint message, or the menu.
  void OnContextMenu(const QPoint& globalPos);
  // A command of the context menu on the remembered cell.
  void ContextCommand(int command);

  // The cell under a screen position, as (row, slot).
  std::optional<std::pair<int, int>> HitTest(const QPoint& globalPos) const;

  // Set by the main window after a measurement: closing then asks first.
  void setAskBeforeClose(int ask) { askBeforeClose_ = ask; }
  int askBeforeClose() const { return askBeforeClose_; }

  const ResultSet& slot(int s) const { return slots_[size_t(s)]; }
  PolarityFlags polarity(int s) const { return polarity_[size_t(s)]; }
  QString slotName(int s) const { return names_[size_t(s)]; }
  QString samplingMode(int s) const;
  bool slotFilled(int s) const { return !slots_[size_t(s)].empty(); }
  std::pair<int, int> lastHit() const { return {hitRow_, hitSlot_}; }

  QLabel* cell(int row, int s) const { return cells_[size_t(row)][size_t(s)]; }
  QLineEdit* nameEdit(int s) const { return nameEdits_[size_t(s)]; }
  QLabel* modeLabel(int s) const { return modes_[size_t(s)]; }
  QCheckBox* selectBox(int s) const { return selects_[size_t(s)]; }
  QToolButton* graphButton(int row) const { return graphButtons_[size_t(row)]; }
  QToolButton* commandButton(int id) const;
  QToolButton* undoButton() const { return undoButton_; }
  QLabel* hint() const { return hint_; }
  QLabel* rowLabel(int row) const { return rowLabels_[size_t(row)]; }
  int fileFilter() const { return *fileFilter_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A language change relabels the open window.
  void changeEvent(QEvent* event) override;
  void reject() override;  // Escape asks like the caption's close button

 private:
  void BuildControls();
  void ApplyTexts();
  // The save dialogs for one slot; true when the file was written.
  bool SaveSlot(int s);
  // Everything a slot operation may change, for Undo.
  struct Snapshot {
    std::array<ResultSet, kSlots> sets;
    std::array<PolarityFlags, kSlots> polarity{};
    std::array<QString, kSlots> names;
    std::array<bool, kSlots> unsaved{};
    std::array<bool, kSlots> selectEnabled{};
    std::array<bool, kSlots> selectChecked{};
  };
  Snapshot TakeSnapshot() const;
  void KeepForUndo(Snapshot snapshot);
  void OnNameEdited(int s, const QString& text);
  std::vector<int> FilledSlots() const;
  std::vector<int> CheckedSlots() const;
  std::array<QString, kSlots> SlotNames() const { return names_; }
  // The graph-button choice among `candidates`: the checked ones, else the
  // several-slots dialog. Empty when cancelled.
  std::optional<std::vector<int>> ChooseAmong(const std::vector<int>& candidates);
  // One slot out of `candidates` with the one-slot chooser; empty when cancelled.
  std::optional<int> ChooseOne(const std::vector<int>& candidates, const QString& caption = {});
  void LoadMicrophoneFile(const std::string& path);

  UserInteraction& ui_;
  int ownFilter_ = 1;
  int* fileFilter_;
  std::array<ResultSet, kSlots> slots_;
  std::array<PolarityFlags, kSlots> polarity_{};
  std::array<QString, kSlots> names_;
  int askBeforeClose_ = 0;
  std::array<bool, kSlots> unsaved_{};
  bool storingSavedResults_ = false;  // while results read from a file are stored
  std::optional<Snapshot> undo_;
  QString emptyName_;  // the empty slots' name in the current language
  int hitRow_ = -1;
  int hitSlot_ = -1;

  std::array<std::array<QLabel*, kSlots>, kRows> cells_{};
  std::array<QLabel*, kRows> rowLabels_{};
  std::array<QToolButton*, kRows> graphButtons_{};
  std::array<QLineEdit*, kSlots> nameEdits_{};
  std::array<QLabel*, kSlots> modes_{};
  std::array<QCheckBox*, kSlots> selects_{};
  QLabel* deviceLabel_ = nullptr;
  QLabel* modeTitle_ = nullptr;
  QLabel* hint_ = nullptr;
  std::array<QToolButton*, 4> commands_{};
  QToolButton* undoButton_ = nullptr;
};

// The results window of the program: created (modeless, child of `parent`)
// and shown when none is open, else the open one, raised.
CResultsDlg* OpenResultsWindow(QWidget* parent, UserInteraction& ui, int* fileFilter);
// The open results window, or null.
CResultsDlg* ResultsWindow();

}  // namespace tsaa::ui
