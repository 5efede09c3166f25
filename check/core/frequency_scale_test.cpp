// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/frequency_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tsaa {
namespace {

// A graph window of the default size 544 x 406 gives a plot client area of
// 520 x 353; the numbers below use a 544 x 406 client so W = 514.
FreqMapping Mapping(FreqScale scale, double low, double high, int w = 544, int h = 406) {
  FreqAxis a;
  a.scale = scale;
  a.minFreq = 1;
  a.maxFreq = 24000;
  a.sampleRate = 48000;
  a.viewLow = low;
  a.viewHigh = high;
  return MakeFreqMapping(a, MakePlotLayout(w, h));
}

TEST(FrequencyScale, LayoutFromClientSize) {
  PlotLayout l = MakePlotLayout(544, 406);
  EXPECT_EQ(l.left, 2);
  EXPECT_EQ(l.top, 2);
  EXPECT_EQ(l.right, 516);
  EXPECT_EQ(l.bottom, 388);
  EXPECT_EQ(l.width(), 514);
}

TEST(FrequencyScale, ViewEndsLandWhereEachScalePutsThem) {
  // Log: viewLow on L, viewHigh on R. Linear and mel count from the client
  // origin: linear puts viewHigh on W - 1, mel on W + 0.5.
  FreqMapping lg = Mapping(FreqScale::Log, 19, 21000);
  EXPECT_NEAR(FreqToX(lg, 19), 2.0, 1e-9);
  EXPECT_NEAR(FreqToX(lg, 21000), 516.0, 1e-9);
  EXPECT_NEAR(FreqToX(lg, 1000), 292.6951279, 1e-6);
  EXPECT_NEAR(FreqToX(lg, 100), 123.8087162, 1e-6);

  FreqMapping li = Mapping(FreqScale::Linear, 100, 5230);
  EXPECT_NEAR(FreqToX(li, 100), 0.0, 1e-9);
  EXPECT_NEAR(FreqToX(li, 5230), 513.0, 1e-9);
  EXPECT_NEAR(FreqToX(li, 110), 1.0, 1e-9);  // 10 Hz per pixel

  FreqMapping me = Mapping(FreqScale::Mel, 19, 21000);
  EXPECT_NEAR(me.melX500, 104.9180486, 1e-6);
  EXPECT_NEAR(FreqToX(me, 19), -0.5, 1e-9);
  EXPECT_NEAR(FreqToX(me, 500), 104.9180486, 1e-6);
  EXPECT_NEAR(FreqToX(me, 21000), 514.5, 1e-9);
  // Equal slope on both sides of 500 Hz.
  double left = (FreqToX(me, 500) - FreqToX(me, 499.99)) / 0.01;
  double right = (FreqToX(me, 500.01) - FreqToX(me, 500)) / 0.01;
  EXPECT_NEAR(left, right, 1e-4 * left);
}

TEST(FrequencyScale, FrequencyToXAndBackOnEveryScale) {
  struct Case {
    FreqScale scale;
    double low, high;
  };
  const Case cases[] = {
      {FreqScale::Log, 19, 21000},   {FreqScale::Log, 1000, 1010},   {FreqScale::Linear, 19, 21000},
      {FreqScale::Linear, 5, 15},    {FreqScale::Mel, 19, 21000},    {FreqScale::Mel, 20, 400},
      {FreqScale::Mel, 600, 20000},  {FreqScale::Mel, 499, 501},
  };
  for (const Case& c : cases) {
    FreqMapping m = Mapping(c.scale, c.low, c.high);
    for (int i = 0; i <= 20; ++i) {
      double f = c.low * std::pow(c.high / c.low, i / 20.0);
      double x = FreqToX(m, f);
      EXPECT_NEAR(XToFreq(m, x), f, 1e-7 * f) << int(c.scale) << " " << c.low << ".." << c.high << " f=" << f;
    }
    // And x to frequency to x across the drawing area.
    for (int x = 0; x <= 514; x += 37) {
      double f = XToFreq(m, x);
      if (f > m.axis.minFreq && f < m.axis.maxFreq) {
        EXPECT_NEAR(FreqToX(m, f), x, 1e-6) << int(c.scale) << " x=" << x;
      }
    }
  }
}

TEST(FrequencyScale, OutsideTheLimitsMapsJustOutsideTheArea) {
  for (FreqScale s : {FreqScale::Linear, FreqScale::Log, FreqScale::Mel}) {
    FreqMapping m = Mapping(s, 19, 21000);
    EXPECT_EQ(FreqToX(m, 0.5), 2 - 5);
    EXPECT_EQ(FreqToX(m, 24001), 516 + 5);
  }
}

TEST(FrequencyScale, InverseIsLimitedToHalfTheRate) {
  FreqMapping lg = Mapping(FreqScale::Log, 19, 21000);
  EXPECT_EQ(XToFreq(lg, 5000), 24000.0);
  FreqMapping li = Mapping(FreqScale::Linear, 19, 21000);
  EXPECT_EQ(XToFreq(li, -100), 0.0);
  EXPECT_EQ(XToFreq(li, 5000), 24000.0);
}

TEST(FrequencyScale, ZoomRuleKeepsExactMinimumSpan) {
  // A click without moving: both ends at the clicked frequency.
  for (FreqScale s : {FreqScale::Linear, FreqScale::Log, FreqScale::Mel}) {
    for (double f : {50.0, 1000.0, 15000.0}) {
      FreqAxis a;
      a.scale = s;
      a.viewLow = a.viewHigh = f;
      ApplyZoomRule(a);
      EXPECT_NEAR(a.viewHigh - a.viewLow, a.minFreqSpan, 1e-9 * f);
      if (s == FreqScale::Linear) {
        EXPECT_NEAR((a.viewHigh + a.viewLow) / 2, f, 1e-9 * f);
      } else {
        EXPECT_NEAR(std::sqrt(a.viewHigh * a.viewLow), f, 1e-9 * f);
        EXPECT_GT((a.viewHigh + a.viewLow) / 2, f);  // geometric centre: the arithmetic mean lies above
      }
    }
  }
}

TEST(FrequencyScale, ZoomRuleClampsToLimits) {
  FreqAxis a;  // limits 10 .. 22000, span 10
  a.viewLow = 1;
  a.viewHigh = 30000;
  ApplyZoomRule(a);
  EXPECT_EQ(a.viewLow, 10);
  EXPECT_EQ(a.viewHigh, 22000);

  // A tiny view at the top edge: the span rule pushes viewHigh over the limit,
  // which then pulls viewLow down to keep the span.
  a.viewLow = 21999;
  a.viewHigh = 22000;
  ApplyZoomRule(a);
  EXPECT_EQ(a.viewHigh, 22000);
  EXPECT_NEAR(a.viewLow, 21990, 1e-9);

  a.viewLow = 10;
  a.viewHigh = 11;
  ApplyZoomRule(a);
  EXPECT_EQ(a.viewLow, 10);
  EXPECT_NEAR(a.viewHigh, 20, 1e-9);
}

TEST(FrequencyScale, ScrollRuleMovesKeepingRatio) {
  FreqAxis a;
  a.viewLow = 2000;
  a.viewHigh = 44000;  // ratio 22
  ApplyScrollRule(a);
  EXPECT_EQ(a.viewHigh, 22000);
  EXPECT_NEAR(a.viewLow, 1000, 1e-9);

  a.viewLow = 5;
  a.viewHigh = 500;  // ratio 100
  ApplyScrollRule(a);
  EXPECT_EQ(a.viewLow, 10);
  EXPECT_NEAR(a.viewHigh, 1000, 1e-9);

  // A view starting at 0 stays there.
  a.scale = FreqScale::Linear;
  a.viewLow = -3;
  a.viewHigh = 800;
  ApplyScrollRule(a);
  EXPECT_EQ(a.viewLow, 0);
  EXPECT_EQ(a.viewHigh, 800);
}

TEST(FrequencyScale, LevelRules) {
  LevelAxis a;  // -100 .. 10, span >= 2
  a.viewBottom = -0.5;
  a.viewTop = 0.5;
  ApplyDbZoomRule(a);
  EXPECT_DOUBLE_EQ(a.viewBottom, -1);
  EXPECT_DOUBLE_EQ(a.viewTop, 1);

  a.viewBottom = 9.5;
  a.viewTop = 30;
  ApplyDbZoomRule(a);
  EXPECT_DOUBLE_EQ(a.viewTop, 10);
  EXPECT_DOUBLE_EQ(a.viewBottom, 8);

  a.viewBottom = -130;
  a.viewTop = -99.5;
  ApplyDbZoomRule(a);
  EXPECT_DOUBLE_EQ(a.viewBottom, -100);
  EXPECT_DOUBLE_EQ(a.viewTop, -98);

  // Scrolling keeps the span and shifts back inside the limits.
  a.viewBottom = -120;
  a.viewTop = -90;
  ApplyDbScrollRule(a);
  EXPECT_DOUBLE_EQ(a.viewBottom, -100);
  EXPECT_DOUBLE_EQ(a.viewTop, -70);
  a.viewBottom = -10;
  a.viewTop = 25;
  ApplyDbScrollRule(a);
  EXPECT_DOUBLE_EQ(a.viewTop, 10);
  EXPECT_DOUBLE_EQ(a.viewBottom, -25);
}

TEST(FrequencyScale, LabelFormats) {
  const std::pair<double, const char*> freq[] = {
      {20, "20"}, {500, "500"}, {1000, "1K"}, {2000, "2K"}, {20000, "20K"}, {1000000, "1M"}, {1, "1"}, {0.2, "0.2"}};
  for (auto [f, text] : freq) EXPECT_EQ(FreqLabel(f, true), text) << f;
  EXPECT_EQ(FreqLabel(3000000, false), "3000K");

  const std::pair<double, const char*> level[] = {{0, "+0"},      {-0.0004, "+0"}, {0.0009, "+0"}, {-0.0, "+0"},
                                                  {10, "+10"},    {-20, "-20"},    {1.5, "+1.5"},  {-100, "-100"},
                                                  {0.02, "+0.02"}, {-150, "-150"}};
  for (auto [v, text] : level) EXPECT_EQ(LevelLabel(v), text) << v;
}

TEST(FrequencyScale, LinearStepTable) {
  EXPECT_DOUBLE_EQ(LinearFreqStep(10, 2000), 0.5);   // 10 Hz on 2000 pixels
  EXPECT_DOUBLE_EQ(LinearFreqStep(10, 1970), 0.5);
  EXPECT_DOUBLE_EQ(LinearFreqStep(1, 2000), 0.1);    // smaller than every step
  EXPECT_DOUBLE_EQ(LinearFreqStep(20981, 514), 2000);
  EXPECT_DOUBLE_EQ(LinearFreqStep(24000 * 100, 100), 100000);
}

TEST(FrequencyScale, LinearGridForTenHertzOnWideArea) {
  FreqAxis a;
  a.scale = FreqScale::Linear;
  a.viewLow = 1000;
  a.viewHigh = 1010;
  FreqMapping m = MakeFreqMapping(a, MakePlotLayout(2030, 400));  // W = 2000
  FreqGrid g = ComputeFreqGrid(m);
  EXPECT_FALSE(g.logStyle);
  // 1000.5 ... 1009.5 every 0.5 Hz.
  ASSERT_EQ(g.lines.size(), 19u);
  EXPECT_EQ(g.lines.front(), int(FreqToX(m, 1000.5) + 0.5));
  EXPECT_EQ(g.lines.back(), int(FreqToX(m, 1009.5) + 0.5));
  // Labels at least 35 pixels apart, with "%1.0f" texts.
  ASSERT_FALSE(g.labels.empty());
  for (size_t i = 1; i < g.labels.size(); ++i) EXPECT_GT(g.labels[i].pos - g.labels[i - 1].pos, 35);
  EXPECT_EQ(g.labels.front().text, "1000");  // 1000.5 prints as "1000" (round half to even)
}

TEST(FrequencyScale, DecadeGridLabelsOnDefaultView) {
  FreqMapping m = Mapping(FreqScale::Log, 19, 21000);
  FreqGrid g = ComputeFreqGrid(m);
  EXPECT_TRUE(g.logStyle);
  EXPECT_DOUBLE_EQ(DecadeStart(19), 10);
  EXPECT_DOUBLE_EQ(DecadeStart(0.5), 0.1);
  EXPECT_DOUBLE_EQ(DecadeStart(100), 100);
  std::vector<std::string> texts;
  for (const AxisLabel& l : g.labels) texts.push_back(l.text);
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> expected = {"100", "10K", "1K", "200", "2K", "300", "30", "3K", "500", "50", "5K"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
  // Lines at 20, 30, ... 90, 100, 200, ... 20000 (10 Hz lies left of L).
  EXPECT_EQ(g.lines.size(), 8u + 9u + 9u + 2u);
  EXPECT_EQ(g.lines.front(), int(FreqToX(m, 20) + 0.5));
}

TEST(FrequencyScale, MelMergesCrowdedDecades) {
  FreqMapping m = Mapping(FreqScale::Mel, 10, 20000);
  FreqGrid g = ComputeFreqGrid(m);
  // 10 Hz and 20 Hz lie less than 10 pixels apart on the linear part, so
  // the 10 Hz decade is skipped; the lines start at 100 Hz.
  ASSERT_LT(FreqToX(m, 20) - FreqToX(m, 10), 10);
  ASSERT_FALSE(g.lines.empty());
  EXPECT_EQ(g.lines.front(), int(FreqToX(m, 100) + 0.5));
  // The log scale keeps them.
  FreqMapping lg = Mapping(FreqScale::Log, 10, 20000);
  EXPECT_EQ(ComputeFreqGrid(lg).lines.front(), int(FreqToX(lg, 20) + 0.5));
}

TEST(FrequencyScale, LevelGridSteps) {
  PlotLayout l = MakePlotLayout(544, 406);  // 386 pixels high
  struct Case {
    double bottom, top, step;
    const char* firstLabel;
  };
  const Case cases[] = {
      {-100, 10, 6, "+0"},        // 3.5 px/dB: 6 dB is the first of at least 16 px
      {-5, 4, 0.5, "+3.5"},       // frequency response view
      {-150, 0, 10, "-10"},       // 2.6 px/dB
      {-1, 1, 0.1, "+0.8"},       // 193 px/dB: 0.1 dB = 19 px; +0.9 is too near the top
      {-2000, 0, 80, "-150"},     // none reaches 16 px: the last step, from 90
  };
  for (const Case& c : cases) {
    LevelAxis a;
    a.viewBottom = c.bottom;
    a.viewTop = c.top;
    LevelGrid g = ComputeLevelGrid(a, l);
    EXPECT_DOUBLE_EQ(g.step, c.step) << c.bottom << ".." << c.top;
    ASSERT_FALSE(g.labels.empty());
    EXPECT_EQ(g.labels.front().text, c.firstLabel) << c.bottom << ".." << c.top;
  }
  // The default view: lines at 6, 0, -6, ... -96; "+6" lies too close to the top for a label.
  LevelAxis a;
  LevelGrid g = ComputeLevelGrid(a, l);
  EXPECT_EQ(g.lines.size(), 18u);
  EXPECT_EQ(g.lines.front(), int(LevelToY(a, l, 6) + 0.5));
  EXPECT_EQ(g.labels.back().text, "-96");
}

TEST(FrequencyScale, DegenerateViewsDoNotDivideByZero) {
  FreqAxis a;
  a.scale = FreqScale::Log;
  a.viewLow = 0;
  a.viewHigh = 0;
  a.minFreq = 0;
  ApplyScrollRule(a);
  EXPECT_TRUE(std::isfinite(a.viewLow) && std::isfinite(a.viewHigh));
  for (FreqScale s : {FreqScale::Linear, FreqScale::Log, FreqScale::Mel}) {
    a.scale = s;
    FreqMapping m = MakeFreqMapping(a, MakePlotLayout(10, 10));
    FreqGrid g = ComputeFreqGrid(m);
    EXPECT_LT(g.lines.size(), 10000u);
    double x = FreqToX(m, 100);
    EXPECT_FALSE(std::isnan(x));
  }
  LevelAxis la;
  la.viewTop = la.viewBottom = 0;
  LevelGrid lg = ComputeLevelGrid(la, MakePlotLayout(10, 10));
  EXPECT_LT(lg.lines.size(), 10000u);
}

}  // namespace
}  // namespace tsaa
