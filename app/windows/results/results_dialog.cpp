// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/results_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/background_job.h"
#include "app/base/slot_text.h"
#include "app/base/user_interaction.h"
#include "app/run/run_texts.h"
#include "app/results/slot_operations.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/results/rating_band.h"
#include "app/windows/results/result_views.h"
#include "app/windows/results/results_pictures.h"
#include "app/windows/results/slot_choosers.h"

namespace tsaa::ui {

namespace {

// A function-local static holds the one results window. The QPointer becomes null once the window
// is deleted.
QPointer<CResultsDlg>& OpenWindow() {
  static QPointer<CResultsDlg> window;
  return window;
}

// Gives a control the object name "c<id>" and the "controlId" property; commandButton finds the
// command buttons by that property.
template <class W>
W* Tagged(W* w, int id) {
  w->setObjectName(QStringLiteral("c%1").arg(id));
  w->setProperty("controlId", id);
  return w;
}

// Row r of the grid shows label r, and ApplyTexts translates it as text id 143 + r.
const char* const kRowLabels[CResultsDlg::kRows] = {
    "Frequency response, dB", "Noise level, dBA",      "Dynamic range, dBA",
    "THD, %",                 "IMD + Noise, %",        "Stereo crosstalk, dB",
    "IMD+N (swept freq.), %", "Frequency response (swept sine), dB", "THD (swept freq.), %"};

const QKeySequence kKeyLoad(Qt::CTRL | Qt::Key_O);
const QKeySequence kKeySave(Qt::CTRL | Qt::Key_S);
const QKeySequence kKeyReport(Qt::CTRL | Qt::Key_P);
const QKeySequence kKeyUndo(Qt::CTRL | Qt::Key_Z);

}  // namespace

// A null fileFilter falls back to ownFilter_, so LoadResults can always dereference fileFilter_.
CResultsDlg::CResultsDlg(QWidget* parent, UserInteraction& ui, int* fileFilter)
    : QDialog(parent), ui_(ui), fileFilter_(fileFilter ? fileFilter : &ownFilter_) {
  setObjectName(QStringLiteral("d%1").arg(kDialogId));
  setProperty("dialogId", kDialogId);
  // A dialog owned by its parent (the main window): the window manager keeps
  // it above the main window, so a box or dialog of the main window never
  // buries it.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Closing deletes the window, which clears OpenWindow's pointer. The next OpenResultsWindow then
  // builds a fresh window with empty slots.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // names_ must be filled before BuildControls, because each name edit takes its first text from
  // it. ApplyTexts and RefreshSlots both need the controls to exist.
  names_.fill(texts::kEmptySlot.text());
  BuildControls();
  ApplyTexts();
  RefreshSlots();
}

CResultsDlg::~CResultsDlg() = default;

void CResultsDlg::BuildControls() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  deviceLabel_ = new QLabel(this);
  modeTitle_ = new QLabel(this);
  grid->addWidget(deviceLabel_, 0, 0);
  grid->addWidget(modeTitle_, 1, 0);
  // Grid layout: column 0 holds the labels and slot s occupies column 1 + s. Row 0 holds the name
  // edits, row 1 the modes, row 2 the select boxes, and result row r sits at grid row 3 + r, with
  // its graph button after the last slot.
  for (int s = 0; s < kSlots; ++s) {
    auto* edit = Tagged(new QLineEdit(this), kNameIds[s]);
    edit->setMaxLength(kNameLength);
    edit->setAlignment(Qt::AlignCenter);
    edit->setMinimumWidth(150);
    edit->setText(names_[size_t(s)]);
    // textEdited fires only for user edits, so the setText calls in StoreResults, Undo and
    // ApplyTexts do not reach OnNameEdited.
    connect(edit, &QLineEdit::textEdited, this, [this, s](const QString& text) { OnNameEdited(s, text); });
    nameEdits_[size_t(s)] = edit;
    grid->addWidget(edit, 0, 1 + s);

    auto* mode = Tagged(new QLabel(this), kModeIds[s]);
    mode->setAlignment(Qt::AlignCenter);
    modes_[size_t(s)] = mode;
    grid->addWidget(mode, 1, 1 + s);

    auto* select = Tagged(new QCheckBox(this), kSelectIds[s]);
    // A select box stays disabled until StoreResults puts results in its slot.
    select->setEnabled(false);
    selects_[size_t(s)] = select;
    grid->addWidget(select, 2, 1 + s, Qt::AlignCenter);
  }

