// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/results/detail_dialogs.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "app/results/test_data.h"

namespace tsaa::ui {

namespace {

// A figure that was not measured shows as "-", the -400 dB of digital silence as "-inf".
QString Format(const char* fmt, float value) {
  // Non-finite values are tested first because -infinity would also pass the silence test below;
  // NaN or ±infinity shows as "-".
  if (!std::isfinite(value)) return QString::fromLatin1(kNoMeasurementText);
  // Any value at or below -400 dB counts as silence, for example -400.0 gives the silence text
  // while -399.9 is formatted with `fmt`.
  if (value <= -400.0f) return QString::fromLatin1(kSilenceText);
  char text[64];
  std::snprintf(text, sizeof text, fmt, double(value));
  return QString::fromLatin1(text);
}

// The two-value form has no silence case; if either value is non-finite, the whole box shows "-"
// rather than half a figure.
QString Format(const char* fmt, float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return QString::fromLatin1(kNoMeasurementText);
  char text[96];
  std::snprintf(text, sizeof text, fmt, double(a), double(b));
  return QString::fromLatin1(text);
}

// A two-box line: left box id, right box id = left + 8.
DetailLine Pair(WindowText label, int leftId, const char* fmt, const FigurePair& v, WindowText unit) {
  // The right channel's box identifier is the left one plus 8, so left 1023 pairs with right 1031
  // and 1025 with 1033.
  return {label, leftId, Format(fmt, v[0]), leftId + 8, Format(fmt, v[1]), unit};
}

// A two-box line of percent figures, each as precise as the results window shows it.
DetailLine PercentPair(WindowText label, int leftId, const FigurePair& v) {
  // The format is chosen per value, so the left and right boxes can show a different number of
  // decimals when their magnitudes differ.
  return {label, leftId, Format(PercentFormat(v[0]), v[0]), leftId + 8, Format(PercentFormat(v[1]), v[1]),
          texts::kUnitPercent};
}

// Builds a two-channel dialog; with `crosstalk` the column headings name the direction of leakage
// instead of the channel.
DetailContent TwoColumns(int id, WindowText caption, std::vector<DetailLine> lines, bool crosstalk = false) {
  DetailContent c;
  c.dialogId = id;
  c.caption = caption;
  c.twoChannels = true;
  c.leftHeading = crosstalk ? texts::kLeftToRight : texts::kLeft;
  c.rightHeading = crosstalk ? texts::kRightToLeft : texts::kRight;
  c.lines = std::move(lines);
  return c;
}

}  // namespace

// Picks the figures by `result.kind()`; each static_cast relies on the kind matching the concrete
// result type.
std::optional<DetailContent> DetailContentFor(const TestData& result) {
  using namespace texts;
  switch (result.kind()) {
    // FR, FRS and ThdAc all share dialog 139 and read the same ResponseTestData fields.
    case ResultKind::FR:
    case ResultKind::FRS:
    case ResultKind::ThdAc: {
      const auto& r = static_cast<const ResponseTestData&>(result);
      DetailContent c;
      c.dialogId = 139;
      c.caption = kFrCaption;
      // Single-channel lines: right id 0 means no right box, and each box holds a max and a min,
      // e.g. 1.234 and -0.456 give "+1.23, -0.46".
      c.lines = {{kDeviationsBand, 1023, Format("%+1.2f, %+1.2f", r.maxBand, r.minBand), 0, {}, kUnitDb},
                 {kDeviationsFull, 1025, Format("%+1.2f, %+1.2f", r.maxFull, r.minFull), 0, {}, kUnitDb}};
      return c;
    }
    case ResultKind::Noise: {
      const auto& r = static_cast<const TestDataNoise&>(result);
      return TwoColumns(140, kNoiseCaption,
                        {Pair(kNoiseRms, 1023, "%1.1f", r.rms, kUnitDb), Pair(kNoiseRmsA, 1025, "%1.1f", r.rmsA, kUnitDbA),
                         Pair(kPeakValue, 1027, "%1.1f", r.peak, kUnitDbFs),
                         Pair(kDcOffset, 1029, "%+1.2f", r.dcOffset, kUnitPercent)});
    }
    // Identifier 1027 is skipped, so the DC offset keeps 1029, the same box id it has in the noise
    // dialog.
    case ResultKind::DR: {
      const auto& r = static_cast<const TestDataDR&>(result);
      return TwoColumns(1340, kDrCaption,
                        {Pair(kDr, 1023, "%1.1f", r.dr, kUnitDb), Pair(kDrA, 1025, "%1.1f", r.drA, kUnitDbA),
                         Pair(kDcOffset, 1029, "%+1.2f", r.dcOffset, kUnitPercent)});
    }
    case ResultKind::THD: {
      const auto& r = static_cast<const TestDataTHD&>(result);
      return TwoColumns(1341, kThdCaption,
                        {PercentPair(kThd, 1023, r.thd), PercentPair(kThdN, 1025, r.thdN),
                         PercentPair(kThdNA, 1027, r.thdNA)});
    }
    case ResultKind::IMD: {
      const auto& r = static_cast<const TestDataIMD&>(result);
      return TwoColumns(1350, kImdCaption, {PercentPair(kImdN, 1023, r.imdN), PercentPair(kImdNA, 1025, r.imdNA)});
    }
    case ResultKind::CT: {
      const auto& r = static_cast<const TestDataCT&>(result);
      // Passing true makes the headings read left-to-right and right-to-left.
      return TwoColumns(1351, kCtCaption,
                        {Pair(kCt100, 1023, "%1.1f", r.crosstalk100, kUnitDb),
                         Pair(kCt1k, 1025, "%1.1f", r.crosstalk1k, kUnitDb),
                         Pair(kCt10k, 1027, "%1.1f", r.crosstalk10k, kUnitDb)},
                        true);
    }
    case ResultKind::ImdSwept: {
      const auto& r = static_cast<const TestDataImdSwept&>(result);
      return TwoColumns(1370, kImdSweptCaption,
                        {PercentPair(kImd5k, 1023, r.imd5k), PercentPair(kImd10k, 1025, r.imd10k),
                         PercentPair(kImd15k, 1027, r.imd15k)});
    }
    // Calibration has no detail dialog; it falls through to the empty result.
    case ResultKind::Calibrat: break;
  }
  return std::nullopt;
}

CStatDlg::CStatDlg(QWidget* parent, DetailContent content) : QDialog(parent), content_(std::move(content)) {
  // The "d<id>" object name and the dialogId property let the dialog be found by its numeric
  // identifier.
  setObjectName(QStringLiteral("d%1").arg(content_.dialogId));
  setProperty("dialogId", content_.dialogId);
  setAttribute(Qt::WA_DeleteOnClose);
  texts_.WindowTitle(this, content_.caption);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  const bool two = content_.twoChannels;
  // The heading row 0 exists only with two channels; figure lines start at row 1 either way,
  // leaving row 0 empty otherwise.
  if (two) {
    auto* l = texts_.Text(new QLabel(this), content_.leftHeading);
    auto* r = texts_.Text(new QLabel(this), content_.rightHeading);
    l->setAlignment(Qt::AlignCenter);
    r->setAlignment(Qt::AlignCenter);
    grid->addWidget(l, 0, 1);
    grid->addWidget(r, 0, 2);
  }
  int row = 1;
  for (const DetailLine& line : content_.lines) {
    grid->addWidget(texts_.Text(new QLabel(this), line.label), row, 0);
    // The lambda captures `row` by reference, so each box lands on the line currently being built.
    auto addBox = [&](int id, const QString& text, int column) {
      auto* box = new QLineEdit(text, this);
      box->setObjectName(QStringLiteral("c%1").arg(id));
      box->setProperty("controlId", id);
      box->setReadOnly(true);
      box->setAlignment(Qt::AlignCenter);
      // Single-channel boxes are wider because they hold two figures each.
      box->setMinimumWidth(two ? 80 : 130);
      grid->addWidget(box, row, column);
    };
    addBox(line.leftId, line.left, 1);
    // With no right box, the unit moves from column 3 to column 2 so it sits right after the
    // single box.
    if (line.rightId) addBox(line.rightId, line.right, 2);
    grid->addWidget(texts_.Text(new QLabel(this), line.unit), row, two ? 3 : 2);
    ++row;
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void CStatDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) texts_.Apply();
  QDialog::changeEvent(event);
}

QLineEdit* CStatDlg::box(int id) const {
  // Only direct children are searched; the boxes are created with the dialog as parent, and the
  // name "c<id>" matches the one set in the constructor.
  return findChild<QLineEdit*>(QStringLiteral("c%1").arg(id), Qt::FindDirectChildrenOnly);
}

QString CStatDlg::boxText(int id) const {
  const QLineEdit* b = box(id);
  // An unknown identifier yields an empty string rather than a null dereference.
  return b ? b->text() : QString();
}

CStatDlg* ShowDetails(QWidget* parent, const TestData& result) {
  std::optional<DetailContent> content = DetailContentFor(result);
  // Calibration returns null before any dialog is created.
  if (!content) return nullptr;
  CStatDlg* dialog = nullptr;
  switch (result.kind()) {
    case ResultKind::Noise: dialog = new CStatNoiseDlg(parent, std::move(*content)); break;
    case ResultKind::DR: dialog = new CStatDRDlg(parent, std::move(*content)); break;
    case ResultKind::THD: dialog = new CStatTHDDlg(parent, std::move(*content)); break;
    case ResultKind::IMD: dialog = new CStatIMDDlg(parent, std::move(*content)); break;
    case ResultKind::CT: dialog = new CStatCTDlg(parent, std::move(*content)); break;
    case ResultKind::ImdSwept: dialog = new CStatImdSweptDlg(parent, std::move(*content)); break;
    // The default branch covers FR, FRS and ThdAc, the kinds that share the frequency-response
    // content.
    default: dialog = new CStatFRDlg(parent, std::move(*content)); break;
  }
  // The dialog is modeless and deletes itself on close, so the returned pointer is valid only
  // until the user closes it.
  dialog->setModal(false);
  dialog->show();
  return dialog;
}

}  // namespace tsaa::ui
