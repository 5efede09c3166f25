// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app/results/test_data.h"

namespace tsaa {
namespace {

// One expected outcome: the figures are set on a fresh result of the kind, then Summarize must
// give exactly this text and rating.
struct Case {
  ResultKind kind;
  std::vector<float> figures;  // record order
  // Compared as exact text, so the number of decimals matters: THD averages its first two figures
  // and prints four decimals below 0.01 and three from there, so a mean of 0.00999 gives "0.0100"
  // while 0.0101 gives "0.010".
  const char* summary;
  // Runs from 0 ("Excellent") to 5 ("Very poor"), as RatingText maps them; kNoRating marks a
  // figure that is named but not rated.
  int32_t rating;
};

// FR figures are minFull, maxFull, minBand, maxBand; the summary prints maxBand, minBand.
const Case kCases[] = {
    {ResultKind::FR, {-1, 1, -4.5f, 4.5f}, "+4.50, -4.50", 4},      // d = 9 exactly: not above 9
    {ResultKind::FR, {-1, 1, -4.5f, 4.75f}, "+4.75, -4.50", 5},
    {ResultKind::FR, {0, 0, -2.0f, 2.0f}, "+2.00, -2.00", 3},       // d = 4 exactly
    {ResultKind::FR, {0, 0, -0.05f, 0.05f}, "+0.05, -0.05", 0},     // d = 0.1
    {ResultKind::FR, {0, 0, -0.125f, 0.125f}, "+0.12, -0.12", 1},   // d = 0.25
    {ResultKind::FR, {0, 0, -0.25f, 0.25f}, "+0.25, -0.25", 2},     // d = 0.5
    {ResultKind::ThdAc, {3, 5, -9, 9}, "+9.00, -9.00", 5},          // its own figures, without curves
    {ResultKind::THD, {0.00999f, 0.00999f, 1, 1, 1, 1, 0, 0}, "0.0100", 1},
    {ResultKind::THD, {0.0101f, 0.0101f, 1, 1, 1, 1, 0, 0}, "0.010", 2},
    {ResultKind::THD, {0.001f, 0.003f, 0, 0, 0, 0, 0, 0}, "0.0020", 0},
    {ResultKind::THD, {0.1f, 0.2f, 0, 0, 0, 0, 0, 0}, "0.150", 3},
    {ResultKind::THD, {1.0f, 0.5f, 0, 0, 0, 0, 0, 0}, "0.750", 4},
    {ResultKind::THD, {3.0f, 3.0f, 0, 0, 0, 0, 0, 0}, "3.000", 5},
    {ResultKind::IMD, {0.005f, 0.006f, 9, 9}, "0.0055", 0},
    {ResultKind::IMD, {0.009f, 0.009f, 9, 9}, "0.0090", 1},
    {ResultKind::IMD, {0.05f, 0.05f, 0, 0}, "0.050", 2},
    {ResultKind::IMD, {5.0f, 4.5f, 0, 0}, "4.750", 5},
    {ResultKind::ImdSwept, {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f}, "0.035", 2},
    {ResultKind::ImdSwept, {0.001f, 0.001f, 0.002f, 0.002f, 0.003f, 0.003f}, "0.0020", 0},
    {ResultKind::Noise, {0, 0, -96, -98, 0, 0, 0, 0}, "-97.0", 0},
    {ResultKind::Noise, {0, 0, -92.4f, -92.6f, 0, 0, 0, 0}, "-92.5", 1},
    {ResultKind::Noise, {0, 0, -90, -90, 0, 0, 0, 0}, "-90.0", 1},  // not above -90
    {ResultKind::Noise, {0, 0, -84, -86, 0, 0, 0, 0}, "-85.0", 2},
    {ResultKind::Noise, {0, 0, -40, -45, 0, 0, 0, 0}, "-42.5", 5},
    {ResultKind::DR, {0, 0, 96, 98, 0, 0}, "97.0", 0},
    {ResultKind::DR, {0, 0, 95, 95, 0, 0}, "95.0", 0},  // not below 95
    {ResultKind::DR, {0, 0, 70, 72, 0, 0}, "71.0", 3},
    {ResultKind::DR, {0, 0, 40, 44, 0, 0}, "42.0", 5},
    {ResultKind::CT, {-10, -10, -60, -70, -10, -10}, "-65.0", 2},   // 1 kHz pair only
    {ResultKind::CT, {0, 0, -90, -88, 0, 0}, "-89.0", 0},
    {ResultKind::CT, {0, 0, -30, -30, 0, 0}, "-30.0", 5},
    // Past what an audio path reaches: named, never rated.
    {ResultKind::Noise, {0, 0, -155, -165, 0, 0, 0, 0}, "< -150", kNoRating},
    {ResultKind::Noise, {0, 0, -149, -151, 0, 0, 0, 0}, "-150.0", 0},
    {ResultKind::CT, {0, 0, -170, -200, 0, 0}, "< -150", kNoRating},
    {ResultKind::DR, {0, 0, 160, 170, 0, 0}, "> 150", kNoRating},
    {ResultKind::DR, {0, 0, 149, 151, 0, 0}, "150.0", 0},
};

TEST(Summarize, FormatsAndThresholds) {
  for (const Case& c : kCases) {
    std::unique_ptr<TestData> r = NewTestData(c.kind);
    ASSERT_TRUE(r);
    // Every result starts rated 5 before any Summarize, so a case that expects 5 differs from an
    // untouched result only in its summary text.
    EXPECT_EQ(r->rating, 5);
    r->SetRecordFigures(c.figures);
    // Worked example for FR: {-1, 1, -4.5, 4.75} spreads the band by 4.75 + 4.5 = 9.25 dB, just
    // above 9, and is rated 5, while exactly 9 dB is rated 4.
    r->Summarize();
    // The kind and expected text are streamed so a failure inside the loop names its case.
    EXPECT_EQ(r->Summary(), c.summary) << int(c.kind) << " " << c.summary;
    EXPECT_EQ(r->rating, c.rating) << int(c.kind) << " " << c.summary;
  }
}

// A summary figure that was not measured (NaN in either channel) gives the
// summary "-" and no rating, never a number rated "Excellent".
TEST(Summarize, NoMeasurementHasNoSummaryFigureAndNoRating) {
  // A quiet NaN stands for an unmeasured figure; NaN in a single channel of the summarized pair is
  // enough to drop the figure.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<ResultKind, std::vector<float>> cases[] = {
      {ResultKind::FR, {0, 0, nan, nan}},
      {ResultKind::Noise, {-97, -97, nan, -97, 0, 0, 0, 0}},
      {ResultKind::DR, {97, 97, 97, nan, 0, 0}},
      {ResultKind::THD, {nan, 0.001f, 0, 0, 0, 0, 0, 0}},
      {ResultKind::IMD, {0.001f, nan, 0, 0}},
      {ResultKind::ImdSwept, {0.01f, 0.02f, nan, 0.04f, 0.05f, 0.06f}},
      {ResultKind::CT, {0, 0, nan, nan, 0, 0}},
  };
  for (const auto& [kind, figures] : cases) {
    std::unique_ptr<TestData> r = NewTestData(kind);
    r->SetRecordFigures(figures);
    r->Summarize();
    EXPECT_EQ(r->Summary(), "-") << int(kind);
    EXPECT_EQ(r->rating, kNoRating) << int(kind);
  }
  // FRS summarizes from its curves, not from stored figures; with both points above 15 kHz the
  // window it reads is empty, so the summary is "-".
  TestDataFRS frs;
  frs.curves = std::make_unique<FRData>(2, 2, 48000.0f);
  frs.curves->frequencies = {20000, 21000};  // nothing from 40 Hz to 15 kHz
  frs.Summarize();
  EXPECT_EQ(frs.Summary(), "-");
  EXPECT_EQ(frs.rating, kNoRating);
}

TEST(Summarize, DigitalSilenceShowsAsMinusInfinity) {
  // The -400 dB floor straight from an analysis (a file's -400 reads back as no measurement).
  TestDataNoise noise;
  // Both channels sit at the analysis floor; the summary is "-inf" rather than a number or "-",
  // and it is not rated.
  noise.rmsA = {-400.0f, -400.0f};
  noise.Summarize();
  EXPECT_EQ(noise.Summary(), "-inf");
  EXPECT_EQ(noise.rating, kNoRating);
  TestDataCT ct;
  // Crosstalk behaves the same when its 1 kHz pair is at the floor.
  ct.crosstalk1k = {-400.0f, -400.0f};
  ct.Summarize();
  EXPECT_EQ(ct.Summary(), "-inf");
  EXPECT_EQ(ct.rating, kNoRating);
}

// For FRS, Summarize replaces whatever figures were set with ones taken from row 0 of the curves.
TEST(Summarize, SweptSineRecomputesFiguresFromRowZero) {
  TestDataFRS r;
  r.SetRecordFigures(std::vector<float>{50, 50, 50, 50});  // stale, replaced
  FRData d(2, 6, 48000.0f);
  d.frequencies = {20, 40, 80, 1000, 12000, 15000};
  d.levels[0] = {-30, -6, -1, 0.5f, -2, -40};
  d.levels[1] = {90, 90, 90, 90, 90, 90};  // THD row is not looked at
  r.curves = std::make_unique<FRData>(d);
  r.Summarize();
  // Worked: the full window from 40 Hz up to, but not including, 15000 Hz takes 40, 80, 1000 and
  // 12000 Hz, which hold -6, -1, 0.5 and -2, so the maximum is 0.5 and the minimum -6; the band
  // from 80 Hz up to, but not including, 12000 Hz keeps only -1 and 0.5.
  EXPECT_EQ(r.maxFull, 0.5f);  // 40 .. <15000
  EXPECT_EQ(r.minFull, -6.0f);
  EXPECT_EQ(r.maxBand, 0.5f);  // 80 .. <12000
  EXPECT_EQ(r.minBand, -1.0f);
  // FRS prints one decimal where FR prints two; a spread of 1.5 dB is rated 0.
  EXPECT_EQ(r.Summary(), "+0.5, -1.0");
  EXPECT_EQ(r.rating, 0);
  // This one point now tops both windows, so it is read again on the next Summarize.
  r.curves->levels[0][3] = 9.0f;  // d = 10: above 8
  r.Summarize();
  EXPECT_EQ(r.Summary(), "+9.0, -1.0");
  EXPECT_EQ(r.rating, 3);
}

// The worst tone at each level, rated as THD in percent: -40 dB is 1 %, "Poor".
TEST(Summarize, ThdAtTonesReadsTheWorstToneAtEachLevel) {
  struct ThdAcCase {
    std::vector<float> a, b;
    const char* summary;
    int32_t rating;
  };
  // Each summary lists the loudest level of row a, then of row b. The worse of the two sets the
  // rating: -14 dB is 10^(-14/20), about 20 %, which rates 5. In the second case, row b's -40 dB
  // (1 %) rates 4, even though row a's worst is only -90 dB.
  const ThdAcCase cases[] = {
      {{-120, -14, -90}, {-110, -100, -95}, "-14.00, -95.00", 5},  // 20 %
      {{-120, -130, -90}, {-110, -40, -95}, "-90.00, -40.00", 4},  // 1 %
      {{-70, -75, -71}, {-72, -73, -80}, "-70.00, -72.00", 2},     // 0.032 %
      {{-95, -101, -99}, {-97, -96, -100}, "-95.00, -96.00", 0},   // 0.0018 %
      {{-400, -400, -400}, {-400, -400, -400}, "-", kNoRating},  // nothing recorded: no figure
      // A tone not measured has no figure and never leaves the set "Excellent".
      {{-95, NAN, -99}, {-97, -96, -100}, "-95.00, -96.00", 5},
      {{NAN, NAN, NAN}, {-97, -96, -100}, "-, -96.00", 5},
  };
  for (const ThdAcCase& c : cases) {
    FRData d(2, 3, 44100.0f);
    d.frequencies = {100, 1000, 10000};
    d.levels[0] = c.a;
    d.levels[1] = c.b;
    // These figures are passed to the builder but never show up: the summary and rating come from
    // the curves alone.
    const float ignored[] = {7, 7, 7, 7};
    std::unique_ptr<TestData> r = MakeCurveResult(ResultKind::ThdAc, ignored, StreamFormat{}, d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Summary(), c.summary);
    EXPECT_EQ(r->rating, c.rating) << c.summary;
  }
}

TEST(Summarize, CalibrationStaysInert) {
  // Summarize on a calibration result leaves the summary empty and the rating at its starting 5.
  TestDataCalibrat r;
  r.Summarize();
  EXPECT_EQ(r.Summary(), "");
  EXPECT_EQ(r.rating, 5);
}

TEST(Summarize, RatingTexts) {
  const char* texts[] = {"Excellent", "Very good", "Good", "Average", "Poor", "Very poor"};
  // Indices 0 to 5 map to the labels in order; any index outside that range gives empty text.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(RatingText(i), texts[i]);
  EXPECT_EQ(RatingText(6), "");
  EXPECT_EQ(RatingText(-1), "");
}

}  // namespace
}  // namespace tsaa
