// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <algorithm>
#include <vector>

#include "app/results/result_set.h"
#include "app/results/test_data.h"
#include "app/results/test_data_codes.h"

namespace tsaa {
namespace {

// Every kind the loops walk through; the calibration kind is skipped wherever a filled sample or a
// block is needed, since it serializes to nothing.
constexpr ResultKind kAllKinds[] = {ResultKind::FR,  ResultKind::Noise, ResultKind::DR,
                                    ResultKind::THD, ResultKind::IMD,   ResultKind::CT,
                                    ResultKind::ImdSwept, ResultKind::FRS, ResultKind::ThdAc,
                                    ResultKind::Calibrat};

TEST(SpectrumData, GridAndValueAt) {
  // An 8-point transform at 800 Hz gives 8/2 + 1 = 5 bins spaced 800/8 = 100 Hz apart.
  SpectrumData s(2, 8, 800.0f);  // bins 0..4 at 0, 100, .., 400 Hz
  EXPECT_EQ(s.bins, 5);
  EXPECT_EQ(s.binWidth, 100.0f);
  s.spectra[0] = {-10, -20, -30, -40, -50};
  s.spectra[1] = {1, 2, 3, 4, 5};
  struct Row { float f; int ch; float v; };
  // ValueAt interpolates linearly between neighbouring bins and clamps outside the grid. For
  // example, 150 Hz is halfway between -20 and -30, giving -25; 399 Hz gives -40 + 0.99 × -10 =
  // -49.9; -5 Hz and 1000 Hz take the first and last bins.
  const Row rows[] = {{0, 0, -10},    {-5, 0, -10},  {400, 0, -50}, {1000, 0, -50}, {150, 0, -25},
                      {125, 1, 2.25f}, {399, 0, -49.9f}, {100, 0, -20}, {50, 1, 1.5f}};
  for (const Row& r : rows) EXPECT_NEAR(s.ValueAt(r.f, r.ch), r.v, 1e-4) << r.f;
  // A channel outside the spectra yields the -400 dB floor.
  EXPECT_EQ(s.ValueAt(100, 2), -400.0f);
  EXPECT_EQ(s.ValueAt(100, -1), -400.0f);

  // An odd length rounds down: 5/2 + 1 = 3 bins at 100 Hz steps, so the last bin is 200 Hz, below
  // the 250 Hz Nyquist.
  SpectrumData odd(1, 5, 500.0f);  // bins 0..2 at 0, 100, 200; Nyquist 250
  odd.spectra[0] = {0, -6, -12};
  EXPECT_EQ(odd.bins, 3);
  EXPECT_EQ(odd.ValueAt(240.0f, 0), -12.0f);  // no bin above the last to reach for
}

TEST(FRData, RangeMinMaxBounds) {
  FRData d(2, 5, 44100.0f);
  d.frequencies = {20, 100, 1000, 10000, 20000};
  d.levels[0] = {-3, 1, 0, -1, -9};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row { float lo, hi; float max, min; };
  // RangeMinMax looks only at points with lo <= frequency < hi on one channel; when no point
  // qualifies, both extremes are NaN rather than a level.
  const Row rows[] = {
      {100, 10000, 1, 0},         // lower bound included, upper excluded
      {20, 20001, 1, -9},         // all
      {101, 999, nan, nan},       // no point inside: no extremes at all
      {30000, 40000, nan, nan},
      {20, 20, nan, nan},
  };
  for (const Row& r : rows) {
    MinMax m = d.RangeMinMax(r.lo, r.hi, 0);
    if (std::isnan(r.max)) {
      EXPECT_TRUE(std::isnan(m.max) && std::isnan(m.min)) << r.lo << ".." << r.hi;
      continue;
    }
    EXPECT_EQ(m.max, r.max) << r.lo << ".." << r.hi;
    EXPECT_EQ(m.min, r.min) << r.lo << ".." << r.hi;
  }
  // A channel the data does not have also gives NaN for both extremes.
  MinMax none = d.RangeMinMax(0, 1e6f, 7);
  EXPECT_TRUE(std::isnan(none.max));
  EXPECT_TRUE(std::isnan(none.min));
}

TEST(TestData, FreshResultsAreVeryPoorAndUnnamed) {
  // A fresh result of any kind is rated 5 ("Very poor"), has an empty name and summary, and
  // already holds as many record figures as its FigureCount.
  for (ResultKind k : kAllKinds) {
    std::unique_ptr<TestData> r = NewTestData(k);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind(), k);
    EXPECT_EQ(r->rating, 5);
    EXPECT_EQ(r->Name(), "");
    EXPECT_EQ(r->Summary(), "");
    EXPECT_EQ(r->RatingLabel(), "Very poor");
    EXPECT_EQ(int(r->RecordFigures().size()), r->FigureCount());
  }
}

TEST(TestData, NameIsCutTo127Bytes) {
  TestDataFR r;
  // SetName truncates to 127 bytes, so 300 bytes in gives 127 back.
  r.SetName(std::string(300, 'x'));
  EXPECT_EQ(r.Name().size(), 127u);
}

// A result of each class with distinct figures and a filled container.
std::unique_ptr<TestData> Sample(ResultKind k, int points = 20, int32_t fft = 64) {
  // Eight figures that alternate in sign and grow (2.25, -3, 6.75, -6, ...), enough for the kinds
  // that record eight, and all distinct so that misplaced values show up after a copy or a round
  // trip.
  std::vector<float> figs;
  for (int i = 0; i < 8; ++i) figs.push_back(float(i + 1) * (i % 2 ? -1.5f : 2.25f));
  // Every format field is distinct, so a lost or swapped field fails the format comparisons after
  // cloning or loading.
  StreamFormat fmt{96000, 24, 2, 3, 4};
  // The four spectrum kinds get a transform of fft points (fft/2 + 1 bins, 33 for 64); every other
  // kind gets curves.
  if (k == ResultKind::Noise || k == ResultKind::DR || k == ResultKind::THD || k == ResultKind::IMD) {
    SpectrumData s(2, fft, 96000.0f);
    for (int c = 0; c < 2; ++c)
      for (int b = 0; b < s.bins; ++b) s.spectra[size_t(c)][size_t(b)] = -120.0f + float(b) * 0.5f + float(c) * 7;
    return MakeSpectrumResult(k, figs, fmt, std::move(s));
  }
  FRData d(2, points, 96000.0f);
  for (int i = 0; i < points; ++i) {
    // Log-spaced from 20 Hz to 20 × 4800 = 96000 Hz, so the top points exceed 65535 Hz and
    // exercise frequency-code wrapping.
    d.frequencies[size_t(i)] = 20.0f * std::pow(4800.0f, float(i) / float(points - 1));  // 20 .. 96000
    d.levels[0][size_t(i)] = -1.0f + 0.1f * float(i);
    d.levels[1][size_t(i)] = -2.0f - 0.2f * float(i);
  }
  return MakeCurveResult(k, figs, fmt, std::move(d));
}

// Clone must copy the container, not share it: after 55 dB and 1 Hz (or 99 in a spectrum) are
// written into the original, the clone still reads its old values.
TEST(TestData, CopiesAreDeep) {
  for (ResultKind k : kAllKinds) {
    if (k == ResultKind::Calibrat) continue;
    std::unique_ptr<TestData> a = Sample(k);
    ASSERT_TRUE(a) << int(k);
    a->SetName("card");
    std::unique_ptr<TestData> b = a->Clone();
    EXPECT_EQ(b->kind(), k);
    EXPECT_EQ(b->Name(), "card");
    EXPECT_EQ(b->Summary(), a->Summary());
    EXPECT_EQ(b->RecordFigures(), a->RecordFigures());
    EXPECT_EQ(b->format, a->format);
    if (FRData* d = a->curveData()) {
      ASSERT_NE(b->curveData(), d);
      const float before = b->curveData()->levels[0][3];
      d->levels[0][3] = 55.0f;
      d->frequencies[3] = 1.0f;
      EXPECT_EQ(b->curveData()->levels[0][3], before);
      EXPECT_NE(b->curveData()->frequencies[3], 1.0f);
    } else {
      SpectrumData* s = a->spectrumData();
      ASSERT_TRUE(s);
      ASSERT_NE(b->spectrumData(), s);
      const float before = b->spectrumData()->spectra[1][2];
      s->spectra[1][2] = 99.0f;
      EXPECT_EQ(b->spectrumData()->spectra[1][2], before);
    }
  }
  ResultSet set;
  set.put(Sample(ResultKind::IMD));
  // Copying a ResultSet clones the results it holds, so the copy's IMD entry is a different
  // object.
  ResultSet copy = set;
  ASSERT_TRUE(copy.get(ResultKind::IMD));
  EXPECT_NE(copy.get(ResultKind::IMD), set.get(ResultKind::IMD));
  EXPECT_EQ(copy.count(), 1);
  EXPECT_TRUE(set.put(NewTestData(ResultKind::Calibrat)));  // never enters a set
}

TEST(TestData, BuildersRefuseWrongContainerOrFigures) {
  const float figs[8] = {};
  // Builders return null when the kind does not use the given container (curves for Noise, a
  // spectrum for FR) or when fewer figures are given than it records: THD needs eight, so seven
  // are refused.
  EXPECT_FALSE(MakeCurveResult(ResultKind::Noise, figs, {}, FRData(2, 3, 44100)));
  EXPECT_FALSE(MakeSpectrumResult(ResultKind::FR, figs, {}, SpectrumData(2, 8, 44100)));
  EXPECT_FALSE(MakeSpectrumResult(ResultKind::THD, std::span<const float>(figs, 7), {}, SpectrumData(2, 8, 44100)));
  EXPECT_TRUE(MakeSpectrumResult(ResultKind::THD, figs, {}, SpectrumData(2, 8, 44100)));
}

TEST(ValueCodes, LevelsAndFrequencies) {
  // Curve levels map -200 to 100 dB linearly onto codes 0 to 65000, clamping outside that range.
  // For example, 100 dB gives 65000, and code 65534 reads back as -200 + 65534 × 300/65000 ≈
  // 102.4646 dB, still a level.
  EXPECT_EQ(CurveLevelCode(-250.0f), 0);
  EXPECT_EQ(CurveLevelFromCode(0), -200.0f);
  EXPECT_EQ(CurveLevelCode(100.0f), 65000);
  EXPECT_EQ(CurveLevelCode(150.0f), 65535);
  // No measurement (NaN, or the analysis' -400 dB) takes the top code, which reads back as none; the
  // code below it is still a level.
  EXPECT_EQ(CurveLevelCode(NAN), 65535);
  EXPECT_EQ(CurveLevelCode(-400.0f), 65535);
  // Only exactly -400 means no measurement; -399 dB is an ordinary low level and clamps to code 0.
  EXPECT_EQ(CurveLevelCode(-399.0f), 0);
  EXPECT_TRUE(std::isnan(CurveLevelFromCode(65535)));
  EXPECT_NEAR(CurveLevelFromCode(65534), 102.4646f, 1e-4f);
  EXPECT_EQ(CurveLevelCode(0.0f), 43333);  // 200 * 65000 / 300 = 43333.3
  EXPECT_NEAR(CurveLevelFromCode(43333), 0.0f, 300.0f / 65000.0f);
  // Spectrum levels spread -300 to 50 dB over the same codes, so -400 dB clamps to 0 rather than
  // marking no measurement.
  EXPECT_EQ(SpectrumLevelCode(-400.0f), 0);
  EXPECT_EQ(SpectrumLevelFromCode(0), -300.0f);
  EXPECT_EQ(SpectrumLevelCode(50.0f), 65000);
  EXPECT_EQ(SpectrumLevelCode(60.0f), 65535);
  // Frequencies round half up to whole hertz and keep only the low 16 bits: 96000 − 65536 = 30464;
  // an infinite frequency gives 0.
  EXPECT_EQ(FrequencyCode(1000.4f), 1000);
  EXPECT_EQ(FrequencyCode(1000.5f), 1001);
  EXPECT_EQ(FrequencyCode(96000.0f), 96000 - 65536);
  EXPECT_EQ(FrequencyCode(INFINITY), 0);
}

// Expected block length per class for n points or transform length N.
size_t BlockSize(ResultKind k, size_t n, size_t fft) {
  // b is the bin count for a transform of length fft. The 44- and 52-byte curve headers are 4 or 6
  // floats followed by seven 32-bit integers, as CurveBlock writes them. Each curve point adds a
  // 16-bit frequency and two 16-bit levels (6 bytes), and each spectrum bin adds two 16-bit levels
  // (4 bytes). For example, FR with 20 points takes 44 + 120 = 164 bytes.
  const size_t b = fft / 2 + 1;
  switch (k) {
    case ResultKind::FR: case ResultKind::FRS: case ResultKind::ThdAc: return 44 + 6 * n;
    case ResultKind::CT: case ResultKind::ImdSwept: return 52 + 6 * n;
    case ResultKind::DR: return 52 + 4 * b;
    case ResultKind::IMD: return 44 + 4 * b;
    case ResultKind::Noise: return 64 + 4 * b;
    case ResultKind::THD: return 60 + 4 * b;
    default: return 0;
  }
}

TEST(TestData, BlocksRoundTripEveryClass) {
  for (ResultKind k : kAllKinds) {
    if (k == ResultKind::Calibrat) continue;
    std::unique_ptr<TestData> a = Sample(k);
    std::vector<uint8_t> block = a->Serialize();
    EXPECT_EQ(block.size(), BlockSize(k, 20, 64)) << int(k);
    // Serialize stores the block length in blobSize, and the loading result is given that length
    // before Deserialize.
    EXPECT_EQ(size_t(a->blobSize), block.size());
    std::unique_ptr<TestData> b = NewTestData(k);
    b->blobSize = a->blobSize;
    ASSERT_TRUE(b->Deserialize(block)) << int(k);
    EXPECT_EQ(b->format, a->format);
    std::vector<float> expected = a->RecordFigures();
    if (k == ResultKind::DR)  // ranges load as magnitudes
      for (int i = 0; i < 4; ++i) expected[size_t(i)] = std::fabs(expected[size_t(i)]);
    if (k != ResultKind::FRS) {
      EXPECT_EQ(b->RecordFigures(), expected) << int(k);
    }
    // Loading turns DR ranges into magnitudes, so its summary and rating may legitimately differ
    // from the original's.
    if (k != ResultKind::DR) {
      EXPECT_EQ(b->Summary(), a->Summary()) << int(k);
      EXPECT_EQ(b->rating, a->rating);
    }
    if (const FRData* d = a->curveData()) {
      const FRData* e = b->curveData();
      ASSERT_TRUE(e);
      ASSERT_EQ(e->points, d->points);
      EXPECT_EQ(e->channels, 2);
      EXPECT_EQ(e->sampleRate, 96000.0f);
      for (int i = 0; i < d->points; ++i) {
        // Response classes unwrap frequencies above 65535 Hz; the other two keep them wrapped.
        const bool unwrap = k == ResultKind::FR || k == ResultKind::FRS || k == ResultKind::ThdAc;
        // Frequencies come back as whole hertz, rounded half up; the top point at 96000 Hz loads
        // as 96000 for response kinds but as 30464 for CT and ImdSwept.
        float f = std::trunc(d->frequencies[size_t(i)] + 0.5f);
        if (!unwrap && f >= 65536.0f) f -= 65536.0f;
        EXPECT_EQ(e->frequencies[size_t(i)], f) << int(k) << " " << i;
        for (int c = 0; c < 2; ++c)
          EXPECT_NEAR(e->levels[size_t(c)][size_t(i)], d->levels[size_t(c)][size_t(i)], 0.5 * 300.0 / 65000.0 + 1e-5);
      }
    } else {
      const SpectrumData* s = a->spectrumData();
      const SpectrumData* t = b->spectrumData();
      ASSERT_TRUE(t);
      EXPECT_EQ(t->fftSize, 64);
      EXPECT_EQ(t->bins, 33);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 33; ++i)
          EXPECT_NEAR(t->spectra[size_t(c)][size_t(i)], s->spectra[size_t(c)][size_t(i)], 0.5 * 350.0 / 65000.0 + 1e-5);
    }
  }
  TestDataCalibrat cal;
  // Serialize on a calibration result writes nothing and resets blobSize to 0, and an empty block
  // loads back successfully.
  cal.blobSize = 7;
  EXPECT_TRUE(cal.Serialize().empty());
  EXPECT_EQ(cal.blobSize, 0);
  EXPECT_TRUE(cal.Deserialize({}));
}