  for (int r = 0; r < kRows; ++r) {
    rowLabels_[size_t(r)] = new QLabel(this);
    grid->addWidget(rowLabels_[size_t(r)], 3 + r, 0);
    for (int s = 0; s < kSlots; ++s) {
      auto* c = Tagged(new QLabel(this), kCellIds[r][s]);
      c->setAlignment(Qt::AlignCenter);
      c->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      c->setMinimumSize(150, 20);
      // Background filling makes the role change in RefreshSlots visible on the cell.
      c->setAutoFillBackground(true);
      c->setBackgroundRole(QPalette::Base);
      cells_[size_t(r)][size_t(s)] = c;
      grid->addWidget(c, 3 + r, 1 + s);
    }
    auto* button = Tagged(new QToolButton(this), kGraphIds[r]);
    button->setIcon(ResultsIcon(ResultsPicture::Graph));
    button->setIconSize(QSize(16, 16));
    connect(button, &QToolButton::clicked, this, [this, r] { ShowRowGraph(r); });
    graphButtons_[size_t(r)] = button;
    grid->addWidget(button, 3 + r, 1 + kSlots);
  }

  auto* bottom = new QHBoxLayout;
  // Table order fixes the order of commands_ and of the buttons in the bottom row.
  const struct {
    int id;
    ResultsPicture picture;
    void (CResultsDlg::*command)();
  } commands[4] = {
      {kIdLoad, ResultsPicture::Load, &CResultsDlg::LoadResults},
      {kIdSave, ResultsPicture::Save, &CResultsDlg::SaveResults},
      {kIdReport, ResultsPicture::Report, &CResultsDlg::MakeReport},
      {kIdSubtract, ResultsPicture::Subtract, &CResultsDlg::SubtractResponses},
  };
  for (size_t i = 0; i < 4; ++i) {
    auto* b = Tagged(new QToolButton(this), commands[i].id);
    b->setIcon(ResultsIcon(commands[i].picture));
    b->setIconSize(QSize(24, 24));
    connect(b, &QToolButton::clicked, this, commands[i].command);
    commands_[i] = b;
    bottom->addWidget(b);
  }
  undoButton_ = new QToolButton(this);
  undoButton_->setObjectName(QStringLiteral("undo"));
  undoButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  undoButton_->setEnabled(false);
  connect(undoButton_, &QToolButton::clicked, this, &CResultsDlg::Undo);
  bottom->addWidget(undoButton_);
  const struct {
    QKeySequence keys;
    void (CResultsDlg::*command)();
  } keys[] = {{kKeyLoad, &CResultsDlg::LoadResults},
              {kKeySave, &CResultsDlg::SaveResults},
              {kKeyReport, &CResultsDlg::MakeReport},
              {kKeyUndo, &CResultsDlg::Undo}};
  for (const auto& k : keys) {
    auto* action = new QAction(this);
    action->setShortcut(k.keys);
    // The shortcuts work anywhere in this window, not only in the focused control.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, k.command);
    addAction(action);
  }
  hint_ = new QLabel(this);
  bottom->addSpacing(12);
  bottom->addWidget(hint_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(6);
  layout->addLayout(bottom);
}

void CResultsDlg::ApplyTexts() {
  // Texts come by id with an English fallback: 140 .. 142 for the title and headings, 143 + r for
  // the row labels and 152 + s for the select boxes.
  setWindowTitle(SlotText(140, "Test results"));
  deviceLabel_->setText(SlotText(141, "Device:"));
  modeTitle_->setText(SlotText(142, "Sampling mode:"));
  for (int r = 0; r < kRows; ++r) rowLabels_[size_t(r)]->setText(SlotText(143 + r, kRowLabels[r]));
  for (int s = 0; s < kSlots; ++s) selects_[size_t(s)]->setText(SlotText(152 + s, "Select"));
  for (QToolButton* b : graphButtons_) b->setToolTip(texts::kShowSpectrumGraph.text());
  commandButton(kIdLoad)->setToolTip(WithShortcut(texts::kLoadResultsTip.text(), kKeyLoad));
  commandButton(kIdSave)->setToolTip(WithShortcut(texts::kSaveResultsTip.text(), kKeySave));
  commandButton(kIdReport)->setToolTip(WithShortcut(texts::kReportTip.text(), kKeyReport));
  commandButton(kIdSubtract)->setToolTip(texts::kSubtractTip.text());
  undoButton_->setText(texts::kUndo.text());
  undoButton_->setToolTip(WithShortcut(texts::kUndoTip.text(), kKeyUndo));
  hint_->setText(texts::kResultsHint.text());
  // Empty slots that still carry the empty name take the new one.
  const QString empty = texts::kEmptySlot.text();
  for (int s = 0; s < kSlots; ++s)
    if (!slotFilled(s) && names_[size_t(s)] == emptyName_) {
      names_[size_t(s)] = empty;
      nameEdits_[size_t(s)]->setText(empty);
    }
  // Kept so that the next language change can tell a slot still carrying the default name from one
  // the user renamed.
  emptyName_ = empty;
}

void CResultsDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ApplyTexts();
    RefreshSlots();  // the cells' ratings and marks
  }
  QDialog::changeEvent(event);
}

