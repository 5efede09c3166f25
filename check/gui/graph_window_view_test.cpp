// SPDX-License-Identifier: GPL-3.0-or-later
// The graph window's view commands: Fit (button, double-click, opening
// fitted), wheel zoom, the closing keys, cascading, and saving at a chosen
// size or as an FRD table.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/base/global_options.h"
#include "app/graphs/plot_fit.h"
#include "app/graphs/spectrum_plot.h"
#include "app/windows/graphs/glyph_button.h"
#include "app/windows/graphs/spectrum_plot_widget.h"
#include "app/windows/graphs/spectrum_window.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// Points per curve. With 61 points the frequency step i / 60 gives exactly a decade every 20
// points: i = 0, 20, 40 and 60 land on 20, 200, 2000 and 20000 Hz.
constexpr int kPoints = 61;

// A THD-levels-like graph: default view -65 .. 4 dB within -100 .. 10 dB,
// 20 Hz .. 20 kHz. Left runs from `low` up to low + 5 dB, right from
// high - 4 dB up to `high`, both linear in the point number.
GraphSetup ResponseGraph(double low, double high) {
  // Two channels of kPoints points each: channel 0 is the left curve and channel 1 the right.
  FRData r(2, kPoints, 48000.0f);
  for (int i = 0; i < kPoints; ++i) {
    // Log-spaced from 20 Hz upwards: 20 · 1000^(i / 60). For example, i = 30 gives 20 · √1000 ≈
    // 632.5 Hz.
    r.frequencies[size_t(i)] = float(20.0 * std::pow(1000.0, i / double(kPoints - 1)));
    // The left curve rises linearly from low to low + 5 dB. With low = -90, i = 0 gives -90, i =
    // 30 gives -87.5 and i = 60 gives -85.
    r.levels[0][size_t(i)] = float(low + 5.0 * i / (kPoints - 1));
    // The right curve rises from high - 4 to high. With high = -80 it runs from -84 to -80, so
    // `low` and `high` are the lowest and highest levels over both curves.
    r.levels[1][size_t(i)] = float(high - 4.0 + 4.0 * i / (kPoints - 1));
  }
  // Pins the last frequency to exactly 20000, whatever the pow and the float conversion round to.
  // The frequency limit below reads back() and the fit tests expect the fitted high edge at 20
  // kHz.
  r.frequencies[kPoints - 1] = 20000.0f;
  GraphSetup g;
  g.title = "THD levels";
  g.labels = {"Left channel", "Right channel"};
  // The default view is narrower than the limits, so curves under -65 dB open hidden below its
  // bottom edge.
  g.levelViewBottom = -65;
  g.levelViewTop = 4;
  g.levelLimitBottom = -100;
  g.levelLimitTop = 10;
  // The default frequency view, 19 .. 21500 Hz, is a little wider than the data. Fitting narrows
  // it to the data's own 20 .. 20000 Hz.
  g.freqViewLow = 19;
  g.freqViewHigh = 21500;
  // The frequency limits are the data's first and last points, 20 and 20000 Hz.
  g.freqLimitLow = r.frequencies.front();
  g.freqLimitHigh = r.frequencies.back();
  g.response = std::move(r);
  return g;
}

// Each test gets the one shared QApplication in SetUp. TearDown deletes every window the test
// opened that still exists.
struct ViewFixture : ::testing::Test {
  void SetUp() override { check::GuiApp(); }
  void TearDown() override {
    // A window that already deleted itself has left its QPointer null, and deleting null does
    // nothing.
    for (auto& w : windows) delete w.data();
  }
  CSpectrumWindow* Open(GraphSetup g) {
    // Opened without a parent, with the fixture's default options.
    CSpectrumWindow* w = OpenGraphWindow(nullptr, std::move(g), options);
    // Recorded so that TearDown deletes the window even when an ASSERT ends the test early.
    windows.emplace_back(w);
    return w;
  }
  // Every point of both curves inside the view, at least `margin` from its edges.
  static void ExpectCurvesInside(const SpectrumPlot& p, double margin) {
    const FRData& r = *p.response;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < r.points; ++i) {
        const double v = r.levels[size_t(c)][size_t(i)];
        EXPECT_GE(v, p.level.viewBottom + margin - 1e-6) << c << " " << i;
        EXPECT_LE(v, p.level.viewTop - margin + 1e-6) << c << " " << i;
        EXPECT_GE(r.frequencies[size_t(i)], p.freq.viewLow * (1 - 1e-6));
        EXPECT_LE(r.frequencies[size_t(i)], p.freq.viewHigh * (1 + 1e-6));
      }
  }
  GlobalOptions options;
  std::vector<QPointer<CSpectrumWindow>> windows;
};