// Writes a curve block with count n (and the points it holds) by hand.
std::vector<uint8_t> CurveBlock(int headerFloats, int32_t n, size_t pointsStored, int rows, uint16_t firstRow1 = 43333) {
  // Writes header floats 0, 1, 2, ..., then a zero, five format integers, the count n, then
  // pointsStored frequency codes from 20 upward, then rows × pointsStored level codes. Levels are
  // 30000 + i, except row 1's first, which is firstRow1 (by default 43333, the code for 0 dB).
  ByteWriter w;
  for (int i = 0; i < headerFloats; ++i) w.f32(float(i));
  w.i32(0);
  for (int32_t v : {44100, 16, 2, 2, 0}) w.i32(v);
  w.i32(n);
  for (size_t i = 0; i < pointsStored; ++i) w.u16(uint16_t(20 + i));
  for (int r = 0; r < rows; ++r)
    for (size_t i = 0; i < pointsStored; ++i) w.u16(r == 1 && i == 0 ? firstRow1 : uint16_t(30000 + i));
  return std::move(w.bytes());
}

TEST(TestData, CurveLimitsAndShortBlocks) {
  struct Row { ResultKind k; int32_t n; bool ok; };
  // Point-count ceilings per kind: 300 for FR, ThdAc and CT; 800 for FRS; 1500 for ImdSwept. One
  // over the ceiling is refused, and so is a negative count.
  const Row rows[] = {{ResultKind::FR, 300, true},        {ResultKind::FR, 301, false},
                      {ResultKind::ThdAc, 300, true},     {ResultKind::ThdAc, 301, false},
                      {ResultKind::CT, 300, true},        {ResultKind::CT, 301, false},
                      {ResultKind::FRS, 800, true},       {ResultKind::FRS, 801, false},
                      {ResultKind::ImdSwept, 1500, true}, {ResultKind::ImdSwept, 1501, false},
                      {ResultKind::FR, -1, false}};
  for (const Row& r : rows) {
    const bool six = r.k == ResultKind::CT || r.k == ResultKind::ImdSwept;
    // CT and ImdSwept headers carry six figures and the others four; each block holds exactly n
    // points in two rows.
    std::vector<uint8_t> block = CurveBlock(six ? 6 : 4, r.n, size_t(std::max(r.n, 0)), 2);
    EXPECT_EQ(NewTestData(r.k)->Deserialize(block), r.ok) << int(r.k) << " n=" << r.n;
  }
  // Response blocks need frequencies and row 0; crosstalk needs both rows.
  EXPECT_TRUE(NewTestData(ResultKind::FR)->Deserialize(CurveBlock(4, 10, 10, 1)));
  std::vector<uint8_t> shortFr = CurveBlock(4, 10, 10, 1);
  // Dropping the last byte cuts the final level code in half, and the load fails.
  shortFr.pop_back();
  EXPECT_FALSE(NewTestData(ResultKind::FR)->Deserialize(shortFr));
  EXPECT_FALSE(NewTestData(ResultKind::CT)->Deserialize(CurveBlock(6, 10, 10, 1)));
  // 43 bytes is one short of the 44-byte header of a four-figure block.
  EXPECT_FALSE(NewTestData(ResultKind::FR)->Deserialize(std::vector<uint8_t>(43, 0)));
  EXPECT_FALSE(NewTestData(ResultKind::FR)->Deserialize({}));
}

