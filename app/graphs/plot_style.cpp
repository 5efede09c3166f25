// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/plot_style.h"

#include "app/base/global_options.h"

namespace tsaa {

PlotStyle PlotStyleFromOptions(const GlobalOptions& o) {
  PlotStyle s;
  s.graphColors = o.graphColors;
  // Only the value 1 inverts; any other stored value keeps the dark background.
  s.invert = o.invertColors == 1;
  s.lineWidth = o.lineWidth;
  // buttonFace and buttonShadow are not taken from the options and keep their values.
  s.spectrumTops = o.spectrumTops;
  return s;
}

// The low byte is red and the third byte blue; the top byte is ignored, so the colour is always
// opaque.
QColor ColorFromRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QColor CurveColour(const PlotStyle& s, int curve) {
  static const uint32_t inverted[8] = {0x000000, 0x0000C0, 0xC00000, 0x008000, 0x008080, 0x800080, 0x800080, 0x800080};
  static const uint32_t fixed[4] = {0x00FFFF, 0x0000FF, 0x0000FF, 0x0000FF};
  // Curve numbers are clamped to 0..7, so neither table is indexed outside its bounds.
  if (curve < 0) curve = 0;
  if (curve > 7) curve = 7;
  if (s.invert) return ColorFromRef(inverted[curve]);
  // Without inversion, curves 0 to 3 take the graph colours of the options and 4 to 7 the fixed
  // table.
  if (curve < 4) return ColorFromRef(s.graphColors[size_t(curve)]);
  return ColorFromRef(fixed[curve - 4]);
}

QColor BackgroundColour(const PlotStyle& s) { return s.invert ? QColor(255, 255, 255) : QColor(0, 0, 0); }

QColor GridColour(const PlotStyle& s) { return ColorFromRef(s.invert ? 0xC0C0C0 : 0x686868); }

QColor SurroundColour(const PlotStyle& s) {
  QColor base = s.invert ? QColor(255, 255, 255) : ColorFromRef(s.buttonFace);
  // The surround is the base colour darkened to nine tenths on each component.
  return QColor(int(base.red() * 0.9), int(base.green() * 0.9), int(base.blue() * 0.9));
}

QColor DragBandColour() { return ColorFromRef(0x646464); }

namespace {
QFont PlainFont(int pixelSize) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Normal);
  // NoAntialias keeps text edges in the plot's own few colours.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}
}  // namespace

QFont AxisFont() { return PlainFont(9); }
QFont LegendFont() { return PlainFont(11); }

}  // namespace tsaa
