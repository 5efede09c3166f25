// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Colours, pens and fonts of the spectrum plot. Colours are kept as the
// 0x00BBGGRR values the options store and turned into Qt colours here only.

#include <QColor>
#include <QFont>
#include <array>
#include <cstdint>

namespace tsaa {

struct GlobalOptions;

// Display options the plot reads (filled from GlobalOptions by PlotStyleFromOptions).
struct PlotStyle {
  std::array<uint32_t, 4> graphColors{0xFFFFFF, 0x00FF00, 0xFFFF00, 0xFF00FF};
  bool invert = false;        // option "InvertColors": white background, dark curves
  int lineWidth = 1;          // option "LineWidth" (response curves), limited to 1..3 when drawn
  int spectrumTops = 1;       // option "SpectrumTops", taken over by SetSpectrum
  uint32_t buttonFace = 0xF0F0F0;    // the desktop's button face (the windows may set it)
  uint32_t buttonShadow = 0xA0A0A0;  // and its shadow, for the frame
};

PlotStyle PlotStyleFromOptions(const GlobalOptions& options);

// 0x00BBGGRR to an opaque Qt colour.
QColor ColorFromRef(uint32_t colorRef);

QColor CurveColour(const PlotStyle& s, int curve);  // curves beyond 7 take the colour of 7
QColor BackgroundColour(const PlotStyle& s);
QColor GridColour(const PlotStyle& s);
QColor SurroundColour(const PlotStyle& s);
QColor DragBandColour();

// The axis font and the legend font, without anti-aliasing so that a
// picture keeps few colours and stores as a palette image.
QFont AxisFont();
QFont LegendFont();

}  // namespace tsaa