TEST(TestData, ResponseRowOneFallsBackToRowZero) {
  struct Row { int rows; uint16_t firstRow1; bool copied; };
  // Row 1 becomes a copy of row 0 when it is absent or its first level is at the unmeasured mark.
  // A first level of 99.2 dB still counts as the mark, but 98.5 dB does not, and then row 1 keeps
  // its stored codes.
  const Row rows[] = {{1, 0, true},
                      {2, CurveLevelCode(100.0f), true},   // +100 dB marks an unmeasured channel
                      {2, CurveLevelCode(99.2f), true},
                      {2, CurveLevelCode(98.5f), false},
                      {2, 43333, false}};
  for (const Row& r : rows) {
    TestDataFR fr;
    ASSERT_TRUE(fr.Deserialize(CurveBlock(4, 5, 5, r.rows, r.firstRow1)));
    const FRData& d = *fr.curves;
    EXPECT_EQ(d.levels[1] == d.levels[0], r.copied) << r.rows << " " << r.firstRow1;
    if (!r.copied) {
      EXPECT_EQ(d.levels[1][0], CurveLevelFromCode(r.firstRow1));
    }
  }
}

TEST(TestData, SpectrumLimitAndDynamicRangeMagnitudes) {
  // The transform length must be positive and at most 65536; each accepted length is also retried
  // with the spectrum's last byte cut off.
  for (auto [fft, ok] : {std::pair{65536, true}, {65537, false}, {0, false}, {-4, false}}) {
    ByteWriter w;
    for (int i = 0; i < 4; ++i) w.f32(0);
    w.i32(0);
    for (int i = 0; i < 5; ++i) w.i32(0);
    w.i32(fft);
    const size_t bins = fft > 0 ? size_t(fft / 2 + 1) : 0;
    for (size_t i = 0; i < 2 * bins; ++i) w.u16(1000);
    EXPECT_EQ(NewTestData(ResultKind::IMD)->Deserialize(w.bytes()), ok) << fft;
    if (ok) {
      std::vector<uint8_t> cut = w.bytes();
      cut.pop_back();
      EXPECT_FALSE(NewTestData(ResultKind::IMD)->Deserialize(cut));
    }
  }
  TestDataDR dr;
  // DR range figures stored as negatives load back as magnitudes (-90, -91, -93, -95 become 90,
  // 91, 93, 95), while the last two figures keep their sign.
  dr.SetRecordFigures(std::vector<float>{-90, -91, -93, -95, 0.5f, -0.5f});
  dr.spectrum = std::make_unique<SpectrumData>(2, 16, 48000.0f);
  std::vector<uint8_t> block = dr.Serialize();
  TestDataDR back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.RecordFigures(), (std::vector<float>{90, 91, 93, 95, 0.5f, -0.5f}));
  // The summary averages figures 2 and 3: (93 + 95)/2 = 94.0, rated 1.
  EXPECT_EQ(back.Summary(), "94.0");
  EXPECT_EQ(back.rating, 1);
}

