// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/slot_choosers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/slot_text.h"
#include "app/base/user_interaction.h"
#include "app/results/result_file.h"
#include "app/windows/base/caption_width.h"
#include "app/windows/base/window_texts.h"

namespace tsaa::ui {

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation;
// it stays an empty std::function until SetModalDialogHook is called.
ModalDialogHook& Hook() {
  static ModalDialogHook hook;
  return hook;
}

// The object name "c<id>" (for example "c1061") and the "controlId" property let a hook find a
// control by its identifier.
void Tag(QWidget* w, int id) {
  w->setObjectName(QStringLiteral("c%1").arg(id));
  w->setProperty("controlId", id);
}

void Prepare(QDialog* d, int dialogId) {
  d->setObjectName(QStringLiteral("d%1").arg(dialogId));
  d->setProperty("dialogId", dialogId);
  d->setModal(true);
}

// OK and Cancel with the texts of two language slots.
QDialogButtonBox* OkCancel(QDialog* d, int okSlot, int cancelSlot, QPushButton** ok = nullptr) {
  // OK is the default button, so Enter accepts. The button box signals go to the virtual accept()
  // and reject(), so the choosers' overridden accept() can refuse to close.
  auto* box = new QDialogButtonBox(d);
  QPushButton* okButton = box->addButton(SlotText(okSlot, "OK"), QDialogButtonBox::AcceptRole);
  box->addButton(SlotText(cancelSlot, "Cancel"), QDialogButtonBox::RejectRole);
  okButton->setDefault(true);
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  if (ok) *ok = okButton;
  return box;
}

// Every list is tagged 1061, matching kListId in all three choosers. MultiSelection toggles an
// item on each click without needing Ctrl.
QListWidget* SlotList(QDialog* d, const QStringList& items, bool multiple) {
  auto* list = new QListWidget(d);
  Tag(list, 1061);
  list->addItems(items);
  list->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  list->setMinimumWidth(260);
  return list;
}

void Remind(UserInteraction& ui, const WindowText& text) {
  ui.message(Std(text), SaidStd(said::kInfo), MessageIcon::Information);
}

}  // namespace

// Passing an empty function removes the hook.
void SetModalDialogHook(ModalDialogHook hook) { Hook() = std::move(hook); }

int ExecModal(QDialog& dialog) {
  // The dialog is widened to at least the caption's width, so the window title is not cut off.
  if (dialog.minimumWidth() < CaptionWidth(dialog)) dialog.setMinimumWidth(CaptionWidth(dialog));
  if (Hook()) Hook()(dialog);
  return dialog.exec();
}

// Slots outside 0..3 are skipped, so the items may be fewer than `listed`. For example, {1, 3}
// gives "2: <name 1>" and "4: <name 3>".
QStringList SlotItems(const std::vector<int>& listed, const std::array<QString, 4>& slotNames) {
  QStringList items;
  for (int s : listed)
    if (s >= 0 && s < 4) items << QStringLiteral("%1: %2").arg(s + 1).arg(slotNames[size_t(s)]);
  return items;
}

void LimitPlainText(QPlainTextEdit* edit, int length) {
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, length] {
    const QString text = edit->toPlainText();
    if (text.size() <= length) return;
    // setPlainText would emit textChanged again. Blocking it keeps this handler from running twice
    // and keeps other listeners from getting a second change.
    QSignalBlocker block(edit);
    edit->setPlainText(text.left(length));
    // setPlainText puts the cursor at the start, so it is moved back to the end. Pasting 60
    // characters with a length of 49 keeps the first 49.
    edit->moveCursor(QTextCursor::End);
  });
}

// ---------------------------------------------------------------------------

