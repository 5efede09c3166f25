// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/spectrum_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QCheckBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/base/global_options.h"
#include "app/graphs/spectrum_plot.h"
#include "app/windows/graphs/glyph_button.h"
#include "app/windows/graphs/spectrum_options_dialog.h"
#include "app/windows/graphs/spectrum_plot_widget.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// Two channels at 44100 Hz: left falls from 0 dB at 0 Hz by 1 dB per 100 Hz,
// right sits 20 dB lower.
SpectrumData TestSpectrum(int fftSize = 4096) {
  // SpectrumData holds fftSize / 2 + 1 bins (8192 gives 4097, as checked below) of width 44100 /
  // 4096 = 10.77 Hz; bin 100, at 1076.7 Hz, gets -10.77 dB on the left and -30.77 dB on the right.
  SpectrumData d(2, fftSize, 44100.0f);
  for (int i = 0; i < d.bins; ++i) {
    d.spectra[0][size_t(i)] = -float(i) * d.binWidth / 100.0f;
    d.spectra[1][size_t(i)] = d.spectra[0][size_t(i)] - 20.0f;
  }
  return d;
}

struct WindowFixture : ::testing::Test {
  void SetUp() override {
    check::GuiApp();
    options = GlobalOptions{};
    // Each test gets a fresh window with default options; it is held in a QPointer, so TearDown
    // deletes null, which does nothing, when a test has already destroyed it.
    window = OpenSpectrumGraph(nullptr, TestSpectrum(), options);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { delete window.data(); }
  // Linear width of the frequency view in hertz, whatever the scale.
  double Span() { return window->plot().freq.viewHigh - window->plot().freq.viewLow; }
  GlobalOptions options;
  QPointer<CSpectrumWindow> window;
};

TEST_F(WindowFixture, OpensWithTheWavSpectrumViewsAndTheLogScale) {
  const SpectrumPlot& p = window->plot();
  EXPECT_EQ(window->windowTitle(), "Spectrum");
  ASSERT_EQ(window->scaleList()->count(), 3);
  EXPECT_EQ(window->scaleList()->itemText(0), "Linear");
  EXPECT_EQ(window->scaleList()->itemText(1), "Log");
  EXPECT_EQ(window->scaleList()->itemText(2), "Mel");
  EXPECT_EQ(window->scaleList()->currentIndex(), 1);
  EXPECT_EQ(p.freq.scale, FreqScale::Log);
  EXPECT_DOUBLE_EQ(p.level.viewBottom, -150);
  EXPECT_DOUBLE_EQ(p.level.viewTop, 0);
  EXPECT_DOUBLE_EQ(p.level.minBottom, -200);
  EXPECT_DOUBLE_EQ(p.level.maxTop, 20);
  // The lowest frequency is the first nonzero bin, 44100 / 4096 = 10.77 Hz, and the top is the
  // Nyquist frequency 22050; the first view starts at 19 Hz, and the level view -150..0 lies
  // inside the limits -200..20.
  EXPECT_NEAR(p.freq.minFreq, 44100.0 / 4096, 1e-3);
  EXPECT_DOUBLE_EQ(p.freq.maxFreq, 22050);
  EXPECT_DOUBLE_EQ(p.freq.viewLow, 19);
  EXPECT_DOUBLE_EQ(p.freq.viewHigh, 22050);  // FullFreqs is on by default
  EXPECT_EQ(window->size(), QSize(544, 406));
}

TEST_F(WindowFixture, ZoomStopsAtTenHertzAndTwoDecibels) {
  struct Case {
    int scale;
    bool geometric;
  };
  // Scale 0, linear, zooms about the arithmetic centre 1000 Hz; 1 and 2, Log and Mel, keep the
  // geometric centre sqrt(900 * 1100) = 994.99 Hz. Forty steps suffice to reach the 10 Hz floor,
  // and forty out to reach the full limits again.
  for (Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
    SCOPED_TRACE(c.scale);
    window->SetScaleIndex(c.scale);
    SetFreqView(window->plot(), 900, 1100);
    const double centre = c.geometric ? std::sqrt(900.0 * 1100.0) : 1000.0;
    for (int i = 0; i < 40; ++i) window->ZoomFreqIn();
    const auto& f = window->plot().freq;
    EXPECT_NEAR(f.viewHigh - f.viewLow, 10.0, 1e-9);
    EXPECT_NEAR(c.geometric ? std::sqrt(f.viewHigh * f.viewLow) : (f.viewHigh + f.viewLow) / 2, centre, 1e-6);
    for (int i = 0; i < 40; ++i) window->ZoomFreqOut();
    EXPECT_NEAR(f.viewLow, f.minFreq, 1e-9);
    EXPECT_DOUBLE_EQ(f.viewHigh, f.maxFreq);
  }
  // The level zoom is about the midpoint of the -150..0 view, -75 dB, and stops at a 2 dB span;
  // zooming out ends at the limits -200..20.
  for (int i = 0; i < 40; ++i) window->ZoomDbIn();
  const auto& l = window->plot().level;
  EXPECT_NEAR(l.viewTop - l.viewBottom, 2.0, 1e-9);
  EXPECT_NEAR((l.viewTop + l.viewBottom) / 2, -75.0, 1e-9);
  for (int i = 0; i < 40; ++i) window->ZoomDbOut();
  EXPECT_DOUBLE_EQ(l.viewBottom, -200);
  EXPECT_DOUBLE_EQ(l.viewTop, 20);
}

TEST_F(WindowFixture, OneZoomStepMovesEachEndByAQuarterOfTheLogSpan) {
  // 100..10000 Hz is a ratio of 100; one step in multiplies the low end by 100^0.25 = 3.162,
  // giving 316.2 Hz, and divides the high end by the same, giving 3162 Hz.
  SetFreqView(window->plot(), 100, 10000);
  window->ZoomFreqIn();
  EXPECT_NEAR(window->plot().freq.viewLow, 100 * std::pow(100.0, 0.25), 1e-6);
  EXPECT_NEAR(window->plot().freq.viewHigh, 10000 / std::pow(100.0, 0.25), 1e-6);
  // Zooming out moves each end by half the span: -100..-20 spans 80, so each end moves 40 dB, to
  // -140..20, which still lies inside the top limit of 20.
  SetDbView(window->plot(), -100, -20);
  window->ZoomDbOut();
  EXPECT_DOUBLE_EQ(window->plot().level.viewBottom, -140);
  EXPECT_DOUBLE_EQ(window->plot().level.viewTop, 20);
}

TEST(CursorReadout, SwitchesFromOneDecimalToWholeHertzAtOneHundred) {
  struct Case {
    float f;
    const char* text;
  };
  // Below 100 Hz one decimal is shown; from 100 Hz the value is rounded to whole hertz, so 100.6
  // becomes 101. Levels always carry two decimals, even -400.
  const Case cases[] = {
      {19.04f, "Cursor:  19.0 Hz,  left = -3.25 dB,  right = -400.00 dB"},
      {99.94f, "Cursor:  99.9 Hz,  left = -3.25 dB,  right = -400.00 dB"},
      {100.0f, "Cursor:  100 Hz,  left = -3.25 dB,  right = -400.00 dB"},
      {100.6f, "Cursor:  101 Hz,  left = -3.25 dB,  right = -400.00 dB"},
      {12345.4f, "Cursor:  12345 Hz,  left = -3.25 dB,  right = -400.00 dB"},
  };
  for (const Case& c : cases) EXPECT_EQ(CursorReadoutText(c.f, -3.25f, -400.0f).toStdString(), c.text);
}

void SendMouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
  // The global position is mapped from the widget, so handlers reading either position agree;
  // sendEvent delivers at once, so state can be checked right after the call.
  QMouseEvent e(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST_F(WindowFixture, MouseMoveShowsTheReadoutAndADragZooms) {
  CSpectrumPlot* plotWidget = window->plotWidget();
  const SpectrumPlot& p = window->plot();
  SetFreqView(window->plot(), 20, 20000);
  // Readout at the x of 50 Hz and of 1 kHz: the values of the data, no offsets.
  window->plot().offsets[0] = 7.0f;
  // Vertical middle of the plot area; only x decides the readout.
  const int y = (p.layout.top + p.layout.bottom) / 2;
  for (double f : {50.0, 1000.0}) {
    const int x = int(std::lround(PlotFreqToX(p, f)));
    SendMouse(plotWidget, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
    const CursorReadout r = ReadCursor(p, x);
    // Rounding x to a whole pixel allows a 1 % error in frequency.
    EXPECT_NEAR(r.frequency, f, f * 0.01);
    EXPECT_NEAR(r.left, -r.frequency / 100.0f, 0.05f);
    EXPECT_NEAR(r.right, r.left - 20.0f, 1e-3f);
    EXPECT_EQ(window->readoutText(), CursorReadoutText(r.frequency, r.left, r.right));
  }
  // The last position was 1 kHz, and the pixel rounding can land just below it, giving a 99x Hz
  // readout.
  EXPECT_TRUE(window->readoutText().startsWith("Cursor:  1000 Hz") || window->readoutText().startsWith("Cursor:  99"));
  // Drag from the x of 200 Hz to the x of 2 kHz (right to left): the new view.
  const int x1 = int(PlotFreqToX(p, 2000)), x2 = int(PlotFreqToX(p, 200));
  const double f1 = PlotXToFreq(p, x1), f2 = PlotXToFreq(p, x2);
  SendMouse(plotWidget, QEvent::MouseButtonPress, x1, y, Qt::LeftButton, Qt::LeftButton);
  SendMouse(plotWidget, QEvent::MouseMove, (x1 + x2) / 2, y, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(p.drag.active);
  SendMouse(plotWidget, QEvent::MouseButtonRelease, x2, y, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(p.drag.active);
  EXPECT_NEAR(p.freq.viewLow, f2, 1e-6);
  EXPECT_NEAR(p.freq.viewHigh, f1, 1e-6);
  // The scroll bar followed the new view: its thumb is the plot width.
  EXPECT_EQ(window->freqScrollBar()->pageStep(), p.layout.width());
}

TEST_F(WindowFixture, ScrollBarsFollowTheViewAndTheLastPageEndsAtTheTop) {
  SpectrumPlot& p = window->plot();
  SetFreqView(p, 1000, 2000);
  window->SetScaleIndex(1);
  // The extent is in plot pixels of the current mapping: the view's low end sits at layout.left,
  // the page is the plot width, and the range runs from the x of minFreq to the x of 22050.
  const auto e = window->freqScrollExtent();
  EXPECT_EQ(e.position, p.layout.left);
  EXPECT_EQ(e.page, p.layout.width());
  EXPECT_EQ(e.minimum, int(std::lround(PlotFreqToX(p, p.freq.minFreq))));
  EXPECT_EQ(e.maximum, int(std::lround(PlotFreqToX(p, 22050))));
  QScrollBar* bar = window->freqScrollBar();
  // The maximum of a QScrollBar excludes the page, so it is the extent's maximum minus the page.
  EXPECT_EQ(bar->maximum(), e.maximum - e.page);
  // Thumb dragged to the far right: the last page, ending at maxFreq.
  window->ScrollFreq(QAbstractSlider::SliderMove, bar->maximum());
  EXPECT_NEAR(p.freq.viewHigh, 22050, 1e-6);
  EXPECT_NEAR(p.freq.viewHigh / p.freq.viewLow, 2.0, 0.01);
  // Home: the first page from minFreq; a line right moves by a tenth of the page.
  window->ScrollFreq(QAbstractSlider::SliderToMinimum);
  EXPECT_NEAR(p.freq.viewLow, p.freq.minFreq, 1e-6);
  const double low = p.freq.viewLow, ratio = p.freq.viewHigh / p.freq.viewLow;
  window->ScrollFreq(QAbstractSlider::SliderSingleStepAdd);
  // logRatio is the frequency ratio of one pixel; a single step of 0.1 * page pixels multiplies
  // both ends by logRatio^(0.1 * page), so their ratio stays.
  EXPECT_NEAR(p.freq.viewLow, low * std::pow(p.mapping.logRatio, 0.1 * e.page), low * 1e-3);
  EXPECT_NEAR(p.freq.viewHigh / p.freq.viewLow, ratio, ratio * 1e-3);
  // The bar's own page action takes the same road: half a page on.
  const double before = p.freq.viewLow;
  // triggerAction runs through the window's own handler; afterwards the bar's value equals the new
  // extent position, so the bar and the view agree.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_NEAR(p.freq.viewLow, before * std::pow(p.mapping.logRatio, 0.5 * e.page), before * 1e-3);
  EXPECT_EQ(bar->value(), window->freqScrollExtent().position);

  // Level bar in hundredths of a dB, up is higher.
  SetDbView(p, -100, -40);
  // -100..-40 spans 60 dB; one step in takes a quarter off each end, leaving -85..-55, a 30 dB
  // span.
  window->ZoomDbIn();  // -85 .. -55
  const auto d = window->dbScrollExtent();
  // The level bar is inverted and counts hundredths: minimum -2000 is -(top limit 20) * 100,
  // maximum 20000 is -(bottom limit -200) * 100, page 3000 is the 30 dB span, and position 5500 is
  // -(view top -55) * 100.
  EXPECT_EQ(d.minimum, -2000);
  EXPECT_EQ(d.maximum, 20000);
  EXPECT_EQ(d.page, 3000);
  EXPECT_EQ(d.position, 5500);
  // PageStepSub moves the view up by half a page, 15 dB: -85..-55 becomes -70..-40.
  window->ScrollDb(QAbstractSlider::SliderPageStepSub);
  EXPECT_DOUBLE_EQ(p.level.viewTop, -40);
  EXPECT_DOUBLE_EQ(p.level.viewBottom, -70);
  window->ScrollDb(QAbstractSlider::SliderToMaximum);
  EXPECT_DOUBLE_EQ(p.level.viewBottom, -200);
  EXPECT_DOUBLE_EQ(p.level.viewTop, -170);
  // Position -1000 puts the top at -(-1000) / 100 = 10 dB and the bottom 30 dB lower, at -20.
  window->ScrollDb(QAbstractSlider::SliderMove, -1000);
  EXPECT_DOUBLE_EQ(p.level.viewTop, 10);
  EXPECT_DOUBLE_EQ(p.level.viewBottom, -20);
}

TEST_F(WindowFixture, ControlsFollowTheWindowSize) {
  window->resize(700, 500);
  // processEvents delivers the resize, so the layout has run before the geometries are checked.
  QApplication::processEvents();
  EXPECT_EQ(window->plotWidget()->geometry(), QRect(3, 3, 676, 447));
  // The bar leaves room for "Fit" beside the zoom buttons.
  EXPECT_EQ(window->freqScrollBar()->geometry(), QRect(3, 450, 621, 18));
  EXPECT_EQ(window->fitButton()->geometry(), QRect(624, 450, 18, 18));
  EXPECT_EQ(window->dbScrollBar()->geometry(), QRect(679, 3, 18, 429));
  EXPECT_EQ(window->plot().clientWidth, 676);
  EXPECT_EQ(window->plot().layout.right, 676 - 28);
  // Shrinking to 100x100 is refused below 410x200.
  window->resize(100, 100);
  QApplication::processEvents();
  EXPECT_GE(window->width(), 410);
  EXPECT_GE(window->height(), 200);
}

TEST_F(WindowFixture, OwnsACopyOfItsDataAndUpdatesItInPlace) {
  // The second window is opened from an 8192-point spectrum held by a unique_ptr that is freed
  // below.
  auto source = std::make_unique<SpectrumData>(TestSpectrum(8192));
  QPointer<CSpectrumWindow> second = OpenSpectrumGraph(nullptr, *source, options);
  const SpectrumData* shown = window->plot().spectrum;
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(second->plot().spectrum, source.get());
  source.reset();  // the opener's data goes; the window keeps its copy
  EXPECT_EQ(second->plot().spectrum->bins, 4097);
  (void)second->plotWidget()->picture();
  EXPECT_EQ(CSpectrumWindow::OpenWindows().size(), 2u);

  // The live view: same shape, new values, views kept.
  SpectrumData next = TestSpectrum();
  // Same shape, new values: UpdateSpectrum keeps the same SpectrumData object, so its address
  // stays, and keeps the level view set just before.
  next.spectra[1].assign(next.spectra[1].size(), -33.0f);
  SetDbView(window->plot(), -60, -10);
  window->UpdateSpectrum(next);
  EXPECT_EQ(window->plot().spectrum, shown);
  EXPECT_FLOAT_EQ(window->graph().spectrum->spectra[1][100], -33.0f);
  EXPECT_DOUBLE_EQ(window->plot().level.viewBottom, -60);
  second->close();
  // close schedules the window's deletion; flushing DeferredDelete destroys it, so the QPointer
  // turns null and the list of open windows drops it.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(CSpectrumWindow::OpenWindows().size(), 1u);
}

TEST_F(WindowFixture, OpenerFlagIsClearedWhenTheWindowCloses) {
  int flag = 1;
  GraphSetup g;
  // One channel of three points starting at 0 Hz, a frequency a log axis cannot show.
  g.response = FRData(1, 3, 44100);
  g.response->points = 3;
  g.response->frequencies = {0.0f, 100.0f, 1000.0f};
  g.response->levels[0] = {0, -1, -2};
  g.levelLimitBottom = -100;
  g.levelLimitTop = 10;
  g.levelViewBottom = -5;
  g.levelViewTop = 4;
  g.freqLimitLow = 0;
  g.freqLimitHigh = 1000;
  QPointer<CSpectrumWindow> w = OpenGraphWindow(nullptr, g, options, &flag);
  // A response starting at 0 Hz starts at 0.3 times its second frequency.
  EXPECT_FLOAT_EQ(w->graph().response->frequencies[0], 30.0f);
  // The caller's setup is unchanged; the window works on its own copy.
  EXPECT_FLOAT_EQ(g.response->frequencies[0], 0.0f);
  w->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  // The opener's flag is set to 0 when the window is destroyed.
  EXPECT_EQ(flag, 0);
}

TEST_F(WindowFixture, SettingsOffsetMovesOnlyTheNamedCurve) {
  check::RecordingInteraction ui;
  SpectrumPlot& p = window->plot();
  // The dialog edits the plot in place; its graph number counts from 1, so 2 addresses offsets[1].
  CSpectrumOptDlg dialog(p, window, &ui);
  EXPECT_EQ(dialog.windowTitle(), "Spectrum window options");
  EXPECT_EQ(dialog.graphNumber()->value(), 1);
  EXPECT_EQ(dialog.offsetEdit()->text(), "0");
  dialog.graphNumber()->setValue(2);
  dialog.offsetEdit()->setText("-12.5");
  dialog.labelsBox()->setChecked(false);
  dialog.topsBox()->setChecked(false);
  // Unchecking the boxes sets showLabels and topsOnly to 0.
  ASSERT_TRUE(dialog.TryAccept());
  EXPECT_FLOAT_EQ(p.offsets[1], -12.5f);
  EXPECT_FLOAT_EQ(p.offsets[0], 0.0f);
  EXPECT_EQ(p.showLabels, 0);
  EXPECT_EQ(p.topsOnly, 0);
  // Spectrum readouts ignore offsets.
  const int x = int(PlotFreqToX(p, 1000));
  const CursorReadout r = ReadCursor(p, x);
  EXPECT_NEAR(r.right, r.left - 20.0f, 1e-3f);

  // Out of range: the dialog stays open and says why.
  CSpectrumOptDlg again(p, window, &ui);
  again.graphNumber()->setValue(2);
  // The offset field follows the chosen graph, so graph 2 shows -12.5.
  EXPECT_EQ(again.offsetEdit()->text(), "-12.5");
  again.offsetEdit()->setText("150");
  EXPECT_FALSE(again.TryAccept());
  EXPECT_NE(again.result(), QDialog::Accepted);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Please enter a number between -100 and 100.");
  // The rejected 150 lies outside ±100; one message appears and the earlier offset stays.
  EXPECT_FLOAT_EQ(p.offsets[1], -12.5f);
}

TEST_F(WindowFixture, SavesTheGraphAsAPngOfTheProposedSize) {
  check::RecordingInteraction ui;
  // The hook is shared by the graph windows; it is reset right after the save, so later code
  // cannot answer through this local object once the test ends.
  SetGraphWindowInteraction(&ui);
  // No extension is given; PNG, the first filter, adds ".png".
  const std::string path = check::tempDir("graphwin_png") + "/graph";
  ui.fileAnswers.push_back(path);
  window->SavePng();
  SetGraphWindowInteraction(nullptr);
  ASSERT_EQ(ui.fileRequests.size(), 1u);
  // The proposed name is the window title, "Spectrum".
  EXPECT_EQ(ui.fileRequests[0].defaultName, "Spectrum");
  // PNG first (the default), then the two vector types and the table.
  ASSERT_EQ(ui.fileRequests[0].filters.size(), 4u);
  EXPECT_EQ(ui.fileRequests[0].filters[0].patterns, "*.png");
  EXPECT_EQ(ui.fileRequests[0].filters[1].patterns, "*.svg");
  EXPECT_EQ(ui.fileRequests[0].filters[2].patterns, "*.pdf");
  // The window is enabled again once saving ends.
  EXPECT_TRUE(window->isEnabled());
  QImage image(QString::fromStdString(path + ".png"));
  ASSERT_FALSE(image.isNull());
  // The size asked for is proposed as 520 x 353 and taken as it is.
  EXPECT_EQ(image.size(), QSize(520, 353));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WindowFixture, SavesVectorFilesAndTheCurvesAsCsv) {
  check::RecordingInteraction ui;
  SetGraphWindowInteraction(&ui);
  const std::string dir = check::tempDir("graphwin_vector");
  // SavePng picks the format from the extension, so .svg and .pdf names give vector files.
  ui.fileAnswers.push_back(dir + "/graph.svg");
  window->SavePng();
  ui.fileAnswers.push_back(dir + "/graph.pdf");
  window->SavePng();
  // SaveCsv adds ".csv" to a name without an extension.
  ui.fileAnswers.push_back(dir + "/curves");
  window->SaveCsv();
  // Cancel adds a fourth request but writes no file and shows no message.
  ui.fileAnswers.push_back(std::nullopt);  // Cancel writes nothing
  window->SaveCsv();
  SetGraphWindowInteraction(nullptr);
  EXPECT_TRUE(ui.messages.empty());

  const QSize plotSize = window->plotWidget()->size();
  const std::string svg = check::readFile(dir + "/graph.svg");
  // The SVG viewBox equals the plot widget's size in pixels.
  EXPECT_NE(svg.find(QString("viewBox=\"0 0 %1 %2\"").arg(plotSize.width()).arg(plotSize.height()).toStdString()),
            std::string::npos);
  // Vectors, not a picture: the dense spectrum is drawn as many small shapes.
  EXPECT_EQ(svg.find("<image"), std::string::npos);
  size_t shapes = 0;
  for (const char* tag : {"<polyline", "<rect", "<path"})
    for (size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) ++shapes;
  EXPECT_GT(shapes, 200u);
  EXPECT_EQ(check::readFile(dir + "/graph.pdf").rfind("%PDF-", 0), 0u);

  ASSERT_EQ(ui.fileRequests.size(), 4u);
  ASSERT_EQ(ui.fileRequests[2].filters.size(), 1u);
  EXPECT_EQ(ui.fileRequests[2].filters[0].patterns, "*.csv");
  const std::string csv = check::readFile(dir + "/curves.csv");
  const SpectrumData& s = *window->plot().spectrum;
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "frequency_hz,left_channel_db,right_channel_db");
  // A header plus one line per bin, each ending in a newline: 2049 bins give 2050 newlines.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), s.bins + 1);
  // Row 101: bin 100 of both channels, as drawn.
  size_t at = 0;
  // Skipping 101 newlines passes the header and the rows of bins 0 to 99, so at points to the row
  // of bin 100.
  for (int i = 0; i < 101; ++i) at = csv.find('\n', at) + 1;
  double f = 0;
  float left = 0, right = 0;
  ASSERT_EQ(std::sscanf(csv.c_str() + at, "%lf,%f,%f", &f, &left, &right), 3);
  EXPECT_DOUBLE_EQ(f, 100.0 * s.binWidth);
  // Exact equality shows the values are written with enough digits to read back unchanged.
  EXPECT_EQ(left, s.spectra[0][100]);
  EXPECT_EQ(right, s.spectra[1][100]);
}

TEST_F(WindowFixture, SwapAndAntiAliasRedrawTheCurves) {
  CSpectrumPlot* w = window->plotWidget();
  // copy() takes a snapshot, so a later redraw of the widget's picture cannot change the image
  // compared against.
  const QImage before = w->picture().copy();
  window->SwapChannels();
  EXPECT_EQ(window->plot().swapCount, 1);
  const QImage swapped = w->picture().copy();
  EXPECT_NE(before, swapped);  // the other curve lies on top now
  window->AntiAlias();
  const QImage smooth = w->picture().copy();
  EXPECT_NE(smooth, swapped);
  // The one-shot anti-alias flag is false again after the smoothed drawing.
  EXPECT_FALSE(window->plot().antiAliasOnce);
}

}  // namespace
}  // namespace tsaa
