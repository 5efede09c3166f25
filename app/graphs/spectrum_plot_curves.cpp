// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/spectrum_plot_curves.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/results/spectrum_data.h"

namespace tsaa {

namespace {

// Every supersampled coordinate, pen width and fill block below scales by this factor, so it has
// to agree with the Supersampled space described in the header.
constexpr int kS = 4;  // supersampling factor

// NaN becomes 0, and the value is clamped to ±1e8 before rounding so that the conversion to int
// cannot overflow; 1e12, for example, becomes 100000000.
int RoundInt(double v) { return std::isnan(v) ? 0 : int(std::lround(std::clamp(v, -1e8, 1e8))); }

// A spectrum level that is not a number (a damaged file) draws as silence.
double Level(float stored, float offset) {
  // The offset is added in double. Only NaN is replaced; infinities are passed on for the callers'
  // clamps to limit.
  double v = double(stored) + offset;
  return std::isnan(v) ? -400.0 : v;
}

// Coordinates of one space.
struct Space {
  // In supersampled space, screen x maps to the centre of its 4-pixel block. With left = 50, x =
  // 51 gives 4·51 − 3·50 + 1.5 = 55.5, the middle of columns 54..57. Y works the same way, but its
  // centre can be chosen, which lets response rows use 1.4.
  bool super = false;
  int left = 0, top = 0;
  double X(double x) const { return super ? kS * x - (kS - 1) * left + 1.5 : x; }
  double Y(double y, double centre = 1.5) const { return super ? kS * y - (kS - 1) * top + centre : y; }
};

// Rows past the offset table get no offset, not an out-of-range read.
float Offset(const SpectrumPlot& p, int row) { return row >= 0 && row < kPlotOffsets ? p.offsets[size_t(row)] : 0.0f; }

// Needs p.spectrum set and row below PlotCurveCount. The row is drawn in two phases. While
// neighbouring bins are at least half a pixel apart, they are joined by a polyline. From the first
// crowded bin onward, every pixel column is filled from the highest to the lowest level of the
// bins it covers.
void DrawSpectrumRow(const SpectrumPlot& p, QPainter& g, const Space& sp, int row) {
  const SpectrumData& s = *p.spectrum;
  const std::vector<float>& vals = s.spectra[size_t(row)];
  // A negative declared bin count counts as 0, and a count larger than the stored values is cut to
  // the values present.
  const int bins = int(std::min<size_t>(size_t(std::max(s.bins, 0)), vals.size()));
  const double bw = s.binWidth;
  // Every bin frequency is i · binWidth, so a zero, negative, NaN or infinite width draws nothing.
  if (bins <= 0 || !(bw > 0) || !std::isfinite(bw)) return;
  const PlotLayout& l = p.layout;
  const float off = Offset(p, row);
  auto v = [&](int i) { return Level(vals[size_t(i)], off); };
  auto y = [&](double level) { return PlotLevelToY(p, level); };
  // Line points: -10000 .. 15000 on screen, -3000 .. 5000 supersampled.
  const double lineLo = sp.super ? -3000 : -10000, lineHi = sp.super ? 5000 : 15000;
  // Clamping keeps points far outside the view within int range while the line still leaves the
  // area in the right direction; the clip rectangle hides the rest.
  auto lineY = [&](double level) { return std::clamp(y(level), lineLo, lineHi); };

  QColor colour = CurveColour(p.style, row);
  // A 5-pixel pen in supersampled space comes out at about 5 / 4 = 1.25 screen pixels after
  // reduction.
  g.setPen(QPen(colour, sp.super ? 5 : 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(colour);

  // Polyline phase: bins far enough apart on screen are joined by lines.
  double fl = PlotXToFreq(p, l.left) / bw;
  // This is the bin at or below the frequency of the left edge. With an edge at 19 Hz and 10 Hz
  // bins, fl = 1.9 and h = 1, so the line enters from outside. A non-finite fl starts at bin 0.
  int h = std::isfinite(fl) ? int(std::clamp(fl, 0.0, double(bins - 1))) : 0;
  // The start point lies 5 pixels left of the area at bin h's level. If bin h itself lies further
  // left than that, the first step is already negative, the loop stops at once, and the whole row
  // is drawn by the column phase.
  double prevX = l.left - 5;
  double lastY = lineY(v(h));
  int last = h;
  QPolygon poly;
  poly << QPoint(RoundInt(sp.X(prevX)), RoundInt(sp.Y(lastY)));
  // With zero padding the bins are denser, so the supersampled line may keep going down to steps
  // of 0.5 / density. A factor of 4 continues while steps are at least 0.125 supersampled pixels.
  const double density = std::max(p.zeroPadFactor, 1);
  for (int i = h; i < bins; ++i) {
    double x = PlotFreqToX(p, i * bw);
    if (sp.super) {
      if (sp.X(prevX) > kS * l.right || (sp.X(x) - sp.X(prevX)) * density < 0.5) break;
    } else if (prevX > l.right || x - prevX < 0.5) {
      break;
    }
    double yy = lineY(v(i));
    poly << QPoint(RoundInt(sp.X(x)), RoundInt(sp.Y(yy)));
    prevX = x;
    lastY = yy;
    last = i;
  }
  // A single point is not drawn here; the column phase covers its column.
  if (poly.size() > 1) g.drawPolyline(poly);

  // Column phase: each pixel column shows the range of the bins it covers.
  // A boundary bin belongs to both of its columns.
  const bool tops = p.topsOnly && !sp.super;
  // The column phase resumes at the last bin and level the line reached, so the line and the
  // columns join without a gap.
  int cur = last;
  double prevTop = lastY;
  g.setPen(Qt::NoPen);
  // Starting at floor(prevX) refills the column that holds the line's last point.
  for (int x = int(std::floor(prevX)); x <= l.right; ++x) {
    // Bins up to the frequency at x + 0.5 belong to column x.
    const double fx = PlotXToFreq(p, x + 0.5);
    double mx = -1000, mn = 1000;
    auto take = [&](int i) {
      mx = std::max(mx, v(i));
      mn = std::min(mn, v(i));
    };
    // cur never advances past bins − 1, so columns right of the last bin repeat its level as a
    // flat run.
    take(cur);
    while (cur + 1 < bins && (cur + 1) * bw <= fx) take(++cur);
    const double yMax = std::clamp(y(mx), -3000.0, 5000.0);
    const double yMin = std::clamp(y(mn), -3000.0, 5000.0);
    if (sp.super) {
      // The block spans from the top of row yMax to the bottom of row yMin. With top = 20, yMax =
      // 100 and yMin = 102, the block starts at 400 − 60 = 340 and is 4·2 + 4 = 12 high, covering
      // screen rows 100..102.
      int top = RoundInt(kS * yMax - (kS - 1) * l.top);
      int height = RoundInt(kS * (yMin - yMax) + kS);
      g.fillRect(QRect(kS * x - (kS - 1) * l.left, top, kS, std::max(height, 1)), colour);
    } else if (tops) {
      // Upper envelope: join this column's top with the previous column's
      // and reach towards a higher top in the next column.
      const double fx2 = PlotXToFreq(p, x + 1.5);
      // wide also includes the bins of the next column. A smaller y is a higher level, so min()
      // picks the higher of the next column's top and the previous top. Example: prevTop 50, yMax
      // 80, yWide 60 gives b = 50, and rows 50..80 are filled.
      double wide = mx;
      for (int j = cur + 1; j < bins && j * bw <= fx2; ++j) wide = std::max(wide, v(j));
      const double yWide = std::clamp(y(wide), -3000.0, 5000.0);
      const int a = RoundInt(yMax);
      const int b = RoundInt(std::min(yWide, prevTop));
      g.fillRect(QRect(x, std::min(a, b), 1, std::abs(a - b) + 1), colour);
      prevTop = yMax;
    } else {
      // The full column from the highest to the lowest level shows every bin it covers.
      const int a = RoundInt(yMax), b = RoundInt(yMin);
      g.fillRect(QRect(x, a, 1, b - a + 1), colour);
    }
  }
}

// Needs p.response set and row below PlotCurveCount. Points are joined in frequency order and
// broken wherever a level is NaN.
void DrawResponseRow(const SpectrumPlot& p, QPainter& g, const Space& sp, int row) {
  const FRData& r = *p.response;
  const std::vector<float>& vals = r.levels[size_t(row)];
  // The smallest of the declared point count, the frequencies and the row's levels, so a short row
  // cannot be read past its end.
  const int n = int(std::min({size_t(std::max(r.points, 0)), r.frequencies.size(), vals.size()}));
  if (n <= 0) return;
  // Width 2 gives a 9-pixel pen when supersampled, about 2.25 screen pixels.
  const int width = std::clamp(p.style.lineWidth, 1, 3);
  QColor colour = CurveColour(p.style, row);
  g.setPen(QPen(colour, sp.super ? kS * width + 1 : width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.setBrush(Qt::NoBrush);
  const float off = Offset(p, row);
  const double lo = sp.super ? -10000 : -3000, hi = sp.super ? 15000 : 5000;

  const double fl = PlotXToFreq(p, p.layout.left);
  int first = 0;
  while (first < n && r.frequencies[size_t(first)] < fl) ++first;
  first = std::max(first - 1, 0);
  // A point without a measurement is absent: the line stops before it and
  // starts again after it; a measured point between two such is a dot.
  QPolygon poly;
  // A single measured point between two gaps would make no line, so it is drawn as a dot.
  auto flush = [&] {
    if (poly.size() > 1)
      g.drawPolyline(poly);
    else if (poly.size() == 1)
      g.drawPoint(poly[0]);
    poly.clear();
  };
  for (int j = first; j < n; ++j) {
    if (std::isnan(vals[size_t(j)])) {
      flush();
      continue;
    }
    double x = PlotFreqToX(p, r.frequencies[size_t(j)]);
    double y = std::clamp(PlotLevelToY(p, double(vals[size_t(j)]) + off), lo, hi);
    poly << QPoint(RoundInt(sp.X(x)), RoundInt(sp.Y(y, j == first ? 1.5 : 1.4)));
  }
  flush();
}

}  // namespace

int PlotCurveCount(const SpectrumPlot& p) {
  // Declared channels (negative counts as 0), limited to the rows stored. A spectrum wins when
  // both pointers are set.
  if (p.spectrum) return int(std::min<size_t>(size_t(std::max(p.spectrum->channels, 0)), p.spectrum->spectra.size()));
  if (p.response) return int(std::min<size_t>(size_t(std::max(p.response->channels, 0)), p.response->levels.size()));
  return 0;
}

int PlotCurveRow(const SpectrumPlot& p, int k) {
  int rows = PlotCurveCount(p);
  if (rows <= 0) return 0;
  // Computed in long to avoid overflow. A negative remainder is moved into range: with 2 rows,
  // swapCount −1 and k = 0 give −1, which becomes row 1. swapCount 1 maps k = 0 to row 1 and k = 1
  // to row 0.
  long r = (long(k) + p.swapCount) % rows;
  return int(r < 0 ? r + rows : r);
}

void DrawPlotCurves(const SpectrumPlot& p, QPainter& g, CurveSpace space, int onlyPosition) {
  const PlotLayout& l = p.layout;
  Space sp;
  sp.super = space == CurveSpace::Supersampled;
  sp.left = l.left;
  sp.top = l.top;
  // save/restore keeps the clip, pen and render hint from reaching the painter's later drawing.
  // Smoothing comes only from reducing the supersampled pass, so antialiasing stays off here.
  g.save();
  g.setRenderHint(QPainter::Antialiasing, false);
  // The clip's upper-left corner stays at the screen layout corner, because pixel (L, T) maps to
  // the block whose corner is (L, T).
  if (sp.super)
    g.setClipRect(QRect(QPoint(l.left, l.top), QPoint(kS * l.right + 15, kS * l.bottom + 15)));
  else
    g.setClipRect(QRect(QPoint(l.left, l.top), QPoint(l.right, l.bottom)));
  const int rows = PlotCurveCount(p);
  for (int k = 0; k < rows; ++k) {
    // Used to draw a single curve for the per-curve merge.
    if (onlyPosition >= 0 && k != onlyPosition) continue;
    int row = PlotCurveRow(p, k);
    if (p.spectrum)
      DrawSpectrumRow(p, g, sp, row);
    else if (p.response)
      DrawResponseRow(p, g, sp, row);
  }
  g.restore();
}

}  // namespace tsaa
