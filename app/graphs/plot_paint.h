// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot painted on any device (an SVG or PDF file), beside the raster
// drawing of spectrum_plot.h.

#include <QPainter>

#include "app/graphs/spectrum_plot.h"

namespace tsaa {

// The same backdrop, texts and icon as DrawPlot, the curves as plain vector
// lines, on a device of the plot's client size.
void PaintPlot(const SpectrumPlot& p, QPainter& g);

}  // namespace tsaa
