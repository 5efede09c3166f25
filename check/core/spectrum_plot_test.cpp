// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/graph_notes.h"
#include "app/words/graph_words.h"
#include "app/graphs/spectrum_plot.h"

#include <gtest/gtest.h>

#include <QImage>
#include <limits>
#include <random>

#include "app/graphs/aa_render.h"
#include "app/graphs/png_writer.h"
#include "app/results/spectrum_data.h"
#include "support/check_paths.h"
#include "core/plot_test_support.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

[[maybe_unused]] auto* const kGui = ::testing::AddGlobalTestEnvironment(new plotcheck::GuiEnvironment);

uint32_t Pixel(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

bool Greenish(uint32_t c) {
  int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
  return g > r + 40 && g > b + 40;
}

SpectrumPlot PlotOf(const SpectrumData* s, int w = 544, int h = 406) {
  SpectrumPlot p;
  SetPlotSize(p, w, h);
  p.showLabels = 0;
  p.iconBitmap = 0;
  if (s) SetSpectrum(p, s);
  return p;
}

// Column of the highest curve pixel (green: curve 1 with the default colours).
int PeakColumn(const plotcheck::DecodedPng& d, const PlotLayout& l) {
  int bestX = -1, bestY = 1 << 30;
  for (int x = l.left; x <= l.right; ++x)
    for (int y = l.top; y <= l.bottom; ++y)
      if (Greenish(d.at(x, y))) {
        if (y < bestY) bestY = y, bestX = x;
        break;
      }
  return bestX;
}

TEST(SpectrumPlot, SetSpectrumTakesLimitsFromTheData) {
  SpectrumData s(2, 4096, 48000);
  SpectrumPlot p = PlotOf(nullptr);
  p.style.spectrumTops = 0;
  SetSpectrum(p, &s);
  EXPECT_EQ(p.freq.maxFreq, 24000);
  EXPECT_FLOAT_EQ(float(p.freq.minFreq), 48000.0f / 4096);
  EXPECT_EQ(p.freq.viewLow, 19);
  EXPECT_EQ(p.freq.viewHigh, 21000);
  EXPECT_EQ(p.topsOnly, 0);
  EXPECT_EQ(p.response, nullptr);

  FRData r(2, 3, 44100);
  r.frequencies = {20, 1000, 20000};
  p.freq.viewLow = 100;
  p.freq.viewHigh = 10000;
  SetResponse(p, &r);
  EXPECT_EQ(p.spectrum, nullptr);
  EXPECT_EQ(p.freq.minFreq, 10);
  EXPECT_EQ(p.freq.maxFreq, 22050);
  EXPECT_EQ(p.freq.viewLow, 100);  // the view stays
  EXPECT_EQ(p.freq.viewHigh, 10000);
}

TEST(SpectrumPlot, PeakOfAKnownToneLandsOnItsColumn) {
  const float rate = 48000;
  const int n = 4096;
  struct Case {
    int bin;
    int scale;
    bool antiAlias;
  };
  // 85 bins = 996 Hz (polyline phase on the log scale), 853 bins = 9996 Hz
  // (column phase), on every scale, plain and anti-aliased.
  const Case cases[] = {{85, 1, false}, {85, 1, true},  {853, 1, false}, {853, 1, true}, {853, 0, false},
                        {853, 0, true}, {85, 2, false}, {853, 2, true},  {300, 0, false}};
  const std::string dir = check::tempDir("plot_peak");
  for (const Case& c : cases) {
    SpectrumData s = plotcheck::ToneSpectrum(n, rate, c.bin, 0.5);
    SpectrumPlot p = PlotOf(&s);
    p.topsOnly = 0;
    SetScale(p, c.scale);
    const std::string file = dir + "/tone.png";
    ImageSize size = ExportPng(p, file, c.antiAlias, false);
    ASSERT_EQ(size, (ImageSize{544, 406}));
    plotcheck::DecodedPng d = plotcheck::ReadPng(file);
    ASSERT_TRUE(d.ok);
    const double expected = PlotFreqToX(p, c.bin * s.binWidth);
    const int column = PeakColumn(d, p.layout);
    EXPECT_NEAR(column, expected, 1.0) << "bin " << c.bin << " scale " << c.scale << " aa " << c.antiAlias;
    // The peak level: -6 dB (amplitude 0.5) at its y.
    int top = -1;
    for (int y = p.layout.top; y <= p.layout.bottom && top < 0; ++y)
      if (Greenish(d.at(column, y))) top = y;
    EXPECT_NEAR(top, PlotLevelToY(p, -6.02), 2.0);
  }
}

TEST(SpectrumPlot, ColoursNormalAndInverted) {
  SpectrumData s = plotcheck::ToneSpectrum(4096, 48000, 300, 0.5);  // 3516 Hz, between grid lines
  SpectrumPlot p = PlotOf(&s);
  p.topsOnly = 0;
  const QPoint inside(p.layout.left + 300, p.layout.top + 5);  // away from grid lines? checked below
  for (bool invert : {false, true}) {
    p.style.invert = invert;
    QImage img = RenderPlot(p, false, false);
    // The surround: button face x 0.9, or white x 0.9.
    EXPECT_EQ(Pixel(img, 0, p.clientHeight - 1), invert ? 0xE5E5E5u : 0xD8D8D8u);
    // The frame: shadow top-left, white bottom-right.
    EXPECT_EQ(Pixel(img, p.layout.left - 1, p.layout.top - 1), 0xA0A0A0u);
    EXPECT_EQ(Pixel(img, p.layout.right + 1, p.layout.bottom + 1), 0xFFFFFFu);
    // Background and grid inside the area.
    LevelGrid lg = ComputeLevelGrid(p.level, p.layout);
    ASSERT_FALSE(lg.lines.empty());
    const int gy = lg.lines[1];
    int bgx = inside.x();
    while (Pixel(img, bgx, gy + 1) != (invert ? 0xFFFFFFu : 0u)) ++bgx;  // step off vertical grid lines
    EXPECT_EQ(Pixel(img, bgx, gy + 1), invert ? 0xFFFFFFu : 0x000000u);
    EXPECT_EQ(Pixel(img, bgx, gy), invert ? 0xC0C0C0u : 0x686868u);
    // The tone's column bar: option colour 1 (green), or dark red inverted.
    const int x = int(std::lround(PlotFreqToX(p, 300 * s.binWidth)));
    const int y = int(std::lround(PlotLevelToY(p, -50.0)));
    EXPECT_EQ(Pixel(img, x, y), invert ? 0xC00000u : 0x00FF00u) << invert;
  }
  // Colours of all eight curves.
  PlotStyle st;
  const uint32_t normal[8] = {0xFFFFFF, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFF0000, 0xFF0000, 0xFF0000};
  const uint32_t inverted[8] = {0x000000, 0xC00000, 0x0000C0, 0x008000, 0x808000, 0x800080, 0x800080, 0x800080};
  for (int i = 0; i < 8; ++i) {
    st.invert = false;
    EXPECT_EQ(CurveColour(st, i).rgb() & 0xFFFFFFu, normal[i]) << i;
    st.invert = true;
    EXPECT_EQ(CurveColour(st, i).rgb() & 0xFFFFFFu, inverted[i]) << i;
  }
}

TEST(SpectrumPlot, TopsOnlyDrawsTheUpperEnvelope) {
  // A dense noise band between -80 and -40 dB: many bins per column at the top of the view.
  SpectrumData s(2, 65536, 48000);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-80, -40);
  for (int k = 0; k < s.bins; ++k) {
    s.spectra[0][size_t(k)] = -400;
    s.spectra[1][size_t(k)] = u(rng);
  }
  auto curvePixels = [&](bool tops, bool aa) {
    SpectrumPlot p = PlotOf(&s);
    p.topsOnly = tops;
    QImage img = RenderPlot(p, aa, false);
    int count = 0;
    const int x0 = int(PlotFreqToX(p, 5000)), x1 = int(PlotFreqToX(p, 20000));
    for (int x = x0; x <= x1; ++x)
      for (int y = p.layout.top; y <= p.layout.bottom; ++y) count += Greenish(Pixel(img, x, y));
    return std::pair(count, x1 - x0 + 1);
  };
  auto [filled, cols] = curvePixels(false, false);
  auto [tops, cols2] = curvePixels(true, false);
  auto [filledAa, cols3] = curvePixels(false, true);
  auto [topsAa, cols4] = curvePixels(true, true);
  // The band is about 40 dB x 3.5 px/dB = 140 px high; its envelope a few pixels.
  EXPECT_GT(filled, cols * 100);
  EXPECT_LT(tops, cols * 12);
  EXPECT_GE(tops, cols);  // connected: at least one pixel per column
  EXPECT_GT(filledAa, cols * 100);
  EXPECT_LT(topsAa, cols * 8);
  EXPECT_GE(topsAa, cols);
}

