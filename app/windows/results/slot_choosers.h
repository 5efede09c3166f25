// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small modal dialogs of the results window: the slot choosers, the two
// result-file text dialogs, the paste choice and the close confirmation.
// Every one of them runs through ExecModal, so a test (or anything else that
// has to answer them without a person) can look at each before it runs.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tsaa {
class UserInteraction;
struct ResultFileHeader;
}  // namespace tsaa

namespace tsaa::ui {

// Called with every dialog ExecModal runs, just before it runs.
using ModalDialogHook = std::function<void(QDialog&)>;
void SetModalDialogHook(ModalDialogHook hook);
// The hook (when set), then exec(); returns exec()'s result.
int ExecModal(QDialog& dialog);

// Destination of stored results: one of the four slots and a new slot name.
class CSelectSlotDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 151;
  static constexpr int kListId = 1061;
  static constexpr int kNameId = 1066;
  static constexpr int kNameLength = 60;

  // `preselect`: the slot selected at first, -1 for none.
  CSelectSlotDlg(QWidget* parent, const std::array<QString, 4>& slotNames, const QString& name, int preselect,
                 UserInteraction& ui);
  int slot() const;  // -1 when nothing is selected
  QString name() const;
  QListWidget* list() const { return list_; }
  QLineEdit* nameEdit() const { return name_; }
  QPushButton* okButton() const { return ok_; }

  // Without a selection: "Please select the slot." and the dialog stays.
  void accept() override;

 private:
  UserInteraction& ui_;
  QListWidget* list_;
  QLineEdit* name_;
  QPushButton* ok_;
};

// One slot out of the caller's items ("%d: %s"); the first is selected at first.
class CSelectSlotSaveDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 1356;
  static constexpr int kListId = 1061;

  // A non-empty `caption` replaces "Select slot".
  CSelectSlotSaveDlg(QWidget* parent, const QStringList& items, UserInteraction& ui, const QString& caption = {});
  int index() const;  // position in the items, -1 when nothing is selected
  QListWidget* list() const { return list_; }
  QPushButton* okButton() const { return ok_; }
  void accept() override;

 private:
  UserInteraction& ui_;
  QListWidget* list_;
  QPushButton* ok_;
};

// Several slots out of the caller's items, all selected at first.
class CSelectMultipleSlotsDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 1354;
  static constexpr int kListId = 1061;

  CSelectMultipleSlotsDlg(QWidget* parent, const QStringList& items, UserInteraction& ui);
  std::vector<int> indices() const;  // positions in the items, ascending
  QListWidget* list() const { return list_; }
  QPushButton* okButton() const { return ok_; }
  // Without a selection: "Please select some slots." and the dialog stays.
  void accept() override;

 private:
  UserInteraction& ui_;
  QListWidget* list_;
  QPushButton* ok_;
};

// The three texts of a result file: editable when saving, read-only when loading.
class CSavedSAVFileDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 1355;
  static constexpr int kDeviceId = 1072;
  static constexpr int kConditionsId = 1074;
  static constexpr int kCommentsId = 1077;
  static constexpr int kTextLength = 49;

  explicit CSavedSAVFileDlg(QWidget* parent);
  void setTexts(const QString& device, const QString& conditions, const QString& comments);
  QString device() const;
  QString conditions() const;
  QString comments() const;
  QLineEdit* deviceEdit() const { return device_; }
  QLineEdit* conditionsEdit() const { return conditions_; }
  QPlainTextEdit* commentsEdit() const { return comments_; }

 protected:
  // Slots 0..5: caption, three labels, OK, Cancel; `firstSlot` is the caption's.
  CSavedSAVFileDlg(QWidget* parent, int firstSlot, const char* caption, bool readOnly);

 private:
  QLineEdit* device_;
  QLineEdit* conditions_;
  QPlainTextEdit* comments_;
};

// "Load test results?": the header's texts, read-only, OK or Cancel.
class COpenedSAVFileDlg : public CSavedSAVFileDlg {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 153;
  COpenedSAVFileDlg(QWidget* parent, const ResultFileHeader& header);
};

// "How to paste results?": Add (accepted) merges, Clear (rejected) replaces.
class CBlendDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 1361;
  explicit CBlendDlg(QWidget* parent);
  QPushButton* addButton() const { return add_; }
  QPushButton* clearButton() const { return clear_; }

 private:
  QPushButton* add_;
  QPushButton* clear_;
};

// "Close results?": OK closes the results window.
class CCloseResultsDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kDialogId = 188;
  explicit CCloseResultsDlg(QWidget* parent);
};

// "%d: %s" items for the listed slots (numbers from 1).
QStringList SlotItems(const std::vector<int>& listed, const std::array<QString, 4>& slotNames);

// A plain-text edit keeps at most `length` characters.
void LimitPlainText(QPlainTextEdit* edit, int length);

}  // namespace tsaa::ui
