// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The graph window: one plot with scroll bars for both axes, zoom buttons,
// "Fit", the scale list, the cursor readout, anti-aliasing, picture and table
// export, the display settings and "Swap channels". Every graph of the program opens in one; each
// window owns a copy of what it shows, so it never outlives its data, and
// several may be open at once. It deletes itself when closed.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/graphs/graph_setup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;

namespace tsaa {

struct GlobalOptions;
class CGlyphButton;
class CSpectrumPlot;
class UserInteraction;

// The user interaction the graph windows use for their file dialog, progress
// and messages (the desktop program sets its own at start-up). Without one
// the windows fall back to plain Qt dialogs.
void SetGraphWindowInteraction(UserInteraction* ui);
UserInteraction* GraphWindowInteraction();

// "Cursor:  99.5 Hz, ..." with one decimal below 100 Hz, the rounded frequency
// from there on, in the interface's language.
QString CursorReadoutText(float frequency, float left, float right);

class CSpectrumWindow : public QWidget {
  Q_OBJECT

 public:
  // `openerFlag`, when given, is cleared when the window goes away.
  explicit CSpectrumWindow(QWidget* parent = nullptr, int* openerFlag = nullptr);
  ~CSpectrumWindow() override;

  // Shows a copy of `graph` with the display options, views and limits it
  // carries. A response whose first frequency is below 0.001 Hz starts at
  // 0.3 times its second frequency instead.
  void SetGraph(GraphSetup graph, const GlobalOptions& options);
  // Replaces the spectrum's values (the live view) and redraws the drawing area.
  void UpdateSpectrum(const SpectrumData& data);
  // Density factor for the anti-aliased spectrum (the zero padding of a WAV analysis).
  void SetZeroPadFactor(int factor);
  // The options' graph window size, centred on the screen.
  void PlaceCentred(const GlobalOptions& options);
  // As PlaceCentred for the first graph window; later ones go below and right
  // of the last one opened, back to the screen's top left corner when they
  // would leave the screen.
  void PlaceCascaded(const GlobalOptions& options);
  // The display options' colours and widths for every open window.
  static void ApplyOptionsToAll(const GlobalOptions& options);
  static std::vector<CSpectrumWindow*> OpenWindows();

  // Commands of the buttons and the scale list.
  void ZoomFreqIn();
  void ZoomFreqOut();
  void ZoomDbIn();
  void ZoomDbOut();
  // Both views to the visible curves with a margin (the button and a double-click).
  void Fit();
  void AntiAlias();
  // "Save graph to PNG file": PNG by default, or SVG or PDF at the size asked
  // for, or the curves as CSV, or (for a measured frequency response) one
  // channel as an FRD table, as the dialog's type says.
  void SavePng();
  // "Save as CSV": the curves drawn, with their legends as column names.
  void SaveCsv();
  void OpenSettings();
  void SwapChannels();
  void SetScaleIndex(int index);
  // Scroll bar actions (QAbstractSlider::SliderAction); `track` is the
  // thumb's position for SliderMove.
  void ScrollFreq(int action, int track = 0);
  void ScrollDb(int action, int track = 0);
  // The readout for a cursor position (what the plot's mouse move reports).
  void ShowCursor(float frequency, float left, float right);

  CSpectrumPlot* plotWidget() const { return plot_; }
  SpectrumPlot& plot();
  const GraphSetup& graph() const { return graph_; }
  QScrollBar* freqScrollBar() const { return hScroll_; }
  QScrollBar* dbScrollBar() const { return vScroll_; }
  QComboBox* scaleList() const { return scale_; }
  CGlyphButton* fitButton() const { return fit_; }
  QString readoutText() const;
  int scaleIndex() const { return scaleIndex_; }
  // The Windows-style extent of the horizontal bar: maximum includes the page.
  struct ScrollExtent {
    int minimum = 0, maximum = 0, page = 0, position = 0;
  };
  ScrollExtent freqScrollExtent() const;
  ScrollExtent dbScrollExtent() const;

 signals:
  // The window is going away (its parent may forget it).
  void closed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A language change relabels the open window.
  void changeEvent(QEvent* event) override;

 private:
  void ApplyTexts();
  void TranslateLegend();
  void FitReadoutFont();
  void LayoutControls();
  void UpdateFreqScrollBar();
  void UpdateDbScrollBar();
  void ApplyOptions(const GlobalOptions& options);
  bool WriteCsv(const std::string& path);
  bool WriteFrd(const std::string& path, int channel);
  void SavePicture(const std::string& path);

  int* openerFlag_;
  GraphSetup graph_;
  std::vector<std::string> legendEnglish_;  // the legend as the graphs layer named it
  CSpectrumPlot* plot_ = nullptr;
  QLineEdit* readout_ = nullptr;
  struct Cursor {
    float frequency, left, right;
  };
  std::optional<Cursor> cursor_;  // the position the readout shows
  QScrollBar* hScroll_ = nullptr;
  QScrollBar* vScroll_ = nullptr;
  CGlyphButton* freqIn_ = nullptr;
  CGlyphButton* freqOut_ = nullptr;
  CGlyphButton* dbIn_ = nullptr;
  CGlyphButton* dbOut_ = nullptr;
  CGlyphButton* antiAlias_ = nullptr;
  CGlyphButton* savePng_ = nullptr;
  CGlyphButton* saveCsv_ = nullptr;
  CGlyphButton* settings_ = nullptr;
  CGlyphButton* swap_ = nullptr;
  CGlyphButton* fit_ = nullptr;
  QLabel* scaleText_ = nullptr;
  QComboBox* scale_ = nullptr;
  int scaleIndex_ = 1;
  bool scrolling_ = false;
};

// A graph window for the spectrum of a WAV file: levels -150 .. 0 dB within
// -200 .. 20 dB, frequencies from 19 Hz up to half the rate ("FullFreqs") or
// 21500 Hz, within the bin width .. half the rate. Shown, centred.
CSpectrumWindow* OpenSpectrumGraph(QWidget* parent, const SpectrumData& data, const GlobalOptions& options,
                                   int zeroPadFactor = 1, const std::string& title = "Spectrum");

// A graph window for a prepared graph (results, comparisons). Shown, centred.
CSpectrumWindow* OpenGraphWindow(QWidget* parent, GraphSetup graph, const GlobalOptions& options,
                                 int* openerFlag = nullptr);

}  // namespace tsaa
