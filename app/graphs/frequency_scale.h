// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Axis geometry of the spectrum plot as pure functions: the three frequency
// scales with their inverse mappings, the zoom and scroll rules of both axes,
// and the grid lines with their labels. The plot draws from these and the
// graph window drives its scroll bars and buttons with the same functions.

#include <string>
#include <vector>

namespace tsaa {

enum class FreqScale { Linear = 0, Log = 1, Mel = 2 };

// Client-pixel rectangle of the drawing area.
struct PlotLayout {
  int left = 2;
  int top = 2;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
};

// The drawing area for a client area of w x h pixels.
PlotLayout MakePlotLayout(int clientWidth, int clientHeight);

// Frequency axis: the limits the view may reach and the current view.
struct FreqAxis {
  FreqScale scale = FreqScale::Log;
  double minFreq = 10;
  double maxFreq = 22000;
  double minFreqSpan = 10;
  double viewLow = 19;
  double viewHigh = 21000;
  double sampleRate = 44100;
};

// Level axis in dB.
struct LevelAxis {
  double maxTop = 10;
  double minBottom = -100;
  double minDbSpan = 2;
  double viewTop = 10;
  double viewBottom = -100;
};

// Constants of one frequency mapping, recomputed whenever the view or the
// layout changes.
struct FreqMapping {
  FreqAxis axis;
  PlotLayout layout;
  double logRatio = 1;      // r: frequency ratio per pixel (log scale)
  double invLnRatio = 1;    // 1 / ln r
  double logOrigin = 1;     // q: frequency at x = 0
  double invLogOrigin = 1;  // 1 / q
  double hzPerPixel = 1;    // linear scale
  double pixelsPerHz = 1;
  // Mel scale (linear below 500 Hz, logarithmic above).
  double melWidth = 0;  // W + 0.5
  double melD = 0;      // ln viewHigh - ln 500
  double melX500 = 0;   // x of 500 Hz
};

FreqMapping MakeFreqMapping(const FreqAxis& axis, const PlotLayout& layout);

// Frequency in Hz to client x; below minFreq gives left - 5, above maxFreq right + 5.
double FreqToX(const FreqMapping& m, double f);
// Client x to frequency in Hz.
double XToFreq(const FreqMapping& m, double x);

// Level in dB to client y.
double LevelToY(const LevelAxis& a, const PlotLayout& layout, double v);

// View rules. Zoom: after a new view or scale; keeps the span at least
// minFreqSpan around the view's centre and the view inside the limits.
void ApplyZoomRule(FreqAxis& a);
// Scroll: keeps the span and moves the view back inside the limits.
void ApplyScrollRule(FreqAxis& a);
void ApplyDbZoomRule(LevelAxis& a);
void ApplyDbScrollRule(LevelAxis& a);

// Grid of the frequency axis: line positions (client x, already + 0.5 and
// truncated) and labels centred on their x.
struct AxisLabel {
  int pos = 0;  // x for frequency labels, y of the value for level labels
  std::string text;
};
struct FreqGrid {
  bool logStyle = false;  // the decade grid (labels one pixel higher)
  std::vector<int> lines;
  std::vector<AxisLabel> labels;
};
FreqGrid ComputeFreqGrid(const FreqMapping& m);

// Linear frequency grid step for a view of span Hz over W pixels.
double LinearFreqStep(double span, int width);
// Lowest decade start not above viewLow (0.1 ... 10000).
double DecadeStart(double viewLow);

// Grid of the level axis: values with their line y and the labels.
struct LevelGrid {
  double step = 0;
  std::vector<int> lines;          // y + 0.5, truncated
  std::vector<AxisLabel> labels;   // pos = y of the value
};
LevelGrid ComputeLevelGrid(const LevelAxis& a, const PlotLayout& layout);
double LevelStep(const LevelAxis& a, const PlotLayout& layout);

// Label texts.
std::string FreqLabel(double f, bool allowMega);  // "500", "1K", "20K", "1M"
std::string LevelLabel(double v);                 // "+10", "-20", "+0"

}  // namespace tsaa
