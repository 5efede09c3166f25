// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/spectrum_plot_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "app/graphs/plot_fit.h"

namespace tsaa {

namespace {

// One wheel notch (120 eighths of a degree) shows this share of the span.
constexpr double kWheelStep = 0.8;

// Packs red into the low byte, green into the next and blue into the third. For example, pure red
// (255,0,0) gives 0x0000FF.
uint32_t RefFromColour(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

}  // namespace

CSpectrumPlot::CSpectrumPlot(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // paintEvent covers the whole widget with the picture, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The surround and the frame follow the desktop's button colours.
  plot_.style.buttonFace = RefFromColour(palette().color(QPalette::Button));
  plot_.style.buttonShadow = RefFromColour(palette().color(QPalette::Dark));
}

// dirty_ makes the next picture() call render again; update() only schedules the paint.
void CSpectrumPlot::Invalidate() {
  dirty_ = true;
  update();
}

void CSpectrumPlot::SwapChannels() {
  tsaa::SwapChannels(plot_);
  Invalidate();
}

void CSpectrumPlot::RedrawAntiAliased(UserInteraction* ui) {
  // antiAliasOnce holds for this one draw only. It is cleared at once, so the next Render draws
  // ordinarily.
  plot_.antiAliasOnce = true;
  SetPlotSize(plot_, width(), height());
  DrawPlot(plot_, picture_, true, false, ui);
  plot_.antiAliasOnce = false;
  // The picture is already fresh, so the paint that follows shows it instead of rendering over it.
  dirty_ = false;
  update();
}

void CSpectrumPlot::Render() {
  // A size change cannot reuse the old picture, so the whole plot is drawn.
  if (plot_.clientWidth != width() || plot_.clientHeight != height()) {
    SetPlotSize(plot_, width(), height());
    plot_.partialRedraw = false;
  }
  // A partial redraw paints over the previous picture, which must exist.
  if (picture_.size() != QSize(plot_.clientWidth, plot_.clientHeight)) plot_.partialRedraw = false;
  DrawPlot(plot_, picture_, false, false);
  // partialRedraw is one-shot: every render clears it, whoever set it.
  plot_.partialRedraw = false;
  dirty_ = false;
}

const QImage& CSpectrumPlot::picture() {
  // The picture is also rendered again when its size differs from the widget's, for example before
  // the first resizeEvent.
  if (dirty_ || picture_.size() != size()) Render();
  return picture_;
}

void CSpectrumPlot::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.drawImage(0, 0, picture());
}

void CSpectrumPlot::resizeEvent(QResizeEvent*) {
  SetPlotSize(plot_, width(), height());
  plot_.partialRedraw = false;
  Invalidate();
}

void CSpectrumPlot::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A press with another button, or outside the drawing area, starts no drag.
  if (event->button() != Qt::LeftButton || !InDrawingArea(plot_, pos.x(), pos.y())) return;
  BeginDrag(plot_, pos.x());
  Invalidate();
}

void CSpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // While dragging, each move updates the drag, even outside the area, and no readout is sent.
  if (plot_.drag.active) {
    MoveDrag(plot_, pos.x());
    Invalidate();
    return;
  }
  if (!InDrawingArea(plot_, pos.x(), pos.y())) return;
  const CursorReadout r = ReadCursor(plot_, pos.x());
  emit cursorMoved(r.frequency, r.left, r.right);
}

void CSpectrumPlot::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release that ends a drag started by a left press zooms.
  if (event->button() != Qt::LeftButton || !plot_.drag.active) return;
  EndDrag(plot_, event->position().toPoint().x());
  Invalidate();
  emit viewZoomed();
}

void CSpectrumPlot::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() != Qt::LeftButton || !InDrawingArea(plot_, pos.x(), pos.y())) return;
  // Clearing the drag makes the release after the double-click return early, so it emits no zoom.
  plot_.drag.active = false;
  emit fitRequested();
}

void CSpectrumPlot::wheelEvent(QWheelEvent* event) {
  const QPointF pos = event->position();
  const int notches = event->angleDelta().y();
  // Ignored events go on to the parent widget, as Qt does for ignored wheel events.
  if (notches == 0 || !InDrawingArea(plot_, int(pos.x()), int(pos.y())) || plot_.drag.active) {
    event->ignore();
    return;
  }
  // Turning away from the user zooms in.
  const double factor = std::pow(kWheelStep, notches / 120.0);
  // With Ctrl the level axis zooms about the cursor's y; otherwise frequency zooms about its x.
  if (event->modifiers() & Qt::ControlModifier)
    ZoomDbAbout(plot_, pos.y(), factor);
  else
    ZoomFreqAbout(plot_, pos.x(), factor);
  event->accept();
  Invalidate();
  emit viewZoomed();
}

}  // namespace tsaa