// Fitting puts a margin of max(10 % of the level span, 1 dB) on each side and widens the level
// limit when a curve lies below it.
TEST_F(ViewFixture, FitShowsCurvesOutsideTheDefaultViewWithAMargin) {
  struct Case {
    double low, high;        // the curves' lowest and highest level
    double limitBottom;      // the level limit after fitting
  };
  // Below the view (-90 .. -80); below the level limit too (-150 .. -130: a
  // crosstalk curve is never clipped); inside the view (-10 .. 0).
  const Case cases[] = {{-90, -80, -100}, {-150, -130, -152}, {-10, 0, -100}};
  for (const Case& c : cases) {
    // Every case opens a new window; all of them are deleted together in TearDown.
    CSpectrumWindow* w = Open(ResponseGraph(c.low, c.high));
    const SpectrumPlot& p = w->plot();
    // ResponseGraph does not set fitWhenHidden, so even the hidden -90 .. -80 case starts at the
    // default view here.
    EXPECT_DOUBLE_EQ(p.level.viewBottom, -65);  // the default view opens first
    EXPECT_DOUBLE_EQ(p.level.viewTop, 4);
    w->fitButton()->click();
    // Case -90 .. -80: span 10 → margin max(1, 1) = 1 → view -91 .. -79. Case -150 .. -130: span
    // 20 → margin 2 → view -152 .. -128.
    const double margin = std::max(0.1 * (c.high - c.low), 1.0);
    EXPECT_NEAR(p.level.viewBottom, c.low - margin, 1e-4) << c.low;
    EXPECT_NEAR(p.level.viewTop, c.high + margin, 1e-4) << c.low;
    // The bottom limit follows the fitted view only when the fit reaches below -100. For -150 ..
    // -130 it becomes -152; in the other two cases it stays -100.
    EXPECT_NEAR(p.level.minBottom, c.limitBottom, 1e-4) << c.low;
    // The frequency fit spans the data's first to last point, not the default 19 .. 21500 Hz.
    EXPECT_NEAR(p.freq.viewLow, 20, 1e-3);
    EXPECT_NEAR(p.freq.viewHigh, 20000, 1e-2);
    ExpectCurvesInside(p, margin);
    // The level scroll bar shows the fitted view.
    EXPECT_EQ(w->dbScrollBar()->pageStep(), int(std::lround((c.high - c.low + 2 * margin) * 100)));
  }
}