// Only filled slots count; an unsaved flag left on an empty slot is ignored.
bool CResultsDlg::hasUnsavedResults() const {
  for (int s = 0; s < kSlots; ++s)
    if (slotFilled(s) && unsaved_[size_t(s)]) return true;
  return false;
}

// Stops at the first slot whose save is cancelled or fails and returns false. Slots saved before
// that stay saved.
bool CResultsDlg::SaveUnsaved() {
  for (int s = 0; s < kSlots; ++s)
    if (slotFilled(s) && unsaved_[size_t(s)] && !SaveSlot(s)) return false;
  return true;
}

// Captures everything Undo restores, including whether each select box is enabled and checked.
CResultsDlg::Snapshot CResultsDlg::TakeSnapshot() const {
  Snapshot shot;
  shot.sets = slots_;
  shot.polarity = polarity_;
  shot.names = names_;
  shot.unsaved = unsaved_;
  for (int s = 0; s < kSlots; ++s) {
    shot.selectEnabled[size_t(s)] = selects_[size_t(s)]->isEnabled();
    shot.selectChecked[size_t(s)] = selects_[size_t(s)]->isChecked();
  }
  return shot;
}

// There is only one undo step: a new snapshot replaces the one kept before.
void CResultsDlg::KeepForUndo(Snapshot snapshot) {
  undo_ = std::move(snapshot);
  undoButton_->setEnabled(true);
}

void CResultsDlg::Undo() {
  if (!undo_) return;
  Snapshot shot = std::move(*undo_);
  // The snapshot is cleared before restoring, so a second Undo does nothing until a later command
  // keeps a new step.
  undo_.reset();
  undoButton_->setEnabled(false);
  slots_ = std::move(shot.sets);
  polarity_ = shot.polarity;
  names_ = shot.names;
  unsaved_ = shot.unsaved;
  for (int s = 0; s < kSlots; ++s) {
    // setText does not emit textEdited, so the restored results keep the names they held in the
    // snapshot.
    nameEdits_[size_t(s)]->setText(names_[size_t(s)]);
    nameEdits_[size_t(s)]->setCursorPosition(0);
    selects_[size_t(s)]->setEnabled(shot.selectEnabled[size_t(s)]);
    selects_[size_t(s)]->setChecked(shot.selectChecked[size_t(s)]);
  }
  RefreshSlots();
}