TEST(SpectrumPlot, TopsMaskKeepsTheTopRowsOfABand) {
  // A solid block of one colour 40 x 30 supersampled pixels.
  PlotLayout l = MakePlotLayout(40, 40);  // L 2, T 2, R 12, B 22
  QImage super(SupersampledSize(l), QImage::Format_RGB32);
  super.fill(Qt::black);
  const QRect band(l.left + 8, l.top + 10, 20, 30);
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) super.setPixel(x, y, qRgb(0, 255, 0));
  std::vector<uint8_t> mask = ComputeTopsMask(super, l, false);
  auto masked = [&](int x, int y) { return mask[size_t(y) * size_t(super.width()) + size_t(x)] != 0; };
  // Well inside the band: the first five rows stay, everything below is masked.
  const int cx = band.left() + 10;
  for (int y = band.top(); y < band.top() + 5; ++y) EXPECT_FALSE(masked(cx, y)) << y;
  for (int y = band.top() + 5; y <= band.bottom(); ++y) EXPECT_TRUE(masked(cx, y)) << y;
  // Near the band's sides the dome does not fit: nothing is masked there.
  for (int y = band.top(); y <= band.bottom(); ++y) EXPECT_FALSE(masked(band.left(), y));
  // Background is never masked.
  EXPECT_FALSE(masked(band.left() - 1, band.bottom()));
}