TEST_F(ViewFixture, DoubleClickFitsAndHiddenCurvesDoNotCount) {
  // Left curve -90 .. -85, whole and visible.
  GraphSetup g = ResponseGraph(-90, -80);
  // A hidden second curve (empty legend, far away) is not fitted.
  g.labels = {"Frequency response", ""};
  // A level far below everything, so a fit that counted this curve would reach down near -200.
  for (float& v : g.response->levels[1]) v = -200.0f;
  CSpectrumWindow* w = Open(std::move(g));
  const SpectrumPlot& p = w->plot();
  // The centre of the plot area, so the double-click lands on the graph and not on an axis.
  const int x = (p.layout.left + p.layout.right) / 2, y = (p.layout.top + p.layout.bottom) / 2;
  QTest::mouseDClick(w->plotWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  // Only the left curve counts: span 5 → margin max(0.5, 1) = 1 → view -91 .. -84.
  EXPECT_NEAR(p.level.viewBottom, -91, 1e-4);
  EXPECT_NEAR(p.level.viewTop, -84, 1e-4);
  // The press of the double-click must not leave a drag running after the fit.
  EXPECT_FALSE(p.drag.active);
}

TEST_F(ViewFixture, OpensFittedOnlyWhenTheDefaultViewHidesACurve) {
  struct Case {
    double low, high;
    bool fitWhenHidden;
    bool fitted;
  };
  // Only the first case opens fitted. Its curves, -90 .. -80, lie wholly below the default bottom
  // of -65, and fitWhenHidden is on.
  const Case cases[] = {{-90, -80, true, true},
                        {-90, -80, false, false},
                        {-70, -20, true, false},  // left curve's points from -70 to -65 reach the view
                        {-30, -20, true, false}};
  for (const Case& c : cases) {
    GraphSetup g = ResponseGraph(c.low, c.high);
    g.fitWhenHidden = c.fitWhenHidden;
    const SpectrumPlot& p = Open(std::move(g))->plot();
    if (c.fitted) {
      // Span 10 gives the 1 dB margin, so the fitted view is -91 .. -79.
      EXPECT_NEAR(p.level.viewBottom, c.low - 1, 1e-4) << c.low;
      EXPECT_NEAR(p.level.viewTop, c.high + 1, 1e-4) << c.low;
    } else {
      EXPECT_DOUBLE_EQ(p.level.viewBottom, -65) << c.low;
      EXPECT_DOUBLE_EQ(p.level.viewTop, 4) << c.low;
    }
  }
}

// Sends a vertical wheel turn of `delta` at `at` in widget coordinates. In Qt's angle units, 120
// is one notch, and a positive delta turns away from the user.
void Wheel(QWidget* w, QPointF at, int delta, Qt::KeyboardModifiers modifiers) {
  // The pixel delta is left empty, so the widget can go only by the angle delta.
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  // sendEvent delivers the event at once, so the view has changed by the time Wheel returns.
  QApplication::sendEvent(w, &e);
}

TEST_F(ViewFixture, WheelZoomKeepsThePointUnderTheCursor) {
  CSpectrumWindow* w = Open(ResponseGraph(-60, -20));
  SpectrumPlot& p = w->plot();
  // A level view of -80 .. 0 dB, which the Ctrl part below relies on.
  SetDbView(p, -80, 0);
  // Scale index 1 is checked as logarithmic and index 0 as linear.
  for (int scale : {0, 1}) {
    w->SetScaleIndex(scale);
    SetFreqView(p, 100, 10000);
    // The cursor sits 30 % across the plot, off-centre, so zooming about the middle would move the
    // frequency under it.
    const double x = p.layout.left + 0.3 * p.layout.width();
    const double y = p.layout.top + 0.25 * (p.layout.bottom - p.layout.top);
    // The frequency under the cursor before the zoom, which must stay under it.
    const double f = PlotXToFreq(p, x);
    const double logSpan = std::log(p.freq.viewHigh / p.freq.viewLow), span = p.freq.viewHigh - p.freq.viewLow;
    Wheel(w->plotWidget(), QPointF(x, y), 120, Qt::NoModifier);  // one notch in
    EXPECT_NEAR(PlotXToFreq(p, x), f, f * 1e-6) << scale;
    // One notch in shrinks the span to 0.8 of itself. Log scale: ln(10000 / 100) ≈ 4.605 → 3.684.
    // Linear scale: 9900 Hz → 7920 Hz.
    if (scale == 1)
      EXPECT_NEAR(std::log(p.freq.viewHigh / p.freq.viewLow), 0.8 * logSpan, 1e-9);
    else
      EXPECT_NEAR(p.freq.viewHigh - p.freq.viewLow, 0.8 * span, 1e-6);
    // Zooming out by one notch must undo zooming in exactly, bringing back 100 .. 10000 Hz.
    Wheel(w->plotWidget(), QPointF(x, y), -120, Qt::NoModifier);  // and out again
    EXPECT_NEAR(p.freq.viewLow, 100, 1e-6) << scale;
    EXPECT_NEAR(p.freq.viewHigh, 10000, 1e-4) << scale;
  }
  // Ctrl: the level under the cursor stays; the frequency view does not move.
  const double y = p.layout.top + 0.25 * (p.layout.bottom - p.layout.top);
  // y lies a quarter of the way down the plot, so its level in the -80 .. 0 view is -80 + 0.75 ·
  // 80 = -20 dB.
  const double level = -80 + (p.layout.bottom - y) / (p.layout.bottom - p.layout.top) * 80;
  // Two notches with Ctrl zoom the level axis: 0.8² = 0.64, so 80 dB becomes 51.2 dB.
  Wheel(w->plotWidget(), QPointF(100, y), 2 * 120, Qt::ControlModifier);
  EXPECT_NEAR(p.level.viewTop - p.level.viewBottom, 80 * 0.64, 1e-9);
  EXPECT_NEAR(PlotLevelToY(p, level), y, 1e-6);
  EXPECT_NEAR(p.freq.viewLow, 100, 1e-6);
  // 51.2 dB in hundredths gives a page step of 5120.
  EXPECT_EQ(w->dbScrollBar()->pageStep(), int(std::lround(80 * 0.64 * 100)));
}

TEST_F(ViewFixture, EscapeAndCtrlWCloseTheWindow) {
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    // A QPointer, so that the window's deletion can be seen afterwards as null.
    QPointer<CSpectrumWindow> w = Open(ResponseGraph(-30, -20));
    w->activateWindow();
    // The key sequence reaches the window only once it is active; waiting avoids a
    // timing-dependent failure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keySequence(w, key);
    // Lets the close triggered by the key run.
    QTest::qWait(1);
    // Deletions posted with deleteLater run only when DeferredDelete events are delivered.
    // Flushing them here lets the QPointer turn null if the window deleted itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << key.toString().toStdString();
  }
}

