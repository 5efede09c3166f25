// SPDX-License-Identifier: GPL-3.0-or-later
// Curves as CSV tables and the unit of every figure: what scripts read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>

#include "app/base/global_options.h"
#include "app/results/figure_units.h"
#include "app/report/curve_csv.h"
#include "app/report/result_graphs.h"
#include "app/results/frd_text.h"
#include "result_fixture.h"

namespace tsaa {
namespace {

// Checks what scripts read from results: each kind's CSV file name, header and rows, the cell
// format for numbers and missing points beside FRD text, the CSV of a plotted graph, and the unit
// of every figure. Cells splits text into rows at each newline and into cells at each comma, with
// no quoting, so a table can be read back and each value compared with the float the result holds.
std::vector<std::vector<std::string>> Cells(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    rows.emplace_back();
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) rows.back().push_back(cell);
  }
  return rows;
}

TEST(CurveCsv, EveryResultGivesItsFileHeaderAndRows) {
  struct Case {
    ResultKind kind;
    const char* file;
    const char* header;
    int rows;
  };
  // Spectrum results give 2049 rows and curve results their own point counts; CT, FRS and THDAC
  // differ from the rest only in their column names.
  const Case cases[] = {
      {ResultKind::FR, "FR.csv", "frequency_hz,left_db,right_db", 136},
      {ResultKind::Noise, "NL_spectrum.csv", "frequency_hz,left_db,right_db", 2049},
      {ResultKind::DR, "DR_spectrum.csv", "frequency_hz,left_db,right_db", 2049},
      {ResultKind::THD, "THD_spectrum.csv", "frequency_hz,left_db,right_db", 2049},
      {ResultKind::IMD, "IMD_spectrum.csv", "frequency_hz,left_db,right_db", 2049},
      {ResultKind::CT, "CT.csv", "frequency_hz,left_to_right_db,right_to_left_db", 136},
      {ResultKind::ImdSwept, "SIMD.csv", "frequency_hz,left_db,right_db", 600},
      {ResultKind::FRS, "FRS.csv", "frequency_hz,response_db,thd_db", 600},
      {ResultKind::ThdAc, "THDAC.csv", "frequency_hz,thd_threshold1_db,thd_threshold2_db", 20},
  };
  // One slot holding a result of every kind listed.
  const ResultSet slot = fixture::FullSlot();
  for (const Case& c : cases) {
    const TestData& r = *slot.get(c.kind);
    const std::optional<CsvTable> t = ResultCsv(r);
    ASSERT_TRUE(t) << c.file;
    EXPECT_EQ(t->fileName, c.file);
    EXPECT_EQ(CurveCsvName(c.kind), c.file);
    EXPECT_EQ(t->rows, c.rows) << c.file;
    const auto cells = Cells(t->text);
    // One line per row plus the header line.
    ASSERT_EQ(int(cells.size()), c.rows + 1) << c.file;
    EXPECT_EQ(t->text.substr(0, t->text.find('\n')), c.header);
    // Every value reads back to the very float the result holds.
    for (int row = 0; row < c.rows; ++row) {
      ASSERT_EQ(cells[size_t(row) + 1].size(), 3u) << c.file << " row " << row;
      // The frequency is parsed as double for the spectrum check and narrowed to float for stored
      // frequencies.
      const double f = std::strtod(cells[size_t(row) + 1][0].c_str(), nullptr);
      for (int ch = 0; ch < 2; ++ch) {
        const float v = std::strtof(cells[size_t(row) + 1][size_t(ch) + 1].c_str(), nullptr);
        // Spectrum rows derive their frequency from the bin as row·sampleRate/fftSize, e.g. row 10
        // at 48000 Hz with 4096 points is 117.1875 Hz; curve rows store it.
        if (const SpectrumData* s = r.spectrumData()) {
          // Exact equality: the printed text must read back to the same float.
          ASSERT_EQ(v, s->spectra[size_t(ch)][size_t(row)]) << c.file << " row " << row;
          ASSERT_DOUBLE_EQ(f, row * double(s->sampleRate) / s->fftSize);
        } else {
          const FRData& d = *r.curveData();
          ASSERT_EQ(v, d.levels[size_t(ch)][size_t(row)]) << c.file << " row " << row;
          ASSERT_EQ(float(f), d.frequencies[size_t(row)]);
        }
      }
    }
  }
  // A freshly made FR result holds no data and a Calibrat result gets no table.
  EXPECT_FALSE(ResultCsv(*NewTestData(ResultKind::FR)));  // no container, no table
  EXPECT_FALSE(ResultCsv(*NewTestData(ResultKind::Calibrat)));
}

