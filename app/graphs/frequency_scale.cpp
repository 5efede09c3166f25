// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/frequency_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tsaa {

namespace {

// Frequency in Hz where the Mel scale changes from linear to logarithmic.
constexpr double kMel = 500.0;  // corner of the mel scale
// Grids never draw more lines than this, whatever the view.
constexpr int kMaxGridLines = 5000;

// Writes through snprintf into a 64-byte buffer, so longer text is cut.
std::string Format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string FormatInt(const char* fmt, long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Width used for the mapping constants: a drawing area narrower than two
// pixels (a window being shrunk) must not divide by zero.
int SafeWidth(const PlotLayout& l) { return std::max(l.width(), 2); }

}  // namespace

// For an 800 x 600 client area this gives left 2, top 2, right 772 and bottom 582.
PlotLayout MakePlotLayout(int clientWidth, int clientHeight) {
  PlotLayout l;
  l.left = 2;
  l.top = 2;
  l.right = clientWidth - 28;
  l.bottom = clientHeight - 18;
  return l;
}

// Precomputes the constants that FreqToX and XToFreq use for each scale. On the log scale,
// logRatio is the frequency ratio per pixel. For a 20 to 20000 Hz view on 1000 pixels it is
// 1000^(1/1000) ≈ 1.00693. logOrigin is the frequency at x 0, so viewLow lands on layout.left.
FreqMapping MakeFreqMapping(const FreqAxis& axis, const PlotLayout& layout) {
  FreqMapping m;
  m.axis = axis;
  m.layout = layout;
  const int w = SafeWidth(layout);
  double lo = axis.viewLow;
  double hi = axis.viewHigh;
  // A view with no width, or with NaN ends, is given 1e-3 Hz so that the divisions below stay
  // finite.
  if (!(hi > lo)) hi = lo + 1e-3;

  // Log scale: viewLow on L, viewHigh on R.
  double llo = std::max(lo, 1e-6);
  // Keeping lhi slightly above llo makes logRatio greater than 1, so its logarithm is never zero.
  double lhi = std::max(hi, llo * (1 + 1e-9));
  m.logRatio = std::pow(lhi / llo, 1.0 / w);
  m.invLnRatio = 1.0 / std::log(m.logRatio);
  m.logOrigin = llo / std::pow(m.logRatio, layout.left);
  m.invLogOrigin = 1.0 / m.logOrigin;

  // Linear scale counts from the client origin.
  m.hzPerPixel = (hi - lo) / (w - 1);
  m.pixelsPerHz = 1.0 / m.hzPerPixel;

  m.melWidth = w + 0.5;
  // These constants are set only when the view straddles 500 Hz. melX500 is the x of 500 Hz, where
  // the linear part below meets the logarithmic part above.
  if (lo < kMel && hi > kMel) {
    m.melD = std::log(hi) - std::log(kMel);
    m.melX500 = (m.melWidth * (kMel - lo) - 0.5 * kMel * m.melD) / (kMel * m.melD + kMel - lo);
  }
  return m;
}

// Frequencies outside minFreq to maxFreq map 5 pixels beyond the drawing area.
double FreqToX(const FreqMapping& m, double f) {
  const FreqAxis& a = m.axis;
  if (f < a.minFreq) return m.layout.left - 5;
  if (f > a.maxFreq) return m.layout.right + 5;
  const int w = SafeWidth(m.layout);
  double lo = a.viewLow;
  double hi = std::max(a.viewHigh, lo + 1e-3);
  switch (a.scale) {
    case FreqScale::Log:
      // The 1e-30 floor keeps the logarithm defined at 0 Hz.
      return std::log(std::max(f, 1e-30) * m.invLogOrigin) * m.invLnRatio;
    case FreqScale::Linear:
      return (f - lo) * m.pixelsPerHz;
    case FreqScale::Mel:
      if (lo < kMel && hi > kMel) {
        // This runs linearly from -0.5 at lo to melX500 at 500 Hz. Above 500 Hz it is logarithmic
        // up to melWidth at hi.
        if (f <= kMel) return (m.melX500 + 0.5) * (f - lo) / (kMel - lo) - 0.5;
        return m.melX500 + (std::log(f) - std::log(kMel)) * (m.melWidth - m.melX500) / m.melD;
      }
      // A view entirely below 500 Hz is plain linear from 0 to w-1.
      if (hi <= kMel) return (f - lo) * (w - 1) / (hi - lo);
      // A view entirely above 500 Hz is plain logarithmic from 0 at lo to melWidth at hi.
      return (std::log(std::max(f, 1e-30)) - std::log(lo)) * m.melWidth / (std::log(hi) - std::log(lo));
  }
  return 0;
}

// Inverts FreqToX for the same scale. The linear and below-500 results are clamped to 0 through
// Nyquist; on the log scale the Nyquist limit is truncated to a whole number of Hz.
double XToFreq(const FreqMapping& m, double x) {
  const FreqAxis& a = m.axis;
  const int w = SafeWidth(m.layout);
  const double nyquist = a.sampleRate / 2;
  // A negative upper limit is treated as 0.
  auto limit = [&](double f, double top) { return std::clamp(f, 0.0, std::max(top, 0.0)); };
  double lo = a.viewLow;
  double hi = std::max(a.viewHigh, lo + 1e-3);
  switch (a.scale) {
    case FreqScale::Log:
      return limit(m.logOrigin * std::pow(m.logRatio, x), std::trunc(nyquist));
    case FreqScale::Linear:
      return limit(lo + x * m.hzPerPixel, nyquist);
    case FreqScale::Mel:
      if (lo < kMel && hi > kMel) {
        if (x < m.melX500) return limit(lo + (x + 0.5) * (kMel - lo) / (m.melX500 + 0.5), nyquist);
        return std::exp(std::log(kMel) + m.melD * (x - m.melX500) / (m.melWidth - m.melX500));
      }
      if (hi <= kMel) return limit(lo + x * (hi - lo) / (w - 1), nyquist);
      // The exact inverse of the forward formula (which spans W + 0.5 pixels).
      return std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * x / m.melWidth);
  }
  return 0;
}

