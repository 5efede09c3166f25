// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/job_texts.h"
#include "app/windows/audio/modes_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/slot_text.h"
#include "app/base/user_interaction.h"

namespace tsaa {

namespace {

// Built-in English for slot 166, one legend entry per "\n"-separated line; the constructor splits
// it at those breaks to slip in one more entry.
constexpr const char* kLegend =
    "    LEGEND:\nD - full duplex mode,\nP - playback,\nR - recording,\nP,R - playback and recording,\nN/A - not "
    "supported mode.";

}  // namespace

CTestHiResDlg::CTestHiResDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(SlotText(168, "Test supported sound card modes"));
  // Checked by default, so pressing OK without touching the box asks for the 192 kHz modes too.
  hiRes_ = new QCheckBox(SlotText(169, "Test 192 kHz modes (can run unstable on some sound cards)"), this);
  hiRes_->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(SlotText(170, "OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(SlotText(171, "Cancel"));
  // OK and Cancel end exec() with Accepted and Rejected; RunModesDialog tests only on Accepted.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* v = new QVBoxLayout(this);
  v->addWidget(hiRes_);
  v->addWidget(buttons);
}

bool CTestHiResDlg::test192k() const { return hiRes_->isChecked(); }

// Grid row 0 holds the rate headings and column 0 the format names, so the cell for rate r and
// format f sits at grid row f + 1, column r + 1.
CAvailModesDlg::CAvailModesDlg(const ModesTable& table, QWidget* parent) : QDialog(parent) {
  setWindowTitle(SlotText(156, "Supported soundcard modes (STEREO)"));
  const std::array<QString, 4> columns{SlotText(157, "44.1 kHz"), SlotText(158, "48 kHz"), SlotText(159, "96 kHz"),
                                       SlotText(160, "192 kHz")};
  const std::array<QString, 5> rows{SlotText(161, "8 bits"), SlotText(162, "16 bits"),
                                    SlotText(163, "24 bits (3-byte packed)"), SlotText(164, "32 bits (4-byte PCM)"),
                                    SlotText(165, "32 bits (IEEE float)")};
  auto* grid = new QGridLayout;
  // Here `r` counts the four rate columns; the header cells go into row 0 from column 1 on.
  for (int r = 0; r < 4; ++r) {
    auto* head = new QLabel(columns[size_t(r)], this);
    head->setAlignment(Qt::AlignCenter);
    grid->addWidget(head, 0, r + 1);
  }
  for (int f = 0; f < 5; ++f) {
    grid->addWidget(new QLabel(rows[size_t(f)], this), f + 1, 0);
    for (int r = 0; r < 4; ++r) {
      // The verdict of rate r and format f comes from the table as a Latin-1 string; the cell is
      // read-only, so it only displays it.
      auto* cell = new QLineEdit(QString::fromLatin1(ModeVerdictText(table.at(r, f))), this);
      cell->setReadOnly(true);
      cell->setAlignment(Qt::AlignCenter);
      cell->setMaximumWidth(64);
      // Rate-major index: rate 2 (96 kHz) with format 1 (16 bits) gives 2 * 5 + 1 = 11; cellText
      // uses the same formula, and 4 * 5 = 20 matches the array size.
      cells_[size_t(r * 5 + f)] = cell;
      grid->addWidget(cell, f + 1, r + 1);
    }
  }
  // The line of a rate the sound server converts goes under the full-duplex line.
  QStringList lines = SlotText(166, kLegend).split(QLatin1Char('\n'));
  // Position 2 falls after the heading line and the full-duplex line; std::min keeps the insert
  // valid when a translated legend has fewer lines, and then appends the entry at the end. The
  // comma matches the other entries.
  lines.insert(std::min<qsizetype>(2, lines.size()), SlotText(kModesResampledLegendSlot, kModesResampledLegend) + ",");
  // The joined text is kept so legendText() returns exactly what the label shows.
  legend_ = lines.join(QLatin1Char('\n'));
  auto* legend = new QLabel(legend_, this);
  legend->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(SlotText(167, "OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addLayout(grid);
  top->addSpacing(16);
  top->addWidget(legend);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(buttons);
}

QString CAvailModesDlg::cellText(int rateIndex, int formatIndex) const {
  // Indices outside 0 .. 3 and 0 .. 4 give an empty string instead of reading past cells_.
  if (rateIndex < 0 || rateIndex > 3 || formatIndex < 0 || formatIndex > 4) return {};
  return cells_[size_t(rateIndex * 5 + formatIndex)]->text();
}

bool RunModesDialog(QWidget* parent, AudioDeviceManager& manager, UserInteraction& ui) {
  bool test192k = true;
  {
    // The question dialog lives in its own block, so it is gone before the test starts.
    CTestHiResDlg ask(parent);
    // A cancelled or closed question returns false without running any test.
    if (ask.exec() != QDialog::Accepted) return false;
    test192k = ask.test192k();
  }
  const ModesTable table = RunModesTest(manager, ui, test192k);
  CAvailModesDlg show(table, parent);
  // The table's result is ignored; after the test ran the function always returns true.
  show.exec();
  return true;
}

PingResult ShowPing(AudioDeviceManager& manager, UserInteraction& ui) {
  // The ping runs first; its result is both shown in the message box and handed back to the
  // caller.
  const PingResult result = Ping(manager, ui);
  ui.message(PingText(result, &ui), ui.words(said::kPingCaption), MessageIcon::Information);
  return result;
}

}  // namespace tsaa
