// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Fit": the view that shows every visible curve whole, with a margin, and
// the wheel zoom about a point. Pure functions over the plot's state.

#include <optional>

#include "app/graphs/spectrum_plot.h"

namespace tsaa {

// Extent of the curves' points: frequencies inside the axis limits (the log
// scales cannot show 0 Hz), levels that are numbers above the -300 dB of
// silence. A curve whose legend is empty is hidden and does not count
// (unless no curve has a legend).
struct CurveExtent {
  double lowFreq = 0, highFreq = 0;
  double bottom = 0, top = 0;
};
std::optional<CurveExtent> VisibleCurveExtent(const SpectrumPlot& p);

// Level margin above and below the curves: a tenth of their span, at least 1 dB.
double FitLevelMargin(double span);

// Sets both views to the curves with their margin. The level limits widen
// when the curves with their margin reach past them, so that nothing is clipped.
// False (nothing changed) when no curve has a point.
bool FitPlot(SpectrumPlot& p);

// True when every visible curve with points has at least one inside the current view.
bool ViewShowsEveryCurve(const SpectrumPlot& p);

// Wheel zoom: the views shrink (factor < 1) or grow about the point under
// client pixel x (frequency) or y (level), which stays where it was as far
// as the limits allow.
void ZoomFreqAbout(SpectrumPlot& p, double x, double factor);
void ZoomDbAbout(SpectrumPlot& p, double y, double factor);

}  // namespace tsaa