// viewTop maps to l.top and viewBottom to l.bottom. For top 0 and bottom -60 in a 2 to 582 area,
// -30 dB lands at 582 - 0.5·580 = 292.
double LevelToY(const LevelAxis& a, const PlotLayout& l, double v) {
  double span = a.viewTop - a.viewBottom;
  if (!(std::fabs(span) > 1e-12)) span = 1e-12;
  return l.bottom - (v - a.viewBottom) / span * (l.bottom - l.top);
}

namespace {

// Widens a view narrower than `a` to exactly `a`, around the geometric or
// the arithmetic centre.
void SpanRule(double& lo, double& hi, double a, bool geometric) {
  if (hi - lo >= a) return;
  // The geometric case keeps lo·hi = d² and sets hi - lo = d·k - d/k = a, which makes k the
  // positive root of d·k² - a·k - d = 0. For example, 100 to 110 Hz widened to 100 Hz gives d ≈
  // 104.88 and k ≈ 1.585, so the view becomes about 66.2 to 166.2 Hz.
  double d2 = hi * lo;
  if (geometric && d2 > 0 && hi > 0) {
    double d = std::sqrt(d2);
    double k = (a + std::sqrt(a * a + 4 * d * d)) / (2 * d);
    lo = d / k;
    hi = d * k;
  } else {
    double c = (hi + lo) / 2;
    lo = c - a / 2;
    hi = c + a / 2;
  }
}

}  // namespace

// Clamps the view to the limits, then widens it to the minimum span: geometrically except on the
// linear scale. If widening crosses a limit, that side is pinned and the other side is moved out
// to keep the span.
void ApplyZoomRule(FreqAxis& v) {
  const double a = v.minFreqSpan;
  v.viewHigh = std::min(v.viewHigh, v.maxFreq);
  v.viewLow = std::max(v.viewLow, v.minFreq);
  SpanRule(v.viewLow, v.viewHigh, a, v.scale != FreqScale::Linear);
  if (v.viewHigh > v.maxFreq) {
    v.viewHigh = v.maxFreq;
    if (v.viewHigh - v.viewLow < a) v.viewLow = v.maxFreq - a;
  }
  if (v.viewLow < v.minFreq) {
    v.viewLow = v.minFreq;
    if (v.viewHigh - v.viewLow < a) v.viewHigh = v.minFreq + a;
  }
  v.viewHigh = std::min(v.viewHigh, v.maxFreq);
}

// Keeps the view's width by shifting it. When it crosses a limit, the ratio hi/lo is kept rather
// than the difference. For example, 10000 to 30000 Hz with maxFreq 24000 has ratio 3 and becomes
// 8000 to 24000.
void ApplyScrollRule(FreqAxis& v) {
  v.viewLow = std::max(v.viewLow, 0.0);
  SpanRule(v.viewLow, v.viewHigh, v.minFreqSpan, v.scale == FreqScale::Log);
  // The arithmetic centre may push a view starting near 0 below it.
  if (v.viewLow < 0) {
    v.viewHigh -= v.viewLow;
    v.viewLow = 0;
  }
  if (v.viewHigh > v.maxFreq && v.viewLow > 0) {
    double ratio = v.viewHigh / v.viewLow;
    v.viewLow = v.maxFreq / ratio;
    v.viewHigh = v.maxFreq;
  }
  if (v.viewLow < v.minFreq && v.viewLow > 0) {
    double ratio = v.viewHigh / v.viewLow;
    v.viewLow = v.minFreq;
    v.viewHigh = v.minFreq * ratio;
  }
  v.viewHigh = std::min(v.viewHigh, v.maxFreq);
}

