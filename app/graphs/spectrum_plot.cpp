// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/spectrum_plot.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/graphs/graph_notes.h"
#include "app/graphs/aa_render.h"
#include "app/graphs/plot_paint.h"
#include "app/graphs/spectrum_plot_curves.h"
#include "app/results/spectrum_data.h"

namespace tsaa {

// The mapping is built from the new layout, so the layout must be made first.
void UpdatePlotLayout(SpectrumPlot& p) {
  p.layout = MakePlotLayout(p.clientWidth, p.clientHeight);
  p.mapping = MakeFreqMapping(p.freq, p.layout);
}

void SetPlotSize(SpectrumPlot& p, int clientWidth, int clientHeight) {
  // Each size is at least 1 pixel, so the layout and images never get a zero size.
  p.clientWidth = std::max(clientWidth, 1);
  p.clientHeight = std::max(clientHeight, 1);
  UpdatePlotLayout(p);
}

void SetSpectrum(SpectrumPlot& p, const SpectrumData* data) {
  // A spectrum and a response are exclusive; setting one clears the other.
  p.response = nullptr;
  p.spectrum = data;
  p.topsOnly = p.style.spectrumTops;
  if (data) {
    p.freq.sampleRate = data->sampleRate;
    p.freq.maxFreq = data->sampleRate / 2.0;
    p.freq.minFreq = data->binWidth;
  }
  // The view is reset to 19 .. 21000 Hz even when data is null, then passed through ApplyZoomRule.
  p.freq.viewLow = 19;
  p.freq.viewHigh = 21000;
  ApplyZoomRule(p.freq);
  UpdatePlotLayout(p);
}

void SetResponse(SpectrumPlot& p, const FRData* data) {
  p.spectrum = nullptr;
  p.response = data;
  p.topsOnly = 0;
  if (data) {
    p.freq.sampleRate = data->sampleRate;
    p.freq.maxFreq = data->sampleRate / 2.0;
    // minFreq becomes half the first measured frequency. With no points, the previous minFreq
    // stays.
    if (!data->frequencies.empty() && data->points > 0) p.freq.minFreq = data->frequencies[0] / 2.0;
  }
  ApplyZoomRule(p.freq);
  UpdatePlotLayout(p);
}

// Zoom and scroll differ only in the rule applied to the new view.
void SetFreqView(SpectrumPlot& p, double low, double high) {
  p.freq.viewLow = low;
  p.freq.viewHigh = high;
  ApplyZoomRule(p.freq);
  UpdatePlotLayout(p);
}

void ScrollFreqView(SpectrumPlot& p, double low, double high) {
  p.freq.viewLow = low;
  p.freq.viewHigh = high;
  ApplyScrollRule(p.freq);
  UpdatePlotLayout(p);
}

void SetDbView(SpectrumPlot& p, double bottom, double top) {
  p.level.viewBottom = bottom;
  p.level.viewTop = top;
  ApplyDbZoomRule(p.level);
  UpdatePlotLayout(p);
}

void ScrollDbView(SpectrumPlot& p, double bottom, double top) {
  p.level.viewBottom = bottom;
  p.level.viewTop = top;
  ApplyDbScrollRule(p.level);
  UpdatePlotLayout(p);
}

void SetScale(SpectrumPlot& p, int scale) {
  // Out-of-range values are pinned, so 5 becomes scale 2.
  p.freq.scale = FreqScale(std::clamp(scale, 0, 2));
  ApplyZoomRule(p.freq);
  UpdatePlotLayout(p);
}

void SwapChannels(SpectrumPlot& p) {
  p.swapCount += 1;
  // With partialRedraw set, DrawBackdrop skips the surround fill and the texts.
  p.partialRedraw = true;
}

double PlotFreqToX(const SpectrumPlot& p, double f) { return FreqToX(p.mapping, f); }
double PlotXToFreq(const SpectrumPlot& p, double x) { return XToFreq(p.mapping, x); }
double PlotLevelToY(const SpectrumPlot& p, double v) { return LevelToY(p.level, p.layout, v); }

bool InDrawingArea(const SpectrumPlot& p, int x, int y) {
  const PlotLayout& l = p.layout;
  // Both edges count as inside.
  return x >= l.left && x <= l.right && y >= l.top && y <= l.bottom;
}

CursorReadout ReadCursor(const SpectrumPlot& p, int x) {
  CursorReadout r;
  r.frequency = float(PlotXToFreq(p, x));
  if (p.spectrum) {
    // Spectrum readouts show the data as measured, without the offsets.
    if (PlotCurveCount(p) > 0) r.left = p.spectrum->ValueAt(r.frequency, 0);
    if (PlotCurveCount(p) > 1) r.right = p.spectrum->ValueAt(r.frequency, 1);
  } else if (p.response) {
    const FRData& d = *p.response;
    auto value = [&](int row) {
      const std::vector<float>& v = d.levels[size_t(row)];
      // n is the smallest of points, frequencies and levels. When n is 0, the readout is -400.
      const size_t n = std::min({size_t(std::max(d.points, 0)), d.frequencies.size(), v.size()});
      if (n == 0) return -400.0f;
      // A point without a measurement reads as one (NaN).
      size_t j = 0;
      while (j + 1 < n && d.frequencies[j + 1] <= r.frequency) ++j;
      // Unlike spectrum readouts, response readouts include the row's offset.
      return v[j] + p.offsets[size_t(row)];
    };
    if (PlotCurveCount(p) > 0) r.left = value(0);
    if (PlotCurveCount(p) > 1) r.right = value(1);
  }
  return r;
}

void BeginDrag(SpectrumPlot& p, int x) {
  p.drag.active = true;
  p.drag.x1 = p.drag.x2 = x;
  p.drag.f1 = p.drag.f2 = PlotXToFreq(p, x);
}

void MoveDrag(SpectrumPlot& p, int x) {
  if (!p.drag.active) return;
  p.drag.x2 = x;
  p.drag.f2 = PlotXToFreq(p, x);
}

bool EndDrag(SpectrumPlot& p, int x) {
  if (!p.drag.active) return false;
  MoveDrag(p, x);
  p.drag.active = false;
  // Both ends are taken from the stored pixels, sorted, then clamped into the current view before
  // zooming. A click without movement gives a == b.
  double a = PlotXToFreq(p, p.drag.x1), b = PlotXToFreq(p, p.drag.x2);
  if (a > b) std::swap(a, b);
  a = std::clamp(a, p.freq.viewLow, p.freq.viewHigh);
  b = std::clamp(b, p.freq.viewLow, p.freq.viewHigh);
  SetFreqView(p, a, b);
  return true;
}

namespace {

// Clamping before the int cast keeps huge or infinite coordinates within int range.
int Trunc(double v) { return int(std::clamp(v, -1e8, 1e8)); }

// A small spectrum picture for the corner: a frame and a few bars.
void DrawIcon(QPainter& g, int x0, int y0) {
  // The icon is 24×24 pixels with ten 1-pixel bars every 2 pixels. The fifth bar, the tallest at
  // 18, uses the peak colour.
  const QColor frame(0x40, 0x40, 0x40), face(0xE0, 0xE0, 0xE0), bar(0x00, 0x80, 0x00), peak(0xC0, 0x00, 0x00);
  g.fillRect(QRect(x0, y0, 24, 24), face);
  g.setPen(frame);
  g.setBrush(Qt::NoBrush);
  g.drawRect(QRect(x0, y0, 23, 23));
  static const int heights[] = {6, 10, 16, 12, 18, 9, 7, 13, 5, 4};
  for (int i = 0; i < 10; ++i) {
    int h = heights[i];
    g.fillRect(QRect(x0 + 2 + 2 * i, y0 + 22 - h, 1, h), i == 4 ? peak : bar);
  }
}

void DrawTexts(const SpectrumPlot& p, QPainter& g, const FreqGrid& fg, const LevelGrid& lg) {
  const PlotLayout& l = p.layout;
  g.setFont(AxisFont());
  g.setPen(QColor(0, 0, 0));
  QFontMetrics fm(g.font());
  // Log-style frequency labels sit one pixel higher than the others.
  const int freqTop = fg.logStyle ? l.bottom + 1 : l.bottom + 2;
  for (const AxisLabel& a : fg.labels) {
    QString t = QString::fromStdString(a.text);
    // Each label is centred horizontally on its grid position.
    g.drawText(a.pos - fm.horizontalAdvance(t) / 2, freqTop + fm.ascent(), t);
  }
  const QString hz = QString::fromStdString(p.hzUnit);
  g.drawText(l.right + 8 - fm.horizontalAdvance(hz) / 2, l.bottom + 2 + fm.ascent(), hz);
  for (const AxisLabel& a : lg.labels) g.drawText(l.right + 2, a.pos + 4, QString::fromStdString(a.text));
  g.drawText(l.right + 3, l.top + 10, QString::fromStdString(p.dbUnit));

  g.setFont(LegendFont());
  if (p.showLabels) {
    for (int i = 0; i < kPlotCurveLabels; ++i) {
      if (p.labels[size_t(i)].empty()) continue;
      g.setPen(CurveColour(p.style, i));
      // Legend rows are 16 pixels apart; empty labels leave their row blank.
      g.drawText(l.left + 50, l.top + 17 + 16 * i, QString::fromStdString(p.labels[size_t(i)]));
    }
  }
  if (p.showInfo && !p.infoText.empty()) {
    g.setPen(QColor(255, 255, 255));
    g.drawText(l.right - 120, l.top + 25 + 16 * 8, QString::fromStdString(p.infoText));
  }
}

// Everything before the curves: surround, frame, background, drag band, grids, texts.
void DrawBackdrop(const SpectrumPlot& p, QPainter& g) {
  const PlotLayout& l = p.layout;
  const PlotStyle& s = p.style;
  if (!p.partialRedraw) g.fillRect(QRect(0, 0, p.clientWidth, p.clientHeight), SurroundColour(s));

  // Sunken 3-D frame around the drawing area.
  const int fx = l.left - 1, fy = l.top - 1, fw = l.width() + 3, fh = l.bottom - l.top + 3;
  const QColor shadow = ColorFromRef(s.buttonShadow), light(255, 255, 255);
  g.fillRect(QRect(fx, fy, fw - 1, 1), shadow);
  g.fillRect(QRect(fx, fy, 1, fh - 1), shadow);
  g.fillRect(QRect(fx + fw - 1, fy, 1, fh), light);
  g.fillRect(QRect(fx, fy + fh - 1, fw, 1), light);
  const QRect area(QPoint(l.left, l.top), QPoint(l.right, l.bottom));
  g.fillRect(area, BackgroundColour(s));

  // The clip keeps the drag band and grid inside the area; restore lifts it before the texts are
  // drawn outside.
  g.save();
  g.setClipRect(area);
  if (p.drag.active) {
    // Adding 0.5 before Trunc rounds each drag frequency to the nearest pixel column.
    int a = Trunc(PlotFreqToX(p, p.drag.f1) + 0.5), b = Trunc(PlotFreqToX(p, p.drag.f2) + 0.5);
    if (a > b) std::swap(a, b);
    g.fillRect(QRect(a, l.top, b - a + 1, l.bottom - l.top + 1), DragBandColour());
  }
  const FreqGrid fg = ComputeFreqGrid(p.mapping);
  const LevelGrid lg = ComputeLevelGrid(p.level, l);
  const QColor grid = GridColour(s);
  for (int x : fg.lines) g.fillRect(QRect(x, l.top, 1, l.bottom - l.top + 1), grid);
  for (int y : lg.lines) g.fillRect(QRect(l.left, y, l.width() + 1, 1), grid);
  g.restore();

  // Text needs the font system of a QGuiApplication; without one (a bare
  // core program) the picture goes without texts rather than failing.
  if (!p.partialRedraw && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) DrawTexts(p, g, fg, lg);
}

}  // namespace

void DrawPlot(const SpectrumPlot& p, QImage& image, bool antiAlias, bool perCurve, GraphNotes* notes) {
  // The image is reallocated only when its size or format differs. A failed allocation leaves it
  // null, and nothing is drawn.
  if (image.width() != p.clientWidth || image.height() != p.clientHeight || image.format() != QImage::Format_RGB32)
    image = QImage(p.clientWidth, p.clientHeight, QImage::Format_RGB32);
  if (image.isNull()) return;
  {
    QPainter g(&image);
    DrawBackdrop(p, g);
    if (!antiAlias) DrawPlotCurves(p, g, CurveSpace::Screen);
  }
  if (antiAlias && PlotCurveCount(p) > 0) {
    // When anti-aliasing fails, this is recorded in notes and the curves are drawn plainly
    // instead.
    if (!DrawCurvesAntiAliased(p, image, perCurve || p.topsOnly)) {
      if (notes) notes->antiAliasingFailed = true;
      QPainter g(&image);
      DrawPlotCurves(p, g, CurveSpace::Screen);
    }
  }
  // The icon is drawn last, over the curves.
  if (p.iconBitmap != 0) {
    QPainter g(&image);
    g.setClipRect(QRect(0, 0, p.clientWidth, p.clientHeight));
    DrawIcon(g, p.layout.left + 10, p.layout.top + 10);
  }
}

void PaintPlot(const SpectrumPlot& p, QPainter& g) {
  // The copy forces a full redraw, so painting always includes the surround and the texts.
  SpectrumPlot whole = p;
  whole.partialRedraw = false;
  DrawBackdrop(whole, g);
  DrawPlotCurves(whole, g, CurveSpace::Screen);
  if (whole.iconBitmap != 0) {
    g.save();
    g.setClipRect(QRect(0, 0, whole.clientWidth, whole.clientHeight));
    DrawIcon(g, whole.layout.left + 10, whole.layout.top + 10);
    g.restore();
  }
}

QImage RenderPlot(const SpectrumPlot& p, bool antiAlias, bool perCurve, GraphNotes* notes) {
  // The image is at least 1×1 pixel.
  QImage image(std::max(p.clientWidth, 1), std::max(p.clientHeight, 1), QImage::Format_RGB32);
  DrawPlot(p, image, antiAlias, perCurve, notes);
  return image;
}

}  // namespace tsaa