TEST_F(ViewFixture, EveryButtonHasATooltip) {
  CSpectrumWindow* w = Open(ResponseGraph(-30, -20));
  const auto buttons = w->findChildren<CGlyphButton*>();
  // The window has exactly ten glyph buttons; a button added or removed changes this count.
  EXPECT_EQ(buttons.size(), 10);
  // The glyph is printed to name the failing button.
  for (CGlyphButton* b : buttons) EXPECT_FALSE(b->toolTip().isEmpty()) << b->glyph();
}

TEST_F(ViewFixture, NewWindowsCascadeAndStayOnScreen) {
  CSpectrumWindow* first = Open(ResponseGraph(-30, -20));
  CSpectrumWindow* second = Open(ResponseGraph(-30, -20));
  // Each new window opens 28 px right and 28 px down from the last one, at the same size.
  EXPECT_EQ(second->pos(), first->pos() + QPoint(28, 28));
  EXPECT_EQ(second->size(), first->size());
  // From the screen's bottom right corner the next one starts at its top left.
  const QRect area = second->screen()->availableGeometry();
  // Because QRect::right() is left + width - 1, this places the second window's bottom right
  // corner 10 px inside the available area. Stepping another 28 px would go off-screen.
  second->move(area.right() - second->width() + 1 - 10, area.bottom() - second->height() + 1 - 10);
  CSpectrumWindow* third = Open(ResponseGraph(-30, -20));
  EXPECT_EQ(third->pos(), area.topLeft());
  EXPECT_TRUE(area.contains(third->frameGeometry()));
}

