// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot as a child widget: paints the core plot's picture, turns mouse
// drags and the wheel into a zoom, a double-click into "Fit" and mouse moves
// into a cursor readout for its window.

#include <QImage>
#include <QWidget>

#include "app/graphs/spectrum_plot.h"

namespace tsaa {

class UserInteraction;

class CSpectrumPlot : public QWidget {
  Q_OBJECT

 public:
  explicit CSpectrumPlot(QWidget* parent = nullptr);

  SpectrumPlot& plot() { return plot_; }
  const SpectrumPlot& plot() const { return plot_; }

  // The picture must be drawn again (after any change of the plot's fields).
  void Invalidate();
  // Swap channels: the drawing area alone is redrawn with the next curve on top.
  void SwapChannels();
  // One anti-aliased picture; the next change draws ordinarily again.
  // `ui` is told when anti-aliasing is impossible.
  void RedrawAntiAliased(UserInteraction* ui);
  // What the widget shows now (drawn first if needed).
  const QImage& picture();

 signals:
  // The mouse moved over the drawing area (not dragging).
  void cursorMoved(float frequency, float left, float right);
  // A drag or the wheel changed a view.
  void viewZoomed();
  // A double-click on the drawing area asks for the fitted view.
  void fitRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Frequency about the cursor; with Ctrl, the level.
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Render();

  SpectrumPlot plot_;
  QImage picture_;
  bool dirty_ = true;
};

}  // namespace tsaa
