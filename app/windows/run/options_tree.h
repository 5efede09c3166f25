// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options tree of the main window (CMyTreeGrid): thirteen rows with their
// children in a two-column grid, label and value. Value cells are check boxes,
// numbers, integers, colour pickers or lists; rows 4 to 12 carry the enable
// check boxes of the nine tests. The tree is the user's copy of the options:
// it is read into Settings and applied to GlobalOptions before every operation.

#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/global_options.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tsaa::ui {

enum class CellKind { Check, Number, Integer, Colour, List };

class COptionsTree : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int kRows = 13;
  static constexpr int kFirstLabelSlot = 11;
  static constexpr int kLastLabelSlot = 67;
  static constexpr int kLabelWidth = 130;
  static constexpr int kValueWidth = 80;

  explicit COptionsTree(QWidget* parent = nullptr);
  ~COptionsTree() override;

  // BuildOptionsTree: creates the rows and shows `settings` (stored values for
  // the first four rows and the enable boxes; test parameters as given).
  // `languages` fills the "Language" list, `languageIndex` selects in it.
  void Build(const Settings& settings, const std::vector<std::string>& languages, int languageIndex);
  // The cells into `settings` (tree fields, enable boxes, skin, language name).
  void Read(Settings& settings) const;
  // `settings` into the cells.
  void Show(const Settings& settings);

  // ApplyOptions: the cells into GlobalOptions in field order; when FR_HF is
  // below FR_LF both are exchanged, in the options and in the two cells.
  bool Apply(GlobalOptions& options);
  // "Reset to defaults": rows 0 to 3 (but Skin and Language) and every test
  // parameter back to the built-in defaults; the enable boxes stay. Then Apply.
  void Reset(GlobalOptions& options);
  // "Check/uncheck all".
  void SetAllTestsEnabled(bool enabled);
  std::array<bool, kEnabledTestCount> EnabledTests() const;

  // Labels from the language slots 11 to 67.
  void ApplyTexts();

  int skinIndex() const;
  int languageIndex() const;

  // The cell of row `row`, child `child` (for the windows and the tests).
  QTreeWidgetItem* rowItem(int row) const;
  QTreeWidgetItem* childItem(int row, int child) const;
  CellKind cellKind(int row, int child) const;
  // The value as text: "1"/"0" for check boxes, the number, "0xRRGGBB"-free
  // colour value in decimal, the list's index.
  QString cellText(int row, int child) const;
  // Sets a cell as the user would (numbers as typed); emits the change signals.
  bool setCellText(int row, int child, const QString& text);

 signals:
  // "Skin" changed: switch the look at once.
  void skinChanged(int index);
  // "Language" changed: load that language and re-apply the texts at once.
  void languageChanged(int index);
  // A colour cell changed; graphColors is already updated.
  void colourChanged(int slot, uint32_t colour);

 private:
  struct Cell;
  void AddRow(int row);
  void AddChild(int row, int child);
  QWidget* MakeEditor(Cell& cell);
  void ShowCell(Cell& cell, Settings& s);
  void ReadCell(const Cell& cell, Settings& s) const;
  void SetColourButton(Cell& cell, uint32_t colour);
  Cell* FindCell(int row, int child);
  const Cell* FindCell(int row, int child) const;

  std::vector<Cell> cells_;
  std::array<QTreeWidgetItem*, kRows> rows_{};
  std::vector<std::string> languages_;
  bool building_ = false;
};

// Windows colour value 0x00BBGGRR to a QColor and back.
QColor ColourFromValue(uint32_t value);
uint32_t ValueFromColour(const QColor& colour);

}  // namespace tsaa::ui