TEST(SpectrumPlot, AveragingSkipsBackgroundAndMergesPerCurve) {
  PlotLayout l = MakePlotLayout(40, 40);
  QImage super(SupersampledSize(l), QImage::Format_RGB32);
  super.fill(Qt::black);
  // Block (0,0) of the picture fully white, block (1,0) a quarter white, block (2,0) one pixel grey 0x404040.
  auto fillBlock = [&](int i, int j, int pixels, QRgb c) {
    for (int k = 0; k < pixels; ++k) super.setPixel(l.left + 4 * i + k % 4, l.top + 4 * j + k / 4, c);
  };
  fillBlock(0, 0, 16, qRgb(255, 255, 255));
  fillBlock(1, 0, 4, qRgb(255, 255, 255));
  fillBlock(2, 0, 1, qRgb(0x40, 0x40, 0x40));
  fillBlock(3, 0, 16, qRgb(90, 90, 90));
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(qRgb(0x68, 0x68, 0x68));  // pretend it is all grid
  AverageOntoPicture(super, nullptr, picture, l, false, false);
  EXPECT_EQ(Pixel(picture, l.left, l.top), 0xFFFFFFu);
  EXPECT_EQ(Pixel(picture, l.left + 1, l.top), 0x404040u);  // 4 x 255 / 16 = 63.75 -> 64
  EXPECT_EQ(Pixel(picture, l.left + 2, l.top), 0x686868u);  // 4 x 3 / 16 ... r+g+b <= 50: skipped
  EXPECT_EQ(Pixel(picture, l.left + 3, l.top), 0x5A5A5Au);  // darker than the grid, written without merging
  picture.fill(qRgb(0x68, 0x68, 0x68));
  AverageOntoPicture(super, nullptr, picture, l, false, true);
  EXPECT_EQ(Pixel(picture, l.left + 1, l.top), 0x686868u);  // dark edge does not cover the brighter pixel
  EXPECT_EQ(Pixel(picture, l.left + 3, l.top), 0x686868u);
  EXPECT_EQ(Pixel(picture, l.left, l.top), 0xFFFFFFu);
  // Inverted: blocks whose components are all at least 230 are background.
  super.fill(Qt::white);
  fillBlock(0, 0, 2, qRgb(0, 0, 0));    // 255 * 14 / 16 = 223 -> written
  fillBlock(1, 0, 1, qRgb(100, 100, 100));  // 245 -> skipped
  picture.fill(qRgb(0xC0, 0xC0, 0xC0));
  AverageOntoPicture(super, nullptr, picture, l, true, false);
  EXPECT_EQ(Pixel(picture, l.left, l.top), 0xDFDFDFu);
  EXPECT_EQ(Pixel(picture, l.left + 1, l.top), 0xC0C0C0u);
}

