// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/audio/level_dialogs.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "app/run/calibration.h"

namespace tsaa {

namespace {

// Dialog pixels of the meters and lamps.
constexpr int kMeterTop = 55;
// These are the left and right x edges of each meter in dialog pixels, and paintEvent uses them.
constexpr int kLeftMeterX0 = 30, kLeftMeterX1 = 45;
constexpr int kRightMeterX0 = 72, kRightMeterX1 = 87;
constexpr int kWidth = 310, kHeight = 345;

using ui::WindowText;

// A text wider than its box in the interface language grows the box about its centre.
void Place(QLabel* label, const QString& text, int x, int y, int w, Qt::Alignment align) {
  label->setText(text);
  const int needed = label->fontMetrics().horizontalAdvance(text) + 2;
  if (needed > w && (align & Qt::AlignHCenter)) {
    // Example: w 100 and needed 121 move x left by (21 + 1) / 2 = 11 and set w to 121. Texts that
    // are not centred keep their box.
    x -= (needed - w + 1) / 2;
    w = needed;
  }
  // Every text line is 16 pixels tall.
  label->setGeometry(x, y, w, 16);
  label->setAlignment(align | Qt::AlignVCenter);
}

QLabel* Text(QWidget* parent, const QString& text, int x, int y, int w, Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(parent);
  Place(label, text, x, y, w, align);
  return label;
}

// A caption of a language slot, placed again whenever the language changes.
void Caption(QWidget* parent, ui::TextBindings& texts, WindowText text, int x, int y, int w) {
  auto* label = new QLabel(parent);
  // x and w are captured by value, so each language change places the text starting again from the
  // original box.
  texts.Add([=] { Place(label, text.text(), x, y, w, Qt::AlignHCenter); });
}

QLineEdit* ReadOnlyEdit(QWidget* parent, int x, int y, int w, int h) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setAlignment(Qt::AlignCenter);
  edit->setGeometry(x, y, w, h);
  return edit;
}

}  // namespace