// Widens to the minimum span around the centre, then pins an overflowing end at its limit. The
// other end is moved only as far as the minimum span requires.
void ApplyDbZoomRule(LevelAxis& v) {
  if (v.viewTop - v.viewBottom < v.minDbSpan) {
    double c = (v.viewTop + v.viewBottom) / 2;
    v.viewBottom = c - v.minDbSpan / 2;
    v.viewTop = c + v.minDbSpan / 2;
  }
  if (v.viewTop > v.maxTop) {
    v.viewTop = v.maxTop;
    v.viewBottom = std::min(v.viewBottom, v.maxTop - v.minDbSpan);
  }
  if (v.viewBottom < v.minBottom) {
    v.viewBottom = v.minBottom;
    v.viewTop = std::max(v.viewTop, v.minBottom + v.minDbSpan);
  }
}

// Unlike the zoom rule, an overflowing view is shifted as a whole, so its span is kept.
void ApplyDbScrollRule(LevelAxis& v) {
  if (v.viewTop - v.viewBottom < v.minDbSpan) {
    double c = (v.viewTop + v.viewBottom) / 2;
    v.viewBottom = c - v.minDbSpan / 2;
    v.viewTop = c + v.minDbSpan / 2;
  }
  if (v.viewTop > v.maxTop) {
    double s = v.viewTop - v.maxTop;
    v.viewTop -= s;
    v.viewBottom -= s;
  }
  if (v.viewBottom < v.minBottom) {
    double s = v.minBottom - v.viewBottom;
    v.viewTop += s;
    v.viewBottom += s;
  }
  // A span wider than the whole range keeps its bottom at the limit.
  v.viewTop = std::min(v.viewTop, std::max(v.maxTop, v.viewBottom + v.minDbSpan));
}

// 0.2 gives "0.2", 500.7 gives "500" (cut, not rounded), 1500 gives "2K" and 2e6 gives "2M", or
// "2000K" without allowMega.
std::string FreqLabel(double f, bool allowMega) {
  if (f < 1) return Format("%g", f);  // "%d" would print 0.2 Hz as "0"
  if (f < 1000) return FormatInt("%ld", long(f));
  if (f < 1000000 || !allowMega) return FormatInt("%ldK", std::lround(f / 1000));
  return FormatInt("%ldM", std::lround(f / 1000000));
}

std::string LevelLabel(double v) {
  // Values within 0.001 of zero print as "+0" rather than as a tiny signed number.
  if (std::fabs(v) < 0.001) v = 0;
  return Format("%+1.4g", v);
}

// Returns the largest power of ten from 0.1 to 10000 that is not above viewLow. For example, 35
// gives 10, 0.05 gives 0.1 and 200000 gives 10000.
double DecadeStart(double viewLow) {
  double j = 0.1;
  for (double c = 0.1; c <= 100000 * 1.0001; c *= 10) {
    if (c > viewLow) break;
    j = c;
  }
  return std::min(j, 10000.0);
}

// Picks the largest listed step that is not above the span covered by 100 pixels, and never less
// than 0.1. A 20000 Hz span on 1000 pixels gives 2000 per 100 pixels, so the step is 2000.
double LinearFreqStep(double span, int width) {
  static const double steps[] = {0.1, 0.2,  0.5,  1,    2,     5,     10,    20,    50,    100,
                                 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};
  double per100 = span * 100 / std::max(width, 1);
  double step = steps[0];
  for (double s : steps)
    if (s <= per100) step = s;
  return step;
}

