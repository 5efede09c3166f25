// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/run/options_tree.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <variant>

#include "app/base/language.h"
#include "app/run/settings_store.h"

namespace tsaa::ui {

namespace {

using FlagRef = bool& (*)(Settings&);
using NumberRef = float& (*)(Settings&);
using IntRef = int32_t& (*)(Settings&);
using ColourRef = uint32_t& (*)(Settings&);
// The two list cells hold no field reference. Skin is shown and read through skinNum, and Language
// is read into the language name; their cases are handled one by one in ShowCell and ReadCell.
enum class ListCell { Skin, Language };
using Ref = std::variant<FlagRef, NumberRef, IntRef, ColourRef, ListCell>;

// Each macro wraps a captureless lambda that returns a reference to one Settings field.
// Captureless lambdas convert to the plain function pointer types above, so one table entry can
// both read and write that field of whatever Settings it is given.
#define TSAA_FLAG(expr) Ref(FlagRef([](Settings& s) -> bool& { return s.expr; }))
#define TSAA_NUMBER(expr) Ref(NumberRef([](Settings& s) -> float& { return s.expr; }))
#define TSAA_INT(expr) Ref(IntRef([](Settings& s) -> int32_t& { return s.expr; }))
// Colour cells take an index into graphColors, so TSAA_COLOUR(2) reaches the third graph colour.
#define TSAA_COLOUR(i) Ref(ColourRef([](Settings& s) -> uint32_t& { return s.graphColors[i]; }))

// The children of the thirteen rows, in row order; the language slots follow
// the same order (row label, then its children).
const std::array<std::vector<Ref>, COptionsTree::kRows>& RowTable() {
  // Built once on first call. The order of the entries fixes each cell's (row, child) address used
  // by FindCell: row 3 child 9 is Skin, child 10 is Language, and children 5 to 8 are the colours.
  // Build numbers the label slots in the same order, so inserting an entry shifts every later
  // label text and every fixed (row, child) used elsewhere in the tree.
  static const std::array<std::vector<Ref>, COptionsTree::kRows> table{{
      {TSAA_FLAG(saveWav), TSAA_FLAG(range2020), TSAA_FLAG(normalize)},
      {TSAA_FLAG(useWdm), TSAA_FLAG(mono)},
      {TSAA_NUMBER(calFreq)},
      {TSAA_FLAG(smallSpectrum), TSAA_FLAG(fullFrequencies), TSAA_FLAG(spectrumTops), TSAA_FLAG(invertColors),
       TSAA_INT(lineWidth), TSAA_COLOUR(0), TSAA_COLOUR(1), TSAA_COLOUR(2), TSAA_COLOUR(3), Ref(ListCell::Skin),
       Ref(ListCell::Language)},
      {TSAA_NUMBER(params.frLow), TSAA_NUMBER(params.frHigh)},
      {TSAA_FLAG(params.noiseDither)},
      {TSAA_NUMBER(params.drAmplitude), TSAA_NUMBER(params.drFrequency)},
      {TSAA_NUMBER(params.thdAmplitude), TSAA_NUMBER(params.thdFrequency)},
      {TSAA_NUMBER(params.imdF1), TSAA_NUMBER(params.imdF2), TSAA_NUMBER(params.imdA1), TSAA_NUMBER(params.imdA2)},
      {TSAA_NUMBER(params.ctFreq[0]), TSAA_NUMBER(params.ctFreq[1]), TSAA_NUMBER(params.ctFreq[2])},
      {TSAA_NUMBER(params.simdFreq[0]), TSAA_NUMBER(params.simdFreq[1]), TSAA_NUMBER(params.simdFreq[2])},
      {TSAA_FLAG(params.frsThorough), TSAA_FLAG(params.frsSubwoofer), TSAA_FLAG(params.frsPlotThd)},
      {TSAA_FLAG(params.relativeThd), TSAA_NUMBER(params.thdF1), TSAA_NUMBER(params.thdF2), TSAA_INT(params.thdTones),
       TSAA_NUMBER(params.thdLowAmp), TSAA_NUMBER(params.thdAmpThresh1), TSAA_NUMBER(params.thdAmpThresh2)},
  }};
  return table;
}

// Cells added after the language files were laid out: their texts live in
// slots of their own past the tree's sequence, so no other slot moves.
struct LateCell {
  // The row the cell goes under. Its child number is not stored: Build derives it from the row's
  // table size plus the entry's position in LateCells.
  int row;
  Ref ref;
  // The language slot of the cell's label, given outright rather than counted.
  int slot;
};
const std::vector<LateCell>& LateCells() {
  // The single late cell goes under row 0, after that row's three table children. It is therefore
  // addressed as row 0 child 3 and takes its label from slot 223.
  static const std::vector<LateCell> cells{{0, TSAA_FLAG(legacyAWeighting), 223}};
  return cells;
}

#undef TSAA_FLAG
#undef TSAA_NUMBER
#undef TSAA_INT
#undef TSAA_COLOUR

// Rows 4 to 12 are the test rows: row kFirstTestRow + k carries enable box k, for every k below
// kEnabledTestCount.
constexpr int kFirstTestRow = 4;
// The index in this list is what skinChanged emits and what skinNum stores.
constexpr const char* kSkinNames[] = {"Tsaa", "XP"};

CellKind KindOf(const Ref& ref) {
  switch (ref.index()) {
    case 0: return CellKind::Check;
    case 1: return CellKind::Number;
    case 2: return CellKind::Integer;
    case 3: return CellKind::Colour;
    default: return CellKind::List;
  }
}

// The C locale always writes '.' as the decimal point, matching ParseNumber and the validator
// whatever the system locale is. 'g' with 7 significant digits shows 1234.5678 as 1234.568.
QString NumberText(float v) { return QLocale::c().toString(double(v), 'g', 7); }

// Surrounding spaces are ignored. `out` is written only on success, so a caller can preload it
// with a fallback, as ReadCell does with the cell's last valid number.
bool ParseNumber(const QString& text, float& out) {
  bool ok = false;
  const float v = QLocale::c().toFloat(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Only number cells are checked; every other kind passes. The bounds come from calling the cell's
// accessor on a default Settings and handing the field's address to SettingRange. With no range,
// any finite value passes; otherwise both bounds are inclusive.
bool InOptionRange(const Ref& ref, double v) {
  if (!std::holds_alternative<NumberRef>(ref)) return true;
  Settings probe;
  const auto range = SettingRange(probe, &std::get<NumberRef>(ref)(probe));
  return !range || (v >= range->first && v <= range->second);
}

// The 28x12 size matches setIconSize in SetColourButton. Drawing to width-1 and height-1 keeps the
// one-pixel black outline inside the pixmap.
QIcon Swatch(uint32_t value) {
  QPixmap pixmap(28, 12);
  pixmap.fill(ColourFromValue(value));
  QPainter p(&pixmap);
  p.setPen(Qt::black);
  p.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
  return QIcon(pixmap);
}

}  // namespace

// The low byte is red, the next green, the third blue; the top byte is ignored. For example,
// 0x0000FF gives pure red.
QColor ColourFromValue(uint32_t value) {
  return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The inverse of ColourFromValue; the top byte is always zero.
uint32_t ValueFromColour(const QColor& c) {
  return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// One value cell. row and child are its address for FindCell, slot is the language slot of its
// label, and editor is null for check cells, whose box is the item's own in column 1.
struct COptionsTree::Cell {
  int row = 0;
  int child = 0;
  int slot = 0;
  Ref ref;
  CellKind kind = CellKind::Check;
  QTreeWidgetItem* item = nullptr;
  QWidget* editor = nullptr;
  // A colour cell's value lives here because its button shows only an icon; SetColourButton keeps
  // it to 24 bits.
  uint32_t colour = 0;
  float number = 0.0f;  // the last valid number of a number cell
};

COptionsTree::COptionsTree(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Values change only through the widgets in column 1 and the check boxes, never by editing item
  // text in place.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With stretching of the last section off, the fixed value column keeps kValueWidth while column
  // 0 takes any extra width.
  header()->setStretchLastSection(false);
  // The label column takes what the window gives; the value column keeps its width.
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::Fixed);
  header()->setMinimumSectionSize(20);
  header()->resizeSection(0, kLabelWidth);
  header()->resizeSection(1, kValueWidth);
  setMinimumWidth(kLabelWidth + kValueWidth);
}

COptionsTree::~COptionsTree() = default;

// building_ stays true for the whole build, so the list editors' index changes while they are
// filled and selected emit neither skinChanged nor languageChanged. languages_ is stored before
// the editors are made because the Language list is filled from it.
void COptionsTree::Build(const Settings& settings, const std::vector<std::string>& languages, int languageIndex) {
  building_ = true;
  clear();
  cells_.clear();
  languages_ = languages;
  const auto& table = RowTable();
  // Each row label takes a slot, then its children. Row 0 is label 11 with children 12 to 14, and
  // row 1 is label 15. Thirteen labels plus 44 table children end at kLastLabelSlot, 67.
  int slot = kFirstLabelSlot;
  for (int row = 0; row < kRows; ++row) {
    auto* item = new QTreeWidgetItem(this);
    item->setData(0, Qt::UserRole, slot++);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // From kFirstTestRow on, the row label carries the test's enable box in column 0.
    if (row >= kFirstTestRow) item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    rows_[size_t(row)] = item;
    for (size_t child = 0; child < table[size_t(row)].size(); ++child) {
      Cell cell;
      cell.row = row;
      cell.child = int(child);
      cell.slot = slot++;
      cell.ref = table[size_t(row)][child];
      cell.kind = KindOf(cell.ref);
      cell.item = new QTreeWidgetItem(item);
      cell.item->setData(0, Qt::UserRole, cell.slot);
      cell.item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // The box appears in column 1 once Show sets a check state for that column.
      if (cell.kind == CellKind::Check) cell.item->setFlags(cell.item->flags() | Qt::ItemIsUserCheckable);
      cells_.push_back(cell);
    }
  }
  for (const LateCell& late : LateCells()) {
    Cell cell;
    cell.row = late.row;
    // The entry's position in LateCells is added to the row's table size, so the first late cell
    // of row 0 becomes child 3.
    cell.child = int(table[size_t(late.row)].size()) + int(&late - LateCells().data());
    cell.slot = late.slot;
    cell.ref = late.ref;
    cell.kind = KindOf(cell.ref);
    cell.item = new QTreeWidgetItem(rows_[size_t(late.row)]);
    cell.item->setData(0, Qt::UserRole, cell.slot);
    cell.item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (cell.kind == CellKind::Check) cell.item->setFlags(cell.item->flags() | Qt::ItemIsUserCheckable);
    cells_.push_back(cell);
  }
  // Editors are made only once cells_ is complete. Their lambdas keep Cell pointers into cells_,
  // which stay valid only while the vector is not reallocated.
  for (Cell& cell : cells_) {
    cell.editor = MakeEditor(cell);
    if (cell.editor) setItemWidget(cell.item, 1, cell.editor);
  }
#if defined(__linux__)
  // "Use WDM drivers (if possible)" names a driver model Linux does not have;
  // the setting itself stays (it chooses the bit-transparent open first).
  FindCell(1, 0)->item->setHidden(true);
#endif
  expandAll();
  // Show sets the skin list from skinNum but leaves the Language list alone, so that list is
  // selected on the next line.
  Show(settings);
  // An index outside the list selects the first language. building_ is still set here, so no
  // languageChanged is emitted.
  if (auto* list = qobject_cast<QComboBox*>(FindCell(3, 10)->editor))
    list->setCurrentIndex(languageIndex >= 0 && languageIndex < list->count() ? languageIndex : 0);
  // Labels are set last, once every row and cell item exists.
  ApplyTexts();
  building_ = false;
}

QWidget* COptionsTree::MakeEditor(Cell& cell) {
  switch (cell.kind) {
    case CellKind::Check:
      return nullptr;  // the item's own check box in the value column
    case CellKind::Number: {
      auto* edit = new QLineEdit(this);
      // The validator accepts only C-locale numbers in standard notation, so an exponent such as
      // 1e3 cannot be typed. Typed text must be acceptable to the validator before editingFinished
      // fires.
      auto* validator = new QDoubleValidator(edit);
      validator->setLocale(QLocale::c());
      validator->setNotation(QDoubleValidator::StandardNotation);
      edit->setValidator(validator);
      edit->setFrame(false);
      Cell* c = &cell;
      connect(edit, &QLineEdit::editingFinished, this, [this, c, edit] {
        // A text that is not a number, or a number the option cannot take,
        // goes back to the last valid value.
        float v = 0.0f;
        // This also runs when setCellText emits editingFinished by hand, past the validator, so
        // the text is parsed again here. Text that does not parse, or lies outside the option's
        // range, leaves c->number unchanged.
        if (ParseNumber(edit->text(), v) && InOptionRange(c->ref, double(v))) c->number = v;
        // The text is always rewritten from the stored number, so " 440.0" becomes "440", and a
        // rejected entry shows the previous value.
        edit->setText(NumberText(c->number));
      });
      return edit;
    }
    case CellKind::Integer: {
      auto* spin = new QSpinBox(this);
      Settings probe;
      const auto range = SettingRange(probe, &std::get<IntRef>(cell.ref)(probe));
      // The range comes from SettingRange, as for numbers, or is 1 to 999 when none is known; the
      // spin box clamps any stored value into it.
      spin->setRange(range ? int(range->first) : 1, range ? int(range->second) : 999);
      spin->setFrame(false);
      return spin;
    }
    case CellKind::Colour: {
      auto* button = new QPushButton(this);
      button->setFlat(true);
      Cell* c = &cell;
      connect(button, &QPushButton::clicked, this, [this, c] {
        // The dialog opens at the current colour. A cancelled dialog returns an invalid colour,
        // which leaves the cell as it was.
        const QColor chosen = QColorDialog::getColor(ColourFromValue(c->colour), this);
        // Going through setCellText updates graphColors and emits colourChanged, just as a
        // scripted change would.
        if (chosen.isValid()) setCellText(c->row, c->child, QString::number(ValueFromColour(chosen)));
      });
      return button;
    }
    case CellKind::List: {
      auto* list = new QComboBox(this);
      list->setFrame(false);
      if (std::get<ListCell>(cell.ref) == ListCell::Skin) {
        for (const char* name : kSkinNames) list->addItem(QString::fromLatin1(name));
        connect(list, &QComboBox::currentIndexChanged, this, [this](int index) {
          // Index -1, from an emptied list, is not passed on.
          if (!building_ && index >= 0) emit skinChanged(index);
        });
      } else {
        for (const std::string& name : languages_) list->addItem(QString::fromStdString(name));
        connect(list, &QComboBox::currentIndexChanged, this, [this](int index) {
          if (!building_ && index >= 0) emit languageChanged(index);
        });
      }
      return list;
    }
  }
  return nullptr;
}

void COptionsTree::SetColourButton(Cell& cell, uint32_t colour) {
  // The top byte is dropped, so cellText and ReadCell always give a 24-bit value.
  cell.colour = colour & 0xFFFFFFu;
  if (auto* button = qobject_cast<QPushButton*>(cell.editor)) {
    button->setIcon(Swatch(cell.colour));
    button->setIconSize(QSize(28, 12));
  }
}

// `s` is non-const because the accessors hand out non-const references. The Language cell is
// deliberately not touched here: Build or the caller selects its index.
void COptionsTree::ShowCell(Cell& cell, Settings& s) {
  std::visit(
      [&](auto ref) {
        using R = decltype(ref);
        if constexpr (std::is_same_v<R, FlagRef>) {
          cell.item->setCheckState(1, ref(s) ? Qt::Checked : Qt::Unchecked);
        } else if constexpr (std::is_same_v<R, NumberRef>) {
          // The shown value also becomes the fallback for later invalid text.
          cell.number = ref(s);
          static_cast<QLineEdit*>(cell.editor)->setText(NumberText(cell.number));
        } else if constexpr (std::is_same_v<R, IntRef>) {
          static_cast<QSpinBox*>(cell.editor)->setValue(ref(s));
        } else if constexpr (std::is_same_v<R, ColourRef>) {
          SetColourButton(cell, ref(s));
        } else if (ref == ListCell::Skin) {
          auto* list = static_cast<QComboBox*>(cell.editor);
          // A stored index beyond the list starts at the first look.
          list->setCurrentIndex(s.skinNum >= 0 && s.skinNum < list->count() ? s.skinNum : 0);
        }
      },
      cell.ref);
}

void COptionsTree::ReadCell(const Cell& cell, Settings& s) const {
  std::visit(
      [&](auto ref) {
        using R = decltype(ref);
        if constexpr (std::is_same_v<R, FlagRef>) {
          ref(s) = cell.item->checkState(1) == Qt::Checked;
        } else if constexpr (std::is_same_v<R, NumberRef>) {
          float v = cell.number;
          // Text that does not parse, for example an empty field, yields the last valid number.
          ParseNumber(static_cast<QLineEdit*>(cell.editor)->text(), v);
          ref(s) = v;
        } else if constexpr (std::is_same_v<R, IntRef>) {
          ref(s) = static_cast<QSpinBox*>(cell.editor)->value();
        } else if constexpr (std::is_same_v<R, ColourRef>) {
          ref(s) = cell.colour;
        } else if (ref == ListCell::Skin) {
          s.skinNum = static_cast<QComboBox*>(cell.editor)->currentIndex();
        } else {
          const int index = static_cast<QComboBox*>(cell.editor)->currentIndex();
          // An index outside languages_ leaves s.language as it was.
          if (index >= 0 && size_t(index) < languages_.size()) s.language = languages_[size_t(index)];
        }
      },
      cell.ref);
}

void COptionsTree::Show(const Settings& settings) {
  // The earlier flag is restored afterwards, so a call from Build leaves building_ set.
  const bool wasBuilding = building_;
  building_ = true;
  Settings s = settings;  // the accessors hand out references
  for (Cell& cell : cells_) ShowCell(cell, s);
  for (int k = 0; k < kEnabledTestCount; ++k)
    rows_[size_t(kFirstTestRow + k)]->setCheckState(0, settings.enabledTests[size_t(k)] ? Qt::Checked : Qt::Unchecked);
  building_ = wasBuilding;
}

void COptionsTree::Read(Settings& settings) const {
  // Fields of `settings` that no cell covers keep their values.
  for (const Cell& cell : cells_) ReadCell(cell, settings);
  settings.enabledTests = EnabledTests();
}

bool COptionsTree::Apply(GlobalOptions& options) {
  // Starting from a default Settings, the tree's cells and enable boxes overwrite every field they
  // cover.
  Settings s;
  Read(s);
  // ApplyOptions reports whether it exchanged FR_LF and FR_HF. Only those two cells, row 4
  // children 0 and 1, then need to be shown again.
  const bool swapped = ApplyOptions(s, options);
  if (swapped) {
    // Both FR cells show the exchanged values.
    ShowCell(*FindCell(4, 0), s);
    ShowCell(*FindCell(4, 1), s);
  }
  return swapped;
}

void COptionsTree::Reset(GlobalOptions& options) {
  Settings s;
  Read(s);
  // The skin is kept across ResetOptions, so resetting does not change the look.
  const int skin = s.skinNum;
  ResetOptions(s, options);
  s.skinNum = skin;
  const bool wasBuilding = building_;
  building_ = true;
  for (Cell& cell : cells_)
    if (cell.kind != CellKind::List) ShowCell(cell, s);
  building_ = wasBuilding;
  // The colours of the graphs follow their cells at once.
  for (int i = 0; i < 4; ++i) emit colourChanged(i, s.graphColors[size_t(i)]);
  // Apply reads the reset cells back and writes them into `options`.
  Apply(options);
  viewport()->update();
}

void COptionsTree::SetAllTestsEnabled(bool enabled) {
  for (int k = 0; k < kEnabledTestCount; ++k)
    rows_[size_t(kFirstTestRow + k)]->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
  viewport()->update();
}

std::array<bool, kEnabledTestCount> COptionsTree::EnabledTests() const {
  std::array<bool, kEnabledTestCount> enabled{};
  for (int k = 0; k < kEnabledTestCount; ++k)
    enabled[size_t(k)] = rows_[size_t(kFirstTestRow + k)] &&
                         rows_[size_t(kFirstTestRow + k)]->checkState(0) == Qt::Checked;
  return enabled;
}

void COptionsTree::ApplyTexts() {
  for (QTreeWidgetItem* row : rows_)
    if (row) row->setText(0, QString::fromStdString(Lng(row->data(0, Qt::UserRole).toInt())));
  for (const Cell& cell : cells_) cell.item->setText(0, QString::fromStdString(Lng(cell.slot)));
}

int COptionsTree::skinIndex() const {
  // Returns 0 before Build, when there is no Skin cell yet.
  const Cell* cell = FindCell(3, 9);
  return cell ? static_cast<QComboBox*>(cell->editor)->currentIndex() : 0;
}

int COptionsTree::languageIndex() const {
  const Cell* cell = FindCell(3, 10);
  return cell ? static_cast<QComboBox*>(cell->editor)->currentIndex() : 0;
}

QTreeWidgetItem* COptionsTree::rowItem(int row) const {
  return row >= 0 && row < kRows ? rows_[size_t(row)] : nullptr;
}

QTreeWidgetItem* COptionsTree::childItem(int row, int child) const {
  const Cell* cell = FindCell(row, child);
  return cell ? cell->item : nullptr;
}

CellKind COptionsTree::cellKind(int row, int child) const {
  const Cell* cell = FindCell(row, child);
  return cell ? cell->kind : CellKind::Check;
}

QString COptionsTree::cellText(int row, int child) const {
  const Cell* cell = FindCell(row, child);
  if (!cell) return {};
  switch (cell->kind) {
    case CellKind::Check: return cell->item->checkState(1) == Qt::Checked ? "1" : "0";
    case CellKind::Number: return static_cast<QLineEdit*>(cell->editor)->text();
    case CellKind::Integer: return QString::number(static_cast<QSpinBox*>(cell->editor)->value());
    // The colour is given in decimal, so pure red, 0x0000FF, gives "255".
    case CellKind::Colour: return QString::number(cell->colour);
    case CellKind::List: return QString::number(static_cast<QComboBox*>(cell->editor)->currentIndex());
  }
  return {};
}

bool COptionsTree::setCellText(int row, int child, const QString& text) {
  Cell* cell = FindCell(row, child);
  if (!cell) return false;
  bool ok = false;
  switch (cell->kind) {
    case CellKind::Check: {
      const int v = text.toInt(&ok);
      // Any nonzero integer checks the box. Text that is not an integer returns false and changes
      // nothing.
      if (ok) cell->item->setCheckState(1, v ? Qt::Checked : Qt::Unchecked);
      return ok;
    }
    case CellKind::Number: {
      auto* edit = static_cast<QLineEdit*>(cell->editor);
      edit->setText(text);
      // This applies the same check as typing: text that does not parse, or is out of range, is
      // replaced by the last valid value. The return value reports only whether the text parsed,
      // not whether it was in range.
      emit edit->editingFinished();
      float v = 0.0f;
      return ParseNumber(text, v);
    }
    case CellKind::Integer: {
      const int v = text.toInt(&ok);
      if (ok) static_cast<QSpinBox*>(cell->editor)->setValue(v);
      return ok;
    }
    case CellKind::Colour: {
      // Base 0 reads "0x" as hex, a leading "0" as octal, and anything else as decimal.
      const uint32_t v = text.toUInt(&ok, 0);
      if (!ok) return false;
      SetColourButton(*cell, v);
      // A colour cell updates the graphs' colours at once.
      Options().graphColors[size_t(cell->child - 5)] = cell->colour;
      emit colourChanged(cell->child - 5, cell->colour);
      return true;
    }
    case CellKind::List: {
      auto* list = static_cast<QComboBox*>(cell->editor);
      const int v = text.toInt(&ok);
      if (!ok || v < 0 || v >= list->count()) return false;
      // This emits skinChanged or languageChanged, unless a build is in progress.
      list->setCurrentIndex(v);
      return true;
    }
  }
  return false;
}

// A linear search over cells_. The pointer stays valid until the next Build clears the vector.
COptionsTree::Cell* COptionsTree::FindCell(int row, int child) {
  for (Cell& cell : cells_)
    if (cell.row == row && cell.child == child) return &cell;
  return nullptr;
}

const COptionsTree::Cell* COptionsTree::FindCell(int row, int child) const {
  for (const Cell& cell : cells_)
    if (cell.row == row && cell.child == child) return &cell;
  return nullptr;
}

}  // namespace tsaa::ui