// The dialog is non-modal and deletes itself once closed. onClose is called once, with 1 for Start
// and 2 for any other way of closing.
CStatCalDlg::CStatCalDlg(QWidget* parent, std::function<void(int button)> onClose)
    : QDialog(parent), onClose_(std::move(onClose)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  texts_.WindowTitle(this, {82, "Adjusting levels"});
  setFixedSize(kWidth, kHeight);

  Caption(this, texts_, {83, "Recorded level"}, 14, 14, 100);
  Caption(this, texts_, {84, "Left"}, 18, 36, 40);
  Caption(this, texts_, {85, "Right"}, 60, 36, 40);
  // The scale beside the meters: one text every 5 dB (10 segments, 30 pixels).
  const char* scale[] = {"0", "-5", "-10", "-15", "-20", "-25", "-30"};
  const int bottom = kMeterTop + leftMeter_.height();
  for (int k = 0; k < 7; ++k) {
    // Example: k = 0 gives segment 60, clamped to 59, so y = bottom - 181. k = 1 gives bottom -
    // 154, that is 3 pixels per segment.
    const int segment = 60 - 10 * k;
    const int y = bottom - 3 * std::min(segment, 59) - 4;
    Text(this, QString::fromLatin1(scale[k]), 45, y - 7, 28, Qt::AlignHCenter);
  }
  leftEdit_ = ReadOnlyEdit(this, 14, bottom + 6, 44, 22);
  rightEdit_ = ReadOnlyEdit(this, 58, bottom + 6, 44, 22);
  Caption(this, texts_, {93, "Should be  -1 dB"}, 8, bottom + 30, 110);
  Caption(this, texts_, {94, "(approx.)"}, 8, bottom + 46, 110);

  Caption(this, texts_, {86, "Inter-channel leakage"}, 118, 14, 180);
  // Each caption is centred over its lamp; the lamps are 42 pixels apart.
  Caption(this, texts_, {87, "L \u2190 R"}, 137, 36, 42);
  Caption(this, texts_, {88, "L \u2192 R"}, 179, 36, 42);
  Caption(this, texts_, {89, "Distortion (clipping?)"}, 118, 80, 180);
  Caption(this, texts_, {90, "Left"}, 137, 101, 42);
  Caption(this, texts_, {91, "Right"}, 179, 101, 42);
  Caption(this, texts_, {92, "SUMMARY"}, 118, 152, 180);

  summaryEdit_ = new QPlainTextEdit(this);
  summaryEdit_->setReadOnly(true);
  summaryEdit_->setFocusPolicy(Qt::NoFocus);
  summaryEdit_->setGeometry(114, 216, 186, 76);
  // The hint shows only until the first reading arrives. After that, a language change keeps the
  // reading's summary.
  texts_.Add([this] {
    if (readingShown_) return;
    summaryText = ui::Std(ui::texts::kLevelHint);
    summaryEdit_->setPlainText(QString::fromStdString(summaryText));
  });

  // Start accepts the dialog and Cancel rejects it. Both go through done(), which reports the
  // button.
  start_ = texts_.Text(new QPushButton(this), {95, "Start test"});
  cancel_ = texts_.Text(new QPushButton(this), {96, "Cancel"});
  start_->setGeometry(kWidth - 200, kHeight - 38, 92, 28);
  cancel_->setGeometry(kWidth - 102, kHeight - 38, 92, 28);
  start_->setDefault(true);
  connect(start_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

CStatCalDlg::~CStatCalDlg() = default;

void CStatCalDlg::changeEvent(QEvent* event) {
  // A language change places every bound text again.
  if (event->type() == QEvent::LanguageChange) texts_.Apply();
  QDialog::changeEvent(event);
}

// The reading is kept in the public fields, and paintEvent reads the lamp flags from them.
void CStatCalDlg::ShowReading(const CalibrationReading& r) {
  leftLevel = r.leftLevel;
  rightLevel = r.rightLevel;
  leftText = r.leftText;
  rightText = r.rightText;
  summaryText = r.summaryText;
  readingShown_ = true;
  leakLeft = r.leakLeft;
  leakRight = r.leakRight;
  distortionLeft = r.distortionLeft;
  distortionRight = r.distortionRight;
  levelsOk = r.levelsOk;
  // The meters move once per analysed block, whatever else repaints the window.
  leftMeter_.Update(leftLevel);
  rightMeter_.Update(rightLevel);
  leftEdit_->setText(QString::fromStdString(leftText));
  rightEdit_->setText(QString::fromStdString(rightText));
  summaryEdit_->setPlainText(QString::fromStdString(summaryText));
  // repaint paints at once, rather than queuing a paint like update.
  repaint();
}

void CStatCalDlg::paintEvent(QPaintEvent*) {
  QPainter g(this);
  // One group frame around everything but the buttons, under the meters and lamps.
  QStyleOptionFrame frame;
  frame.initFrom(this);
  // The frame ends at y 298, above the buttons, which start at kHeight - 38 = 307.
  frame.rect = QRect(6, 2, kWidth - 12, 296);
  frame.lineWidth = 1;
  style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &g, this);
  leftMeter_.Paint(g, kLeftMeterX0, kMeterTop, kLeftMeterX1);
  rightMeter_.Paint(g, kRightMeterX0, kMeterTop, kRightMeterX1);
  // Leakage lamps sit in the top row and distortion lamps below them. The larger summary lamp
  // shows whether the levels are right.
  CLevelMeter::PaintLamp(g, 150, 55, 165, 70, FlagLampColour(leakLeft));
  CLevelMeter::PaintLamp(g, 192, 55, 207, 70, FlagLampColour(leakRight));
  CLevelMeter::PaintLamp(g, 150, 120, 165, 135, FlagLampColour(distortionLeft));
  CLevelMeter::PaintLamp(g, 192, 120, 207, 135, FlagLampColour(distortionRight));
  CLevelMeter::PaintLamp(g, 161, 175, 196, 210, SummaryLampColour(levelsOk));
}

void CStatCalDlg::Finish(int button) {
  // finished_ makes the callback run once even when done is reached more than once. The callback
  // is moved out and cleared before it is called, so a call from inside it finds nothing left to
  // run.
  if (finished_) return;
  finished_ = true;
  auto callback = std::move(onClose_);
  onClose_ = nullptr;
  if (callback) callback(button);
}

void CStatCalDlg::done(int result) {
  // Accepted maps to 1. Rejecting or closing the window maps to 2.
  Finish(result == QDialog::Accepted ? 1 : 2);
  QDialog::done(result);
}

// This dialog is non-modal and deletes itself when closed, like CStatCalDlg, and calls onDone once
// however it is closed.
CStatCalExt::CStatCalExt(QWidget* parent, std::function<void()> onDone) : QDialog(parent), onDone_(std::move(onDone)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  texts_.WindowTitle(this, {180, "Adjusting levels"});
  auto* text = texts_.Text(
      new QLabel(this), {181, "The calibration signal is being played now. Press Done after you adjust levels."});
  text->setWordWrap(true);
  done_ = texts_.Text(new QPushButton(this), {182, "Done"});
  done_->setDefault(true);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text);
  v->addWidget(done_, 0, Qt::AlignHCenter);
  setFixedWidth(320);
}

CStatCalExt::~CStatCalExt() = default;

void CStatCalExt::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) texts_.Apply();
  QDialog::changeEvent(event);
}

void CStatCalExt::Finish() {
  if (finished_) return;
  finished_ = true;
  auto callback = std::move(onDone_);
  onDone_ = nullptr;
  if (callback) callback();
}

void CStatCalExt::done(int result) {
  // The callback runs before the base class finishes closing the dialog.
  Finish();
  QDialog::done(result);
}

}  // namespace tsaa