TEST(SpectrumPlot, ResponseCurveAndSwapOrder) {
  FRData r(2, 50, 48000);
  for (int i = 0; i < 50; ++i) {
    r.frequencies[size_t(i)] = float(20 * std::pow(1000.0, i / 49.0));
    r.levels[0][size_t(i)] = -20;
    r.levels[1][size_t(i)] = -20;
  }
  SpectrumPlot p = PlotOf(nullptr);
  SetResponse(p, &r);
  SetFreqView(p, 19, 21000);
  const int x = int(PlotFreqToX(p, 1000)), y = int(std::lround(PlotLevelToY(p, -20)));
  QImage img = RenderPlot(p, false, false);
  EXPECT_EQ(Pixel(img, x, y), 0x00FF00u);  // row 1 is drawn last
  SwapChannels(p);
  EXPECT_TRUE(p.partialRedraw);
  p.partialRedraw = false;
  img = RenderPlot(p, false, false);
  EXPECT_EQ(Pixel(img, x, y), 0xFFFFFFu);
  // An offset moves only its curve.
  p.offsets[1] = -30;
  img = RenderPlot(p, false, false);
  EXPECT_EQ(Pixel(img, x, int(std::lround(PlotLevelToY(p, -50)))), 0x00FF00u);
  // Line width 3: the curve is three pixels thick.
  p.style.lineWidth = 3;
  img = RenderPlot(p, false, false);
  EXPECT_EQ(Pixel(img, x, y - 1), 0xFFFFFFu);
  EXPECT_EQ(Pixel(img, x, y + 1), 0xFFFFFFu);
}

// A point without a measurement is absent: a row of none draws nothing (no line down to silence), a
// gap leaves its columns empty, and a measured point between two gaps is still seen.
TEST(SpectrumPlot, PointsWithoutAMeasurementDrawNothing) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  FRData r(2, 50, 48000);
  for (int i = 0; i < 50; ++i) {
    r.frequencies[size_t(i)] = float(20 * std::pow(1000.0, i / 49.0));
    r.levels[0][size_t(i)] = i >= 20 && i < 30 ? none : i == 39 || i == 41 ? none : -20;
    r.levels[1][size_t(i)] = none;
  }
  SpectrumPlot p = PlotOf(nullptr);
  SetResponse(p, &r);
  SetFreqView(p, 19, 21000);
  const PlotLayout& l = p.layout;
  const auto x = [&](int i) { return int(std::lround(PlotFreqToX(p, r.frequencies[size_t(i)]))); };
  const int y = int(std::lround(PlotLevelToY(p, -20)));
  // Row 0 is white; anti-aliasing blends its edges into grey.
  const auto white = [](uint32_t c) { return (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) > 150 && (c & 0xFF) > 150; };
  for (const bool antiAliased : {false, true}) {
    SCOPED_TRACE(antiAliased);
    const QImage img = RenderPlot(p, antiAliased, false);
    int green = 0, inGap = 0;
    for (int px = l.left; px <= l.right; ++px)
      for (int py = l.top; py <= l.bottom; ++py) {
        const uint32_t c = Pixel(img, px, py);
        green += Greenish(c) ? 1 : 0;
        inGap += px > x(19) + 2 && px < x(30) - 2 && white(c) ? 1 : 0;
      }
    EXPECT_EQ(green, 0);
    EXPECT_EQ(inGap, 0);
    EXPECT_TRUE(white(Pixel(img, x(10), y)));
    EXPECT_TRUE(white(Pixel(img, x(40), y)));  // alone between two gaps
  }
  // The readout says so too.
  const CursorReadout c = ReadCursor(p, x(25));
  EXPECT_TRUE(std::isnan(c.left));
  EXPECT_TRUE(std::isnan(c.right));
}

TEST(SpectrumPlot, PartialRedrawLeavesTheSurround) {
  SpectrumData s = plotcheck::ToneSpectrum(4096, 48000, 300, 0.5);
  SpectrumPlot p = PlotOf(&s);
  QImage img(p.clientWidth, p.clientHeight, QImage::Format_RGB32);
  img.fill(qRgb(1, 2, 3));
  p.partialRedraw = true;
  DrawPlot(p, img, false, false);
  EXPECT_EQ(Pixel(img, 0, 0), 0x010203u);
  EXPECT_EQ(Pixel(img, p.layout.right + 10, p.layout.bottom + 10), 0x010203u);  // no labels either
  EXPECT_NE(Pixel(img, p.layout.left + 1, p.layout.top + 1), 0x010203u);
}