TEST_F(ViewFixture, SavesAPictureOfTheAskedSize) {
  CSpectrumWindow* w = Open(ResponseGraph(-30, -20));
  check::RecordingInteraction ui;
  // Routes the window's file and size questions to the recorder. It is reset before the ASSERTs,
  // so an early return cannot leave the local recorder installed.
  SetGraphWindowInteraction(&ui);
  const std::string dir = check::tempDir("graphwin_size");
  // First save: PNG at 800 × 600. Second: size question cancelled. Third: SVG at 640 × 480.
  ui.fileAnswers = {dir + "/big.png", dir + "/cancelled.png", dir + "/big.svg"};
  ui.imageSizeAnswers = {std::pair{800, 600}, std::nullopt, std::pair{640, 480}};
  w->SavePng();
  w->SavePng();
  w->SavePng();
  SetGraphWindowInteraction(nullptr);
  ASSERT_EQ(ui.imageSizeRequests.size(), 3u);
  // The size first offered is 520 × 353.
  EXPECT_EQ(ui.imageSizeRequests[0], (std::pair{520, 353}));
  EXPECT_EQ(QImage(QString::fromStdString(dir + "/big.png")).size(), QSize(800, 600));
  // The cancelled save writes nothing under that name.
  EXPECT_TRUE(check::readFile(dir + "/cancelled.png").empty());
  // The SVG carries the asked size in its viewBox.
  EXPECT_NE(check::readFile(dir + "/big.svg").find("viewBox=\"0 0 640 480\""), std::string::npos);
  // The window keeps its own plot size.
  EXPECT_EQ(w->plot().clientWidth, w->plotWidget()->width());
  // PNG, SVG, PDF and CSV; no FRD for a graph without a measured response.
  ASSERT_EQ(ui.fileRequests.size(), 3u);
  // The four types offered when there is no FRD response, with CSV as the last one.
  ASSERT_EQ(ui.fileRequests[0].filters.size(), 4u);
  EXPECT_EQ(ui.fileRequests[0].filters[3].patterns, "*.csv");
  // No error or other message was shown.
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ViewFixture, SavesEitherChannelOfAMeasuredResponseAsFrd) {
  GraphSetup g = ResponseGraph(-3, 2);
  g.frdResponse = *g.response;
  // Named in the first line of each FRD file.
  g.frdName = "Amp 7";
  CSpectrumWindow* w = Open(std::move(g));
  check::RecordingInteraction ui;
  SetGraphWindowInteraction(&ui);
  const std::string dir = check::tempDir("graphwin_frd");
  // The first name has no extension; the chosen FRD type adds .frd, as the read of left.frd below
  // shows.
  ui.fileAnswers = {dir + "/left", dir + "/right.frd", dir + "/table.csv"};
  // Filter indices 4 and 5 write the left and right channel. The third save picks index 0 but
  // gives a .csv name.
  ui.filterAnswers = {4, 5, 0};
  w->SavePng();
  w->SavePng();
  w->SavePng();
  SetGraphWindowInteraction(nullptr);
  ASSERT_EQ(ui.fileRequests.size(), 3u);
  // With an FRD response there are six types, two more than a plain graph offers.
  ASSERT_EQ(ui.fileRequests[0].filters.size(), 6u);
  EXPECT_EQ(ui.fileRequests[0].filters[4].patterns, "*.frd");
  EXPECT_TRUE(ui.imageSizeRequests.empty());  // tables have no size
  EXPECT_TRUE(ui.messages.empty());
  // The window's stored copy of the FRD data, against which each file's rows are checked.
  const FRData& r = *w->graph().frdResponse;
  for (int c = 0; c < 2; ++c) {
    std::istringstream in(check::readFile(dir + (c == 0 ? "/left.frd" : "/right.frd")));
    std::string line;
    // The header's first line names the response and the channel.
    std::getline(in, line);
    EXPECT_EQ(line, std::string("* Amp 7, frequency response, ") + (c == 0 ? "left" : "right") + " channel");
    std::getline(in, line);
    // rfind with start 0 tests only for a "*" prefix: the second line must be a comment line too.
    EXPECT_EQ(line.rfind("*", 0), 0u);
    int n = 0;
    double f, level, phase;
    // Each data row is frequency, level and phase, read until the first line that does not parse.
    while (in >> f >> level >> phase) {
      // Stops before indexing past the data if the file has extra rows.
      ASSERT_LT(n, r.points);
      // Exact float equality needs the file to write enough digits for each value to read back as
      // the same float.
      EXPECT_EQ(float(f), r.frequencies[size_t(n)]);
      EXPECT_EQ(float(level), r.levels[size_t(c)][size_t(n)]);
      // The rows carry a phase of 0.
      EXPECT_EQ(phase, 0.0);
      ++n;
    }
    EXPECT_EQ(n, kPoints) << c;
  }
  // A .csv name under an FRD type still writes the table.
  EXPECT_NE(check::readFile(dir + "/table.csv").find("frequency_hz,"), std::string::npos);
}

}  // namespace
}  // namespace tsaa