// A figure that was not measured is stored as NaN and loads as no measurement;
// files written before held 400 dB (a lost tone's range), -400 dB (silence's
// noise) or +-1000 dB (an empty band) there, and these load the same way.
TEST(TestData, UnmeasuredFiguresLoadAsNoMeasurement) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Stored {
    ResultKind kind;
    std::vector<float> figures;
  };
  const Stored cases[] = {
      {ResultKind::DR, {400, 400, 400, 400, 0, 0}},
      {ResultKind::DR, {-400, -400, -400, -400, 0, 0}},
      {ResultKind::DR, {nan, 97, nan, 97, 0, 0}},
      {ResultKind::Noise, {-400, -400, -400, -400, -400, -400, 0, 0}},
      {ResultKind::FR, {1000, -1000, 1000, -1000}},
      {ResultKind::THD, {nan, nan, nan, nan, nan, nan, 0, 0}},
      {ResultKind::IMD, {nan, nan, nan, nan}},
      {ResultKind::CT, {-400, -400, -400, -400, -400, -400}},
  };
  for (const Stored& c : cases) {
    std::unique_ptr<TestData> a = NewTestData(c.kind);
    a->SetRecordFigures(c.figures);
    // A container is attached so that Serialize writes a full block of the kind's layout.
    if (auto* s = dynamic_cast<SpectrumTestData*>(a.get())) s->spectrum = std::make_unique<SpectrumData>(2, 16, 48000.0f);
    if (auto* s = dynamic_cast<CurveTestData*>(a.get())) s->curves = std::make_unique<FRData>(2, 3, 48000.0f);
    // Write the stored numbers themselves, as an older program did.
    ByteWriter w;
    for (float f : c.figures) w.f32(f);
    std::vector<uint8_t> block = a->Serialize();
    // The figures lead the block, so overwriting its first bytes replaces them with the raw stored
    // numbers.
    std::copy(w.bytes().begin(), w.bytes().end(), block.begin());
    std::unique_ptr<TestData> b = NewTestData(c.kind);
    ASSERT_TRUE(b->Deserialize(block)) << int(c.kind);
    EXPECT_EQ(b->Summary(), "-") << int(c.kind);
    EXPECT_EQ(b->rating, kNoRating) << int(c.kind);
    EXPECT_EQ(b->RatingLabel(), "") << int(c.kind);
    // Every loaded value except dcOffset must be NaN or a genuinely measured 97.
    for (const Figure& f : b->Figures())
      for (int i = 0; i < f.count; ++i) {
        const float v = f.values[size_t(i)];
        if (f.name != "dcOffset") {
          EXPECT_TRUE(std::isnan(v) || v == 97.0f) << int(c.kind) << " " << f.name << " " << v;
        }
      }
    // Saved again, the figures stay unmeasured.
    std::unique_ptr<TestData> again = NewTestData(c.kind);
    // Serialized and loaded a second time, the figures still give no summary.
    ASSERT_TRUE(again->Deserialize(b->Serialize()));
    EXPECT_EQ(again->Summary(), "-") << int(c.kind);
  }
}

}  // namespace
}  // namespace tsaa