CSelectSlotDlg::CSelectSlotDlg(QWidget* parent, const std::array<QString, 4>& slotNames, const QString& name,
                               int preselect, UserInteraction& ui)
    : QDialog(parent), ui_(ui) {
  // In class scope kDialogId is CSelectSlotDlg's own value, 151.
  Prepare(this, kDialogId);
  setWindowTitle(SlotText(188, "Select slot"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SlotText(189, "Please select the destination slot for results:"), this));
  list_ = SlotList(this, SlotItems({0, 1, 2, 3}, slotNames), false);
  // A `preselect` outside 0..3 leaves nothing selected, so the user must pick a slot before OK is
  // accepted.
  if (preselect >= 0 && preselect < 4) list_->setCurrentRow(preselect);
  else list_->clearSelection();
  layout->addWidget(list_);
  layout->addWidget(new QLabel(SlotText(190, "New slot name:"), this));
  name_ = new QLineEdit(this);
  Tag(name_, kNameId);
  name_->setMaxLength(kNameLength);
  name_->setText(name);
  layout->addWidget(name_);
  layout->addWidget(OkCancel(this, 191, 192, &ok_));
}

// This reads the selection, not the current row, so a current but deselected row counts as
// nothing, giving -1.
int CSelectSlotDlg::slot() const {
  const auto selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->row(selected.front());
}

QString CSelectSlotDlg::name() const { return name_->text(); }

