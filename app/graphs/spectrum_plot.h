// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot that draws every spectrum and response curve: its state as one
// plain struct, the operations the graph window and the result graphs call,
// and Draw, which paints the whole picture into a QImage (on screen, the
// window copies that image; for PNG files, the export encodes it).

#include <QImage>
#include <array>
#include <string>

#include "app/graphs/frequency_scale.h"
#include "app/graphs/plot_style.h"

namespace tsaa {

struct SpectrumData;
struct FRData;
struct GraphNotes;

constexpr int kPlotCurveLabels = 8;
constexpr int kPlotOffsets = 10;

struct PlotDrag {
  bool active = false;
  int x1 = 0, x2 = 0;
  double f1 = 0, f2 = 0;
};

struct SpectrumPlot {
  FreqAxis freq;    // minFreq 10, maxFreq 22000, span 10, view 19 .. 21000, scale Log
  LevelAxis level;  // maxTop 10, minBottom -100, span 2, view -100 .. 10
  int topsOnly = 1;
  int showLabels = 1;
  int showInfo = 1;
  int zeroPadFactor = 1;  // density of the spectrum for the anti-aliased polyline
  int iconBitmap = 141;   // 0 draws no icon
  std::array<std::string, kPlotCurveLabels> labels{"Left channel", "Right channel"};
  std::string infoText;
  // The units beside the axes (the graph windows give the interface's words).
  std::string hzUnit = "Hz";
  std::string dbUnit = "dB";
  std::array<float, kPlotOffsets> offsets{};
  const SpectrumData* spectrum = nullptr;  // not owned; at most one of the two is set
  const FRData* response = nullptr;
  int swapCount = 0;
  bool partialRedraw = false;
  bool antiAliasOnce = false;
  PlotDrag drag;
  PlotStyle style;
  // Client size and what follows from it; kept current by the operations below.
  int clientWidth = 520;
  int clientHeight = 353;
  PlotLayout layout = MakePlotLayout(520, 353);
  FreqMapping mapping = MakeFreqMapping(FreqAxis{}, MakePlotLayout(520, 353));
};

// Recomputes the layout and the frequency mapping (after any direct change of
// the fields above).
void UpdatePlotLayout(SpectrumPlot& p);
void SetPlotSize(SpectrumPlot& p, int clientWidth, int clientHeight);

void SetSpectrum(SpectrumPlot& p, const SpectrumData* data);
void SetResponse(SpectrumPlot& p, const FRData* data);
void SetFreqView(SpectrumPlot& p, double low, double high);
void ScrollFreqView(SpectrumPlot& p, double low, double high);
void SetDbView(SpectrumPlot& p, double bottom, double top);
void ScrollDbView(SpectrumPlot& p, double bottom, double top);
void SetScale(SpectrumPlot& p, int scale);  // 0 "Linear", 1 "Log", 2 "Mel"
void SwapChannels(SpectrumPlot& p);         // also asks for a partial redraw

double PlotFreqToX(const SpectrumPlot& p, double f);
double PlotXToFreq(const SpectrumPlot& p, double x);
double PlotLevelToY(const SpectrumPlot& p, double v);
bool InDrawingArea(const SpectrumPlot& p, int x, int y);

// The three values the window shows under the cursor; -400 where there is no value.
struct CursorReadout {
  float frequency = 0;
  float left = -400;
  float right = -400;
};
CursorReadout ReadCursor(const SpectrumPlot& p, int x);

// Drag-to-zoom. EndDrag makes the dragged band the new view (lower end
// first, limited to the current view) and returns true when it did.
void BeginDrag(SpectrumPlot& p, int x);
void MoveDrag(SpectrumPlot& p, int x);
bool EndDrag(SpectrumPlot& p, int x);

// Paints the picture into `image` (sized to the client area if it is not).
// With antiAlias the curves go through the supersampled pass; perCurve
// merges them one by one (forced on with topsOnly). When anti-aliasing cannot
// be done the curves are drawn without it and `notes` (may be null) says so.
void DrawPlot(const SpectrumPlot& p, QImage& image, bool antiAlias, bool perCurve, GraphNotes* notes = nullptr);

// The same picture as a fresh image of the client size.
QImage RenderPlot(const SpectrumPlot& p, bool antiAlias, bool perCurve, GraphNotes* notes = nullptr);

}  // namespace tsaa
