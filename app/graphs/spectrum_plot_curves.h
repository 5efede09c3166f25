// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Curve drawing of the spectrum plot, shared by the ordinary picture and the
// four-times supersampled pass of the anti-aliased rendering.

#include <QPainter>

#include "app/graphs/spectrum_plot.h"

namespace tsaa {

// Screen: client pixels. Supersampled: X = 4x - 3L + 1.5, Y = 4y - 3T + 1.5,
// so that pixel (L + i, T + j) is the 4 x 4 block with corner (L + 4i, T + 4j).
enum class CurveSpace { Screen, Supersampled };

// Rows of the data shown (0 without data).
int PlotCurveCount(const SpectrumPlot& p);
// The row drawn at position k of the drawing order ("Swap channels" rotates it).
int PlotCurveRow(const SpectrumPlot& p, int k);

// Draws the curves in drawing order, clipped as the space requires. With
// onlyPosition >= 0 only the curve at that drawing position is drawn.
void DrawPlotCurves(const SpectrumPlot& p, QPainter& g, CurveSpace space, int onlyPosition = -1);

}  // namespace tsaa