// Returning without calling QDialog::accept keeps the dialog open after the reminder.
void CSelectSlotDlg::accept() {
  if (slot() < 0) {
    Remind(ui_, texts::kSelectTheSlot);
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------

CSelectSlotSaveDlg::CSelectSlotSaveDlg(QWidget* parent, const QStringList& items, UserInteraction& ui,
                                       const QString& caption)
    : QDialog(parent), ui_(ui) {
  Prepare(this, kDialogId);
  setWindowTitle(caption.isEmpty() ? SlotText(197, "Select slot") : caption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SlotText(198, "Please select one slot:"), this));
  list_ = SlotList(this, items, false);
  // With no items nothing can be selected, so OK only shows the reminder and only Cancel closes.
  if (!items.isEmpty()) list_->setCurrentRow(0);
  layout->addWidget(list_);
  layout->addWidget(OkCancel(this, 199, 200, &ok_));
}

int CSelectSlotSaveDlg::index() const {
  const auto selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->row(selected.front());
}

void CSelectSlotSaveDlg::accept() {
  if (index() < 0) {
    Remind(ui_, texts::kSelectTheSlot);
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------

CSelectMultipleSlotsDlg::CSelectMultipleSlotsDlg(QWidget* parent, const QStringList& items, UserInteraction& ui)
    : QDialog(parent), ui_(ui) {
  Prepare(this, kDialogId);
  setWindowTitle(SlotText(193, "Select slots"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SlotText(194, "Please select several source slots for comparison:"), this));
  list_ = SlotList(this, items, true);
  // Every item starts selected; indices() walks the rows in order, so its result is ascending.
  list_->selectAll();
  layout->addWidget(list_);
  layout->addWidget(OkCancel(this, 195, 196, &ok_));
}

std::vector<int> CSelectMultipleSlotsDlg::indices() const {
  std::vector<int> out;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) out.push_back(i);
  return out;
}

void CSelectMultipleSlotsDlg::accept() {
  if (indices().empty()) {
    Remind(ui_, texts::kSelectSomeSlots);
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------

CSavedSAVFileDlg::CSavedSAVFileDlg(QWidget* parent) : CSavedSAVFileDlg(parent, 118, "Saving test results", false) {
  // The protected constructor only sets modality, so each public constructor calls Prepare itself
  // with its own class's kDialogId: 1355 here, 153 for COpenedSAVFileDlg.
  Prepare(this, kDialogId);
  // These are the save form's initial texts, with an empty comment.
  setTexts(QStringLiteral("My sound card"), QStringLiteral("? Hz, ? bits"), QString());
}

CSavedSAVFileDlg::CSavedSAVFileDlg(QWidget* parent, int firstSlot, const char* caption, bool readOnly)
    : QDialog(parent) {
  setModal(true);
  setWindowTitle(SlotText(firstSlot, caption));
  auto* form = new QFormLayout;
  device_ = new QLineEdit(this);
  Tag(device_, kDeviceId);
  conditions_ = new QLineEdit(this);
  Tag(conditions_, kConditionsId);
  comments_ = new QPlainTextEdit(this);
  Tag(comments_, kCommentsId);
  // The comment box is fixed at three text lines plus 12 pixels of frame and margin.
  comments_->setFixedHeight(comments_->fontMetrics().lineSpacing() * 3 + 12);
  for (QLineEdit* e : {device_, conditions_}) {
    // Line edits enforce kTextLength (49) through maxLength. QPlainTextEdit has no such limit,
    // which is why LimitPlainText is used below.
    e->setMaxLength(kTextLength);
    e->setReadOnly(readOnly);
    e->setMinimumWidth(280);
  }
  comments_->setReadOnly(readOnly);
  LimitPlainText(comments_, kTextLength);
  // Language slots follow the caption's slot: with 118 the labels are 119 to 121, OK is 122 and
  // Cancel is 123; with 112 they are 113 to 117.
  form->addRow(SlotText(firstSlot + 1, "Soundcard/device name:"), device_);
  form->addRow(SlotText(firstSlot + 2, "Testing conditions:"), conditions_);
  form->addRow(SlotText(firstSlot + 3, "Comments:"), comments_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this, firstSlot + 4, firstSlot + 5));
}

void CSavedSAVFileDlg::setTexts(const QString& device, const QString& conditions, const QString& comments) {
  device_->setText(device);
  conditions_->setText(conditions);
  // Comments longer than 49 characters are cut before being shown, the same limit the line edits
  // apply to their own texts.
  comments_->setPlainText(comments.left(kTextLength));
}

QString CSavedSAVFileDlg::device() const { return device_->text(); }
QString CSavedSAVFileDlg::conditions() const { return conditions_->text(); }
QString CSavedSAVFileDlg::comments() const { return comments_->toPlainText(); }

COpenedSAVFileDlg::COpenedSAVFileDlg(QWidget* parent, const ResultFileHeader& header)
    : CSavedSAVFileDlg(parent, 112, "Load test results?", true) {
  Prepare(this, kDialogId);
  // fromStdString reads the header's std::string texts as UTF-8.
  setTexts(QString::fromStdString(header.deviceName), QString::fromStdString(header.conditions),
           QString::fromStdString(header.comments));
}

// ---------------------------------------------------------------------------

CBlendDlg::CBlendDlg(QWidget* parent) : QDialog(parent) {
  Prepare(this, kDialogId);
  setWindowTitle(SlotText(183, "How to paste results?"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SlotText(184, "Press \"Add\" to add new results to the old ones,"), this));
  layout->addWidget(
      new QLabel(SlotText(185, "press \"Clear\" to erase all the old results and paste new results."), this));
  auto* box = new QDialogButtonBox(this);
  // Add ends exec() with Accepted and Clear with Rejected. Escape or the close button also reject,
  // so they give the same answer as Clear.
  add_ = box->addButton(SlotText(186, "Add"), QDialogButtonBox::AcceptRole);
  clear_ = box->addButton(SlotText(187, "Clear"), QDialogButtonBox::RejectRole);
  add_->setDefault(true);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
}

CCloseResultsDlg::CCloseResultsDlg(QWidget* parent) : QDialog(parent) {
  Prepare(this, kDialogId);
  setWindowTitle(SlotText(124, "Close results?"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(SlotText(125, "Are you sure you want to close and discard all the results?"), this));
  // OK accepts and Cancel rejects. The caller decides what an accepted result does.
  layout->addWidget(OkCancel(this, 126, 127));
}

}  // namespace tsaa::ui
