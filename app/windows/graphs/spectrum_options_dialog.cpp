// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/spectrum_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/base/slot_text.h"
#include "app/graphs/spectrum_plot.h"
#include "app/windows/graphs/number_entry.h"

namespace tsaa {

// Builds the labels group, the graph group and the OK button, then loads the plot's current flags
// and the offset of graph 1. Nothing is written to the plot until TryAccept succeeds.
CSpectrumOptDlg::CSpectrumOptDlg(SpectrumPlot& plot, QWidget* parent, UserInteraction* ui)
    : QDialog(parent), plot_(plot), ui_(ui) {
  setWindowTitle(SlotText(213, "Spectrum window options"));

  auto* labelsGroup = new QGroupBox(SlotText(214, "Labels"), this);
  labels_ = new QCheckBox(SlotText(215, "Display soundcard/device name"), labelsGroup);
  info_ = new QCheckBox(SlotText(216, "Display additional info"), labelsGroup);
  auto* lv = new QVBoxLayout(labelsGroup);
  lv->addWidget(labels_);
  lv->addWidget(info_);

  auto* graphGroup = new QGroupBox(SlotText(217, "Spectrum graph"), this);
  tops_ = new QCheckBox(SlotText(218, "Draw only tops of the spectrum"), graphGroup);
  graph_ = new QSpinBox(graphGroup);
  // The spin box counts from 1 and the offsets array from 0. This range keeps graph_->value() - 1
  // a valid index in TryAccept.
  graph_->setRange(1, kPlotOffsets);
  graph_->setValue(1);
  offset_ = new QLineEdit(graphGroup);
  offset_->setMaximumWidth(70);
  auto* offsetRow = new QHBoxLayout;
  offsetRow->addWidget(new QLabel(SlotText(219, "Offset graph #"), graphGroup));
  offsetRow->addWidget(graph_);
  offsetRow->addWidget(new QLabel(SlotText(220, "by"), graphGroup));
  offsetRow->addWidget(offset_);
  offsetRow->addWidget(new QLabel(SlotText(221, "dB"), graphGroup));
  offsetRow->addStretch(1);
  auto* gv = new QVBoxLayout(graphGroup);
  gv->addWidget(tops_);
  gv->addLayout(offsetRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(SlotText(222, "OK"));
  // There is only an OK button. TryAccept calls accept() only when the entry parses, so a bad
  // offset leaves the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });

  auto* v = new QVBoxLayout(this);
  v->addWidget(labelsGroup);
  v->addWidget(graphGroup);
  v->addWidget(buttons);

  // The plot keeps these flags as integers, and any nonzero value counts as on.
  labels_->setChecked(plot_.showLabels != 0);
  info_->setChecked(plot_.showInfo != 0);
  tops_->setChecked(plot_.topsOnly != 0);
  // The offset beside the number is always that of the graph it names, so an
  // OK without changes changes nothing.
  ShowOffsetOf(1);
  // This is connected after the first fill, so the spin box's setValue(1) above triggers no
  // refill.
  connect(graph_, &QSpinBox::valueChanged, this, [this](int n) { ShowOffsetOf(n); });
}

void CSpectrumOptDlg::ShowOffsetOf(int graphNumber) {
  // Clamping keeps the index inside the array even for an unexpected number. For example, graph 3
  // reads offsets[2].
  const int i = std::clamp(graphNumber, 1, kPlotOffsets) - 1;
  // Six significant digits: 2.5 shows as "2.5" and -12.345678 as "-12.3457".
  offset_->setText(QString::number(double(plot_.offsets[size_t(i)]), 'g', 6));
}

bool CSpectrumOptDlg::TryAccept() {
  std::string message;
  // The offset must lie between -100 and 100 dB. On failure `message` holds the reason to show.
  const auto offset = ParseFloatInRange(offset_->text(), -100.0f, 100.0f, &message);
  if (!offset) {
    ShowEntryMessage(ui_, this, message);
    // Focus and a full selection let the user type a replacement at once.
    offset_->setFocus();
    offset_->selectAll();
    return false;
  }
  // Each flag is stored back as exactly 0 or 1.
  plot_.showLabels = labels_->isChecked() ? 1 : 0;
  plot_.showInfo = info_->isChecked() ? 1 : 0;
  plot_.topsOnly = tops_->isChecked() ? 1 : 0;
  // Changing the spin box refills the text, so only the offset of the graph selected when OK is
  // pressed is written.
  plot_.offsets[size_t(graph_->value() - 1)] = *offset;
  accept();
  return true;
}

}  // namespace tsaa