QToolButton* CResultsDlg::commandButton(int id) const {
  for (QToolButton* b : commands_)
    if (b && b->property("controlId").toInt() == id) return b;
  // Null for an id that no command button carries.
  return nullptr;
}

QString CResultsDlg::samplingMode(int s) const { return QString::fromStdString(SamplingModeText(slots_[size_t(s)])); }

void CResultsDlg::RefreshSlots() {
  for (int s = 0; s < kSlots; ++s) {
    for (int r = 0; r < kRows; ++r) {
      const TestData* result = slots_[size_t(s)].get(r);
      QLabel* cell = cells_[size_t(r)][size_t(s)];
      // Each cell gets its result's summary text, or no text when the slot has no result for that
      // row.
      cell->setText(result ? QString::fromStdString(result->Summary()) : QString());
      // A figure from a damaged recording is marked, with the reason as its tooltip.
      const bool marked = result && !result->problems.empty();
      QString tip;
      if (marked) {
        tip = Said(said::kUntrusted);
        for (const SaidLine& line : result->problems)
          tip += QLatin1Char('\n') + QString::fromStdString(Filled(SaidStd(line.text), line.arguments));
      }
      cell->setToolTip(tip);
      cell->setBackgroundRole(marked ? QPalette::ToolTipBase : QPalette::Base);
      cell->setProperty("untrusted", marked);
      // The untrusted tooltip is set first; ShowRating then replaces it with the rating word only
      // for a cell that is not marked.
      ShowRating(cell, result, marked);
    }
    modes_[size_t(s)]->setText(samplingMode(s));
  }
}

// The target is the first empty slot. The slot dialog is shown when every slot is full or when
// `ask` is set. Example: with slots 0 and 1 filled and `ask` false, the results go to slot 2 under
// `name` without a dialog. The function returns false on cancel or when no valid slot is chosen.
bool CResultsDlg::StoreResults(const ResultSet& results, PolarityFlags flags, const std::string& name, bool ask) {
  int firstEmpty = -1;
  for (int s = 0; s < kSlots && firstEmpty < 0; ++s)
    if (!slotFilled(s)) firstEmpty = s;

  int target = firstEmpty;
  std::string chosenName = name;
  if (firstEmpty < 0 || ask) {
    CSelectSlotDlg dialog(this, names_, QString::fromStdString(name), firstEmpty, ui_);
    if (ExecModal(dialog) != QDialog::Accepted) {
      ui_.message(Std(texts::kNotStored), SaidStd(said::kInfo), MessageIcon::Information);
      return false;
    }
    target = dialog.slot();
    chosenName = dialog.name().toStdString();
  }
  if (target < 0 || target >= kSlots) return false;

  bool merge = false;
  // For a filled target, accepting the blend dialog merges the results and rejecting it replaces
  // the slot.
  if (slotFilled(target)) {
    CBlendDlg blend(this);
    merge = ExecModal(blend) == QDialog::Accepted;
  }

  ResultSet& slot = slots_[size_t(target)];
  // Example: results read from a file that replace a slot leave it saved. The same results merged
  // into an unsaved slot keep it unsaved. Results not read from a file always mark the slot
  // unsaved.
  unsaved_[size_t(target)] = (merge && unsaved_[size_t(target)]) || !storingSavedResults_;
  if (!merge) slot.clear();
  for (int i = 0; i < kRows; ++i) {
    const TestData* given = results.get(i);
    if (!given) continue;
    // Each given row is cloned, so the caller keeps its set. The clone is renamed and summarized
    // before it replaces row i. When merging, rows absent from `results` keep their old results.
    std::unique_ptr<TestData> copy = given->Clone();
    copy->SetName(chosenName);
    copy->Summarize();
    slot.clear(i);
    slot.put(std::move(copy));
  }
  polarity_[size_t(target)] = flags;

  names_[size_t(target)] = QString::fromStdString(chosenName);
  nameEdits_[size_t(target)]->setText(names_[size_t(target)]);
  nameEdits_[size_t(target)]->setCursorPosition(0);  // a long name shows its start
  selects_[size_t(target)]->setEnabled(true);
  selects_[size_t(target)]->setChecked(true);
  RefreshSlots();
  return true;
}

