// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Anti-aliased curves: the curves are drawn four times larger into an
// off-screen image and every 4 x 4 block is averaged back onto the picture.
// With "tops only" a mask first removes the interior of filled spectrum bands.

#include <QImage>
#include <cstdint>
#include <vector>

#include "app/graphs/frequency_scale.h"

namespace tsaa {

struct SpectrumPlot;

constexpr int kSupersample = 4;
// Largest supersampled image we attempt (pixels); beyond it the picture is
// drawn without anti-aliasing.
constexpr long long kMaxSupersampledPixels = 160LL * 1000 * 1000;

// Draws the curves of `p` anti-aliased onto `picture`, which already holds
// everything painted before the curves. perCurve: one pass per curve, each
// merged so that faint edges never cover a stronger curve. Returns false when
// the supersampled image cannot be had (too large, out of memory); the
// picture is then unchanged.
bool DrawCurvesAntiAliased(const SpectrumPlot& p, QImage& picture, bool perCurve);

// Size of the supersampled image for a drawing area: (4R + 20) x (4B + 20).
QSize SupersampledSize(const PlotLayout& l);

// The tops mask of a supersampled image: 1 where a pixel lies inside a band
// of its own colour (deeper than the dome below) and counts as background.
std::vector<uint8_t> ComputeTopsMask(const QImage& super, const PlotLayout& l, bool invert);

// Averages the 4 x 4 blocks of `super` onto the drawing area of `picture`,
// skipping background blocks; merge applies the per-curve rule.
void AverageOntoPicture(const QImage& super, const std::vector<uint8_t>* mask, QImage& picture, const PlotLayout& l,
                        bool invert, bool merge);

}  // namespace tsaa
