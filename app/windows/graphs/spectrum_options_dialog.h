// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Spectrum window options": legend and info on or off, tops-only drawing of
// spectra, and a level offset for one curve of the graph.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tsaa {

struct SpectrumPlot;
class UserInteraction;

class CSpectrumOptDlg : public QDialog {
  Q_OBJECT

 public:
  // Edits `plot` when accepted. `ui` shows a rejected entry (null: a Qt message box).
  CSpectrumOptDlg(SpectrumPlot& plot, QWidget* parent = nullptr, UserInteraction* ui = nullptr);

  // OK: checks the entries; when they hold, writes them into the plot and
  // closes the dialog. False (dialog still open) after a rejected entry.
  bool TryAccept();

  QCheckBox* labelsBox() const { return labels_; }
  QCheckBox* infoBox() const { return info_; }
  QCheckBox* topsBox() const { return tops_; }
  QSpinBox* graphNumber() const { return graph_; }
  QLineEdit* offsetEdit() const { return offset_; }

 private:
  void ShowOffsetOf(int graphNumber);

  SpectrumPlot& plot_;
  UserInteraction* ui_;
  QCheckBox* labels_;
  QCheckBox* info_;
  QCheckBox* tops_;
  QSpinBox* graph_;
  QLineEdit* offset_;
};

}  // namespace tsaa