void CResultsDlg::OnNameEdited(int s, const QString& text) {
  // The text is cut to kNameLength, like the edit's own limit, and the new name is written to
  // every result in the slot.
  const QString name = text.left(kNameLength);
  names_[size_t(s)] = name;
  const std::string bytes = name.toStdString();
  for (int r = 0; r < kRows; ++r)
    if (TestData* result = slots_[size_t(s)].get(r)) result->SetName(bytes);
}

std::vector<int> CResultsDlg::FilledSlots() const {
  std::vector<int> out;
  for (int s = 0; s < kSlots; ++s)
    if (slotFilled(s)) out.push_back(s);
  return out;
}

std::vector<int> CResultsDlg::CheckedSlots() const {
  std::vector<int> out;
  for (int s = 0; s < kSlots; ++s)
    if (selects_[size_t(s)]->isChecked()) out.push_back(s);
  return out;
}

// Checked boxes on candidate slots are used without a dialog. Otherwise the dialog's indices into
// `candidates` are turned back into slot numbers.
std::optional<std::vector<int>> CResultsDlg::ChooseAmong(const std::vector<int>& candidates) {
  const std::vector<int> checked = CheckedSlots();
  if (!checked.empty()) {
    std::vector<int> chosen;
    for (int s : candidates)
      if (selects_[size_t(s)]->isChecked()) chosen.push_back(s);
    // Boxes checked only on slots without this test: ask, as without any box.
    if (!chosen.empty()) return chosen;
  }
  CSelectMultipleSlotsDlg dialog(this, SlotItems(candidates, names_), ui_);
  if (ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  std::vector<int> chosen;
  for (int i : dialog.indices()) chosen.push_back(candidates[size_t(i)]);
  return chosen;
}

std::optional<int> CResultsDlg::ChooseOne(const std::vector<int>& candidates, const QString& caption) {
  CSelectSlotSaveDlg dialog(this, SlotItems(candidates, names_), ui_, caption);
  if (ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  const int i = dialog.index();
  // An index outside the candidates counts as no choice.
  if (i < 0 || size_t(i) >= candidates.size()) return std::nullopt;
  return candidates[size_t(i)];
}

// Only slots with a result in this row are offered. One chosen slot opens its graph alone; several
// need a common sampling rate before they are compared.
void CResultsDlg::ShowRowGraph(int row) {
  if (row < 0 || row >= kRows) return;
  std::vector<int> listed;
  for (int s = 0; s < kSlots; ++s)
    if (slots_[size_t(s)].get(row)) listed.push_back(s);
  if (listed.empty()) {
    ui_.message(Std(texts::kNoDataForTest), SaidStd(said::kInfo), MessageIcon::Information);
    return;
  }
  std::vector<int> chosen = listed;
  if (listed.size() > 1) {
    std::optional<std::vector<int>> among = ChooseAmong(listed);
    if (!among || among->empty()) return;
    chosen = std::move(*among);
  }
  if (chosen.size() == 1) {
    Show(this, *slots_[size_t(chosen.front())].get(row), false, true);
    return;
  }
  std::vector<TestData*> results;
  for (int s : chosen) results.push_back(slots_[size_t(s)].get(row));
  const int rate = results.front()->format.sampleRate;
  for (const TestData* r : results)
    if (r->format.sampleRate != rate) {
      ui_.message(Std(texts::kRatesIncompatible), SaidStd(said::kCompareCaption), MessageIcon::Warning);
      return;
    }
  ShowComparison(this, results, ui_);
}

// Compares in global coordinates, because the click may land on any child of the dialog and each
// cell is mapped to the screen.
std::optional<std::pair<int, int>> CResultsDlg::HitTest(const QPoint& globalPos) const {
  for (int r = 0; r < kRows; ++r)
    for (int s = 0; s < kSlots; ++s) {
      const QLabel* c = cells_[size_t(r)][size_t(s)];
      const QRect screen(c->mapToGlobal(QPoint(0, 0)), c->size());
      if (screen.contains(globalPos)) return std::make_pair(r, s);
    }
  return std::nullopt;
}

void CResultsDlg::contextMenuEvent(QContextMenuEvent* event) {
  OnContextMenu(event->globalPos());
  event->accept();
}

void CResultsDlg::OnContextMenu(const QPoint& globalPos) {
  const std::optional<std::pair<int, int>> hit = HitTest(globalPos);
  if (!hit) {
    ui_.message(Std(texts::kClickAResult), SaidStd(said::kInfo), MessageIcon::Information);
    return;
  }
  // Kept for ContextCommand, which runs after the menu closes.
  hitRow_ = hit->first;
  hitSlot_ = hit->second;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("menu150"));
  menu.addAction(texts::kShowGraph.text())->setData(kShowGraph);
  menu.addAction(texts::kShowDetails.text())->setData(kShowDetails);
  menu.addAction(texts::kShowGraphAndDetails.text())->setData(kShowGraphAndDetails);
  QAction* chosen = nullptr;
  // The action is taken from the triggered signal, or from the value exec returns when that signal
  // did not set it.
  connect(&menu, &QMenu::triggered, this, [&chosen](QAction* action) { chosen = action; });
  if (QAction* returned = menu.exec(globalPos); !chosen) chosen = returned;
  if (chosen) ContextCommand(chosen->data().toInt());
}

void CResultsDlg::ContextCommand(int command) {
  // The result is looked up again and may be missing, in which case nothing is shown.
  if (hitRow_ < 0 || hitSlot_ < 0) return;
  TestData* result = slots_[size_t(hitSlot_)].get(hitRow_);
  if (!result) return;
  switch (command) {
    case kShowGraph: Show(this, *result, false, true); break;
    case kShowDetails: Show(this, *result, true, false); break;
    case kShowGraphAndDetails: Show(this, *result, true, true); break;
    default: break;
  }
}

void CResultsDlg::closeEvent(QCloseEvent* event) {
  if (BackgroundJob::AnyRunning()) {  // a report may be reading the slots
    event->ignore();
    return;
  }
  // When askBeforeClose_ is set, the window closes only if the user accepts the confirmation
  // dialog.
  if (askBeforeClose_) {
    CCloseResultsDlg confirm(this);
    if (ExecModal(confirm) != QDialog::Accepted) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

// Escape and other rejects go through close, so closeEvent's checks apply and the window is
// deleted rather than only hidden.
void CResultsDlg::reject() { close(); }

// An open window is reused, and parent, ui and fileFilter are used only when a new one is made.
// Either way the window is raised and activated.
CResultsDlg* OpenResultsWindow(QWidget* parent, UserInteraction& ui, int* fileFilter) {
  QPointer<CResultsDlg>& window = OpenWindow();
  if (!window) {
    window = new CResultsDlg(parent, ui, fileFilter);
    window->show();
  }
  window->raise();
  window->activateWindow();
  return window.data();
}

// Null while no results window exists.
CResultsDlg* ResultsWindow() { return OpenWindow().data(); }

}  // namespace tsaa::ui