// Numbers use a point and no exponent noise; a point without a measurement is "-", as every such figure
// is shown, and an FRD table leaves it out.
TEST(CurveCsv, CellsAreShortNumbersOrADash) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> frequencies;
    std::vector<std::vector<float>> levels;
    const char* csv;
    const char* frdRight;
  };
  // 1e-7 prints as 1e-07 in CSV but with nine significant digits in FRD text, numbers keep no
  // trailing zeros, and each FRD line ends with phase 0.
  const Case cases[] = {
      {{20.0f, 1000.5f, 20000.0f}, {{-0.1f, 0.0f, -123.25f}, {1e-7f, -400.0f, 3.5f}},
       "frequency_hz,left_db,right_db\n20,-0.1,1e-07\n1000.5,0,-400\n20000,-123.25,3.5\n",
       "20 1.00000001e-07 0\n1000.5 -400 0\n20000 3.5 0\n"},
      {{20.0f, 1000.0f, 20000.0f}, {{none, none, none}, {-1.5f, none, 2.0f}},
       "frequency_hz,left_db,right_db\n20,-,-1.5\n1000,-,-\n20000,-,2\n", "20 -1.5 0\n20000 2 0\n"},
  };
  for (const Case& c : cases) {
    FRData d(2, 3, 48000);
    d.frequencies = c.frequencies;
    d.levels = c.levels;
    EXPECT_EQ(ResultCsv(*fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, d))->text, c.csv);
    // FrdText writes channel 1 and drops each point where it is NaN, so the second case loses its
    // 1000 Hz line while the CSV writes a dash.
    EXPECT_EQ(FrdText(d, 1, "t"), std::string("* t\n* Freq(Hz) Level(dB) Phase(deg)\n") + c.frdRight);
  }
}

TEST(CurveCsv, GraphTableHoldsTheLabelledCurvesAsPlotted) {
  // Both slots carry the same name to test how duplicate columns are named.
  ResultSet a = fixture::FullSlot("Card A"), b = fixture::FullSlot("Card A");
  TestData* both[] = {a.get(ResultKind::THD), b.get(ResultKind::THD)};
  const auto g = MakeComparisonGraph(both, Options());
  ASSERT_TRUE(g);
  const auto t = GraphCsv(*g);
  ASSERT_TRUE(t);
  // Two slots of one name still get two columns.
  EXPECT_EQ(t->columns, (std::vector<std::string>{"frequency_hz", "card_a_db", "card_a_2_db"}));
  // One row per spectrum bin.
  EXPECT_EQ(t->rows, g->spectrum->bins);

  // The swept-sine graph with its THD row hidden has one curve to save.
  GlobalOptions hidden = Options();
  // Hiding the THD row leaves only the response curve in the table.
  hidden.frsPlotThd = false;
  auto frs = a.get(ResultKind::FRS)->Clone();
  const auto single = MakeResultGraph(*frs, hidden);
  ASSERT_TRUE(single);
  const auto one = GraphCsv(*single);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->columns, (std::vector<std::string>{"frequency_hz", "frequency_response_db"}));
  const auto cells = Cells(one->text);
  // cells[10] is data row 9, since row 0 is the header.
  EXPECT_EQ(std::strtof(cells[10][1].c_str(), nullptr), single->response->levels[0][9]);
}

TEST(FigureUnits, EveryFigureOfEveryClassHasItsUnit) {
  const std::set<std::string> known{"dB", "dB(A)", "dBFS", "%"};
  // Every kind from 0 to kResultSetSize − 1 must give a summary unit and a unit for each figure
  // from the known set.
  for (int k = 0; k < kResultSetSize; ++k) {
    const auto kind = ResultKind(k);
    EXPECT_TRUE(known.count(std::string(SummaryUnit(kind)))) << k;
    for (const Figure& f : NewTestData(kind)->Figures())
      EXPECT_TRUE(known.count(std::string(FigureUnit(kind, f.name)))) << k << " " << f.name;
  }
  // One kind can give different units per figure, as noise shows with dB(A), dB and dBFS.
  EXPECT_EQ(FigureUnit(ResultKind::Noise, "rmsA"), "dB(A)");
  EXPECT_EQ(FigureUnit(ResultKind::Noise, "rms"), "dB");
  EXPECT_EQ(FigureUnit(ResultKind::Noise, "peak"), "dBFS");
  EXPECT_EQ(FigureUnit(ResultKind::DR, "dcOffset"), "%");
  EXPECT_EQ(FigureUnit(ResultKind::THD, "thdNA"), "%");
  EXPECT_EQ(FigureUnit(ResultKind::CT, "crosstalk1k"), "dB");
  EXPECT_EQ(FigureUnit(ResultKind::THD, "rmsA"), "");  // not a THD figure
}

}  // namespace
}  // namespace tsaa
