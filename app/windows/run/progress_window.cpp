// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/run/progress_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/windows/base/window_texts.h"

namespace tsaa::ui {

namespace {
// Each new dialog replaces this pointer. As a QPointer, it turns null once the dialog is
// destroyed.
QPointer<CTransformDialog> g_latest;
}

// After ProgressWindowDisplay::close, the hidden window stays reachable here until its deferred
// deletion runs.
CTransformDialog* OpenProgressWindow() { return g_latest.data(); }

CTransformDialog::CTransformDialog(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint) {
  // Owned by its window, it stays above that window; staying above every
  // window would hide the message boxes a run shows while it is open.
  setObjectName(QStringLiteral("CTransformDialog"));
  setModal(false);
  // The dialog is never deleted by closing: closeEvent is refused, and ProgressWindowDisplay
  // deletes it with deleteLater.
  setAttribute(Qt::WA_DeleteOnClose, false);

  // Without a caption the window draws its own border.
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Raised);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  status_ = new QLabel(frame);
  status_->setObjectName(QStringLiteral("status"));
  // Each control carries its resource identifier as the "controlId" property, so it can be found
  // by id.
  status_->setProperty("controlId", kStatusId);
  status_->setMinimumWidth(300);
  bar_ = new QProgressBar(frame);
  bar_->setObjectName(QStringLiteral("bar"));
  bar_->setProperty("controlId", kBarId);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  percent_ = new QLabel(QStringLiteral("0 %"), frame);
  percent_->setObjectName(QStringLiteral("percent"));
  percent_->setProperty("controlId", kPercentId);
  // The label is sized for "100 %" plus 4 pixels, so it keeps its width as the figure grows.
  percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cancel_ = new QPushButton(texts::kCancel.text(), frame);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setProperty("controlId", kCancelId);
  // With autoDefault off, Enter in the window does not press Cancel.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // With no handler set, Cancel does nothing.
    if (onCancel_) onCancel_();
  });

  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->addWidget(status_);
  auto* barRow = new QHBoxLayout;
  barRow->addWidget(bar_, 1);
  barRow->addWidget(percent_);
  layout->addLayout(barRow);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(cancel_);
  layout->addLayout(buttonRow);
  g_latest = this;
}

void CTransformDialog::SetStatus(const QString& text) {
  status_->setText(text);
  // A text longer than the window was made for ("Recording...  Feed the test
  // signal now (start before 40%)") widens it about its centre, never cut.
  const int wanted = status_->sizeHint().width() + width() - status_->width();
  // Only a visible window grows, and it never shrinks. Moving by half the new width keeps the old
  // centre in place.
  if (isVisible() && wanted > width()) {
    const int centre = geometry().center().x();
    resize(wanted, height());
    move(centre - wanted / 2, y());
  }
  // repaint draws at once instead of on a later event-loop pass, so the text shows even if the
  // caller does not return to the loop soon.
  status_->repaint();
}

void CTransformDialog::SetPercent(int percent) {
  // The label shows the raw figure while the bar is clamped: 120 shows "120 %" with a full bar.
  percent_->setText(QString::asprintf("%d %%", percent));
  bar_->setValue(std::clamp(percent, 0, 100));
  percent_->repaint();
  bar_->repaint();
}

void CTransformDialog::EnableCancel(bool enable) { cancel_->setEnabled(enable); }

QString CTransformDialog::statusText() const { return status_->text(); }
QString CTransformDialog::percentText() const { return percent_->text(); }
int CTransformDialog::barValue() const { return bar_->value(); }

void CTransformDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) cancel_->setText(texts::kCancel.text());
  QDialog::changeEvent(event);
}

void CTransformDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // QDialog would reject the dialog on Escape; ignoring the key keeps it open.
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CTransformDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

// The window is sized to its contents and centred on the frame of the owner's top-level window.
ProgressWindowDisplay::ProgressWindowDisplay(QWidget* owner) : window_(new CTransformDialog(owner)) {
  window_->adjustSize();
  if (owner) {
    const QRect area = owner->window()->frameGeometry();
    window_->move(area.center() - window_->rect().center());
  }
  window_->show();
  window_->raise();
  window_->repaint();
}

ProgressWindowDisplay::~ProgressWindowDisplay() { close(); }

void ProgressWindowDisplay::setStatus(const std::string& text) {
  if (window_) window_->SetStatus(QString::fromStdString(text));
}

std::string ProgressWindowDisplay::words(const SaidText& t) const { return ui::SaidStd(t); }

void ProgressWindowDisplay::setPercent(int percent) {
  if (window_) window_->SetPercent(percent);
}

void ProgressWindowDisplay::enableCancel(bool enable) {
  if (window_) window_->EnableCancel(enable);
}

void ProgressWindowDisplay::close() {
  if (!window_) return;
  window_->hide();
  // Later, so that a Cancel click being handled right now finishes first.
  window_->deleteLater();
  // Once cleared, every later call on this display does nothing, so close may be called again, for
  // example by the destructor.
  window_.clear();
}

void ProgressWindowDisplay::setCancelHandler(std::function<void()> handler) {
  if (window_) window_->SetCancelHandler(std::move(handler));
}

}  // namespace tsaa::ui