namespace {

// Lines go at 1 to 9 times each decade from j0 up to viewHigh, only right of the left edge, and
// never more than kMaxGridLines.
void DecadeGrid(const FreqMapping& m, FreqGrid& g) {
  const FreqAxis& a = m.axis;
  const PlotLayout& l = m.layout;
  const double j0 = DecadeStart(a.viewLow);
  auto x = [&](double f) { return FreqToX(m, f); };

  // Lines: J0, 2 J0 ... 9 J0, then 10 J0, 20 J0 ... (multiplied, not summed,
  // so that 0.1 Hz steps do not drift).
  double step = j0;
  int mult = 1;
  bool decadeStart = true;
  while (mult * step < a.viewHigh && int(g.lines.size()) < kMaxGridLines) {
    // On the Mel scale with a low j0, a decade is skipped whole at its start while its 1-to-2
    // spacing is under 10 pixels.
    if (decadeStart && a.scale == FreqScale::Mel && j0 < 100) {
      while (step < a.viewHigh && x(2 * step) - x(step) < 10) step *= 10;
      if (step >= a.viewHigh) break;
    }
    decadeStart = false;
    double f = mult * step;
    int xi = int(x(f) + 0.5);
    if (xi > l.left) g.lines.push_back(xi);
    if (++mult == 10) {
      mult = 1;
      step *= 10;
      decadeStart = true;
    }
  }

  // Labels f, 10f, 100f and so on, where each falls inside the area clear of its margins.
  auto series = [&](double first, int rightMargin, bool allowMega) {
    for (double f = first; f < a.viewHigh; f *= 10) {
      double xf = x(f);
      if (l.left + 10 < xf && xf < l.right - rightMargin) g.labels.push_back({int(xf + 0.5), FreqLabel(f, allowMega)});
    }
  };
  series(10 * j0, 10, true);
  // The 2×, 3× and 5× label series are added only when they have enough room beside their
  // neighbours.
  if (x(2 * j0) - x(j0) > 15) series(2 * j0, 15, true);
  if (x(3 * j0) - x(2 * j0) > 20) series(3 * j0, 15, false);
  if (x(5 * j0) - x(3 * j0) > 15) series(5 * j0, 15, false);
}

// The first line is the first multiple of the step strictly above viewLow. For whole steps,
// viewLow 1234 and step 500 give 1234 - 234 + 500 = 1500. Labels are kept at least 35 pixels
// apart.
void LinearGrid(const FreqMapping& m, FreqGrid& g) {
  const FreqAxis& a = m.axis;
  const PlotLayout& l = m.layout;
  const double step = LinearFreqStep(a.viewHigh - a.viewLow, l.width());
  double first;
  if (step >= 1) {
    long is = long(step);
    long iv = long(std::max(a.viewLow, -1e15));
    first = double(iv - iv % is + is);
  } else {
    first = (std::floor(a.viewLow / step) + 1) * step;
  }
  double lastLabel = -1e300;
  for (int n = 0; n < kMaxGridLines; ++n) {
    double f = first + n * step;
    if (!(f < a.viewHigh)) break;
    double xf = FreqToX(m, f);
    g.lines.push_back(int(xf + 0.5));
    if (xf > lastLabel + 35 && l.left + 10 < xf && xf < l.right - 20) {
      g.labels.push_back({int(xf + 0.5), Format("%1.0f", f)});
      lastLabel = xf;
    }
  }
}

}  // namespace

FreqGrid ComputeFreqGrid(const FreqMapping& m) {
  FreqGrid g;
  const FreqAxis& a = m.axis;
  if (!std::isfinite(a.viewLow) || !std::isfinite(a.viewHigh)) return g;
  // A decade grid is used only on a non-linear scale whose view spans more than ten times its low
  // end; otherwise even the log and Mel scales get a linear grid.
  if (a.scale != FreqScale::Linear && a.viewHigh / (a.viewLow + 0.000001) > 10) {
    g.logStyle = true;
    DecadeGrid(m, g);
  } else {
    LinearGrid(m, g);
  }
  return g;
}

// Returns the smallest step that is at least 16 pixels high on screen, or 80 when none is.
double LevelStep(const LevelAxis& a, const PlotLayout& l) {
  static const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 3, 6, 10, 20, 40, 80};
  for (double s : steps)
    if (LevelToY(a, l, -s) - LevelToY(a, l, 0) >= 16) return s;
  return steps[std::size(steps) - 1];
}

// The count starts above the top on a multiple of 90 (step 10 or more), of 30 (step above 1) or at
// the next whole number, then steps down until it is below the top. For top 5 and step 6, the
// start is 30 and n reaches 5, so lines fall at 0, -6, -12 and so on.
LevelGrid ComputeLevelGrid(const LevelAxis& a, const PlotLayout& l) {
  LevelGrid g;
  if (!std::isfinite(a.viewTop) || !std::isfinite(a.viewBottom)) return g;
  g.step = LevelStep(a, l);
  const double top = std::clamp(a.viewTop, -1e9, 1e9);
  long it = long(top);
  double start;
  if (g.step >= 10)
    start = double(it - it % 90 + 90);
  else if (g.step > 1)
    start = double(it - it % 30 + 30);
  else
    start = double(it + 1);
  // Step down to the first value below the top, counting steps so that
  // 0.01 dB steps do not accumulate rounding.
  long n = 0;
  while (start - n * g.step >= top) ++n;
  for (int k = 0; k < kMaxGridLines; ++k, ++n) {
    double v = start - n * g.step;
    if (!(v > a.viewBottom)) break;
    double y = LevelToY(a, l, v);
    g.lines.push_back(int(y + 0.5));
    // Labels are left out within 20 pixels of the top and 5 of the bottom.
    if (y > l.top + 20 && y < l.bottom - 5) g.labels.push_back({int(y), LevelLabel(v)});
  }
  return g;
}

}  // namespace tsaa
