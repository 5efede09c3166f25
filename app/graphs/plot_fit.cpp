// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/plot_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/graphs/spectrum_plot_curves.h"
#include "app/results/spectrum_data.h"

namespace tsaa {

namespace {

// Stored levels at or below this are silence (the -400 of an empty bin).
constexpr double kSilence = -300.0;
// Share of the frequency span (in the scale's own units) added at each end.
constexpr double kFreqMargin = 0.02;

// With no legend text at all, every row is shown; otherwise only rows that have a label slot and a
// non-empty label.
bool RowShown(const SpectrumPlot& p, int row) {
  const bool anyLegend = std::any_of(p.labels.begin(), p.labels.end(), [](const std::string& s) { return !s.empty(); });
  if (!anyLegend) return true;
  return row < kPlotCurveLabels && !p.labels[size_t(row)].empty();
}

// Rows without an offset slot, negative ones included, are drawn unshifted.
float Offset(const SpectrumPlot& p, int row) { return row >= 0 && row < kPlotOffsets ? p.offsets[size_t(row)] : 0.0f; }

// Calls f(row, frequency, level) for every drawable point of every shown curve.
template <typename F>
void ForEachPoint(const SpectrumPlot& p, F&& f) {
  // On any scale but linear the lowest frequency is at least 1e-9, so a 0 Hz bin never counts.
  const double lowest = p.freq.scale == FreqScale::Linear ? p.freq.minFreq : std::max(p.freq.minFreq, 1e-9);
  const int rows = PlotCurveCount(p);
  for (int row = 0; row < rows; ++row) {
    if (!RowShown(p, row)) continue;
    const double off = Offset(p, row);
    auto point = [&](double freq, float stored) {
      const double v = double(stored) + off;
      // The silence test uses the stored level before the offset, so shifting a curve cannot bring
      // an empty bin into view.
      if (freq < lowest || freq > p.freq.maxFreq || !std::isfinite(v) || double(stored) <= kSilence) return;
      f(row, freq, v);
    };
    if (p.spectrum) {
      const SpectrumData& s = *p.spectrum;
      const std::vector<float>& vals = s.spectra[size_t(row)];
      // A negative bin count gives no points, and n never exceeds the stored values.
      const size_t n = std::min(size_t(std::max(s.bins, 0)), vals.size());
      // Without a positive, finite bin width no bin has a frequency, so the row is skipped.
      if (!(s.binWidth > 0) || !std::isfinite(s.binWidth)) continue;
      for (size_t i = 0; i < n; ++i) point(double(i) * s.binWidth, vals[i]);
    } else if (p.response) {
      const FRData& d = *p.response;
      const std::vector<float>& vals = d.levels[size_t(row)];
      // Only indices that have a frequency, a level and lie within the point count are used.
      const size_t n = std::min({size_t(std::max(d.points, 0)), d.frequencies.size(), vals.size()});
      for (size_t i = 0; i < n; ++i) point(double(d.frequencies[i]), vals[i]);
    }
  }
}

}  // namespace

std::optional<CurveExtent> VisibleCurveExtent(const SpectrumPlot& p) {
  CurveExtent e;
  bool any = false;
  ForEachPoint(p, [&](int, double f, double v) {
    if (!any) {
      // The first point seeds all four bounds, so the extent needs no sentinel values.
      e = {f, f, v, v};
      any = true;
      return;
    }
    e.lowFreq = std::min(e.lowFreq, f);
    e.highFreq = std::max(e.highFreq, f);
    e.bottom = std::min(e.bottom, v);
    e.top = std::max(e.top, v);
  });
  if (!any) return std::nullopt;
  return e;
}

// Example: curves spanning 60 dB get 6 dB at each side; a flat curve gets 1 dB, so the view never
// has zero height.
double FitLevelMargin(double span) { return std::max(0.1 * span, 1.0); }

bool FitPlot(SpectrumPlot& p) {
  const std::optional<CurveExtent> e = VisibleCurveExtent(p);
  if (!e) return false;
  double low = e->lowFreq, high = e->highFreq;
  // A linear scale, or a lowest point at 0 Hz or below, takes an additive margin of 2 % of the
  // span; otherwise the margin is a ratio.
  if (p.freq.scale == FreqScale::Linear || low <= 0) {
    const double m = kFreqMargin * (high - low);
    low -= m;
    high += m;
  } else {
    // Example: curves from 20 Hz to 20 kHz give m = 1000^0.02, about 1.148, so the view runs from
    // about 17.4 Hz to about 23 kHz.
    const double m = std::pow(high / low, kFreqMargin);
    low /= m;
    high *= m;
  }
  SetFreqView(p, low, high);

  const double margin = FitLevelMargin(e->top - e->bottom);
  const double bottom = e->bottom - margin, top = e->top + margin;
  // The level limits are widened before the view is set, so the view with its margin lies within
  // them.
  p.level.minBottom = std::min(p.level.minBottom, bottom);
  p.level.maxTop = std::max(p.level.maxTop, top);
  SetDbView(p, bottom, top);
  return true;
}

bool ViewShowsEveryCurve(const SpectrumPlot& p) {
  std::array<int, 2> none{};
  // One entry per curve row, as [points, points inside the view].
  std::vector<std::array<int, 2>> counts(size_t(std::max(PlotCurveCount(p), 0)), none);  // points, inside
  ForEachPoint(p, [&](int row, double f, double v) {
    auto& c = counts[size_t(row)];
    ++c[0];
    if (f >= p.freq.viewLow && f <= p.freq.viewHigh && v >= p.level.viewBottom && v <= p.level.viewTop) ++c[1];
  });
  // A curve with no drawable point, hidden or empty, does not make the answer false.
  return std::all_of(counts.begin(), counts.end(), [](const auto& c) { return c[0] == 0 || c[1] > 0; });
}

void ZoomFreqAbout(SpectrumPlot& p, double x, double factor) {
  // A non-positive, NaN or infinite factor leaves the view as it is.
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const double centre = PlotXToFreq(p, x);
  double low = p.freq.viewLow, high = p.freq.viewHigh;
  if (p.freq.scale == FreqScale::Linear) {
    // Example: view 0..1000 Hz, centre 200 Hz, factor 0.5 gives 100..600 Hz, with 200 Hz still at
    // the same place.
    low = centre - (centre - low) * factor;
    high = centre + (high - centre) * factor;
  } else if (p.freq.scale == FreqScale::Log && centre > 0 && low > 0) {
    // The ratios to the centre are raised to factor, which keeps the centre fixed on the log axis.
    low = centre * std::pow(low / centre, factor);
    high = centre * std::pow(high / centre, factor);
  } else {
    // Mel: the corner at 500 Hz moves with the view, so the pixels are scaled instead.
    const double xl = PlotFreqToX(p, low), xh = PlotFreqToX(p, high);
    low = PlotXToFreq(p, x - (x - xl) * factor);
    high = PlotXToFreq(p, x + (xh - x) * factor);
  }
  SetFreqView(p, low, high);
}

void ZoomDbAbout(SpectrumPlot& p, double y, double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  const PlotLayout& l = p.layout;
  // At least one pixel, so the division below is never by zero.
  const double height = std::max(l.bottom - l.top, 1);
  const double span = p.level.viewTop - p.level.viewBottom;
  // y becomes a level by its share of the layout's height measured from the bottom edge; y halfway
  // down gives the middle of the level view.
  const double centre = p.level.viewBottom + (l.bottom - y) / height * span;
  SetDbView(p, centre - (centre - p.level.viewBottom) * factor, centre + (p.level.viewTop - centre) * factor);
}

}  // namespace tsaa