TEST(SpectrumPlot, CursorReadout) {
  SpectrumData s(2, 8, 800);  // 100 Hz bins
  s.spectra[0] = {0, -10, -20, -30, -40};
  s.spectra[1] = {-5, -5, -5, -5, -5};
  SpectrumPlot p = PlotOf(&s);
  SetScale(p, 0);
  SetFreqView(p, 100, 400);
  p.offsets[0] = 7;
  const int x = int(std::lround(PlotFreqToX(p, 250)));
  CursorReadout c = ReadCursor(p, x);
  EXPECT_NEAR(c.left, -10 - 10 * (c.frequency - 100) / 100, 1e-3);  // no offset for spectra
  EXPECT_FLOAT_EQ(c.right, -5);

  FRData r(1, 3, 48000);
  r.frequencies = {100, 200, 300};
  r.levels[0] = {-1, -2, -3};
  SetResponse(p, &r);
  SetFreqView(p, 100, 400);
  c = ReadCursor(p, int(std::lround(PlotFreqToX(p, 250))));
  EXPECT_FLOAT_EQ(c.left, -2 + 7);  // last point not above f, with its offset
  EXPECT_FLOAT_EQ(c.right, -400);   // no second row
}

TEST(SpectrumPlot, ClickWithoutMovingZoomsToMinimumSpan) {
  SpectrumData s(2, 4096, 48000);
  SpectrumPlot p = PlotOf(&s);
  const int x = 300;
  const double f = PlotXToFreq(p, x);
  BeginDrag(p, x);
  EXPECT_TRUE(EndDrag(p, x));
  EXPECT_NEAR(p.freq.viewHigh - p.freq.viewLow, 10, 1e-6);
  EXPECT_NEAR(std::sqrt(p.freq.viewHigh * p.freq.viewLow), f, 1e-6 * f);
  // A drag from right to left takes the lower end first.
  SetFreqView(p, 19, 21000);
  BeginDrag(p, 400);
  MoveDrag(p, 200);
  QImage img = RenderPlot(p, false, false);  // the band is drawn while dragging
  EXPECT_EQ(Pixel(img, 300, p.layout.top + 40), 0x646464u);
  EndDrag(p, 200);
  EXPECT_LT(p.freq.viewLow, p.freq.viewHigh);
}

TEST(SpectrumPlot, AntiAliasingRefusedForAHugeAreaFallsBack) {
  SpectrumData s = plotcheck::ToneSpectrum(4096, 48000, 300, 0.5);
  SpectrumPlot p = PlotOf(&s, 3400, 3200);  // 16 x the area is beyond the supersampling limit
  check::RecordingInteraction ui;
  GraphNotes notes;
  QImage img = RenderPlot(p, true, false, &notes);
  EXPECT_TRUE(notes.antiAliasingFailed);
  TellGraphNotes(ui, notes);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Can't perform anti-aliasing.\nTry to decrease image size.");
  EXPECT_EQ(ui.messages[0].caption, "Error");
  // The curve is still there, drawn the ordinary way.
  const int x = int(std::lround(PlotFreqToX(p, 300 * s.binWidth)));
  EXPECT_EQ(Pixel(img, x, int(std::lround(PlotLevelToY(p, -6.02)))), 0x00FF00u);
}

TEST(SpectrumPlot, InconsistentContainersAreDrawnWithoutReadingPastThem) {
  SpectrumData s(2, 4096, 48000);
  s.spectra[1].resize(10);  // claims 2049 bins, holds 10
  s.channels = 5;           // claims five rows, holds two
  SpectrumPlot p = PlotOf(&s);
  QImage img = RenderPlot(p, true, true);
  EXPECT_FALSE(img.isNull());
  FRData r(3, 20, 48000);
  r.points = 100;
  r.levels[2].clear();
  SetResponse(p, &r);
  img = RenderPlot(p, true, true);
  EXPECT_FALSE(img.isNull());
  // Levels and frequencies that are not numbers, and a rate that is none.
  SpectrumData odd(2, 1024, 48000);
  odd.spectra[0][10] = std::nanf("");
  odd.spectra[1][20] = std::numeric_limits<float>::infinity();
  odd.spectra[1][21] = -std::numeric_limits<float>::infinity();
  SetSpectrum(p, &odd);
  EXPECT_FALSE(RenderPlot(p, true, true).isNull());
  EXPECT_FALSE(RenderPlot(p, false, false).isNull());
  FRData bad(1, 4, std::nanf(""));
  bad.frequencies = {std::nanf(""), 100, std::numeric_limits<float>::infinity(), 50};
  bad.levels[0] = {std::nanf(""), 0, 1e30f, -1e30f};
  SetResponse(p, &bad);
  EXPECT_FALSE(RenderPlot(p, true, false).isNull());
  EXPECT_FALSE(RenderPlot(p, false, false).isNull());
  // Tiny windows and an empty plot.
  SpectrumPlot q;
  SetPlotSize(q, 3, 3);
  EXPECT_FALSE(RenderPlot(q, true, false).isNull());
}

}  // namespace
}  // namespace tsaa
