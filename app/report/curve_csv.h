// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Curves as text for other programs: one CSV table per result (frequency,
// then one column per curve of its container) or per plotted graph. The first
// line names every column with its unit; numbers use '.' whatever the locale
// and the shortest form that reads back to the same float.

#include <optional>
#include <string>
#include <vector>

#include "app/results/test_data.h"

namespace tsaa {

struct GraphSetup;

struct CsvTable {
  std::string fileName;  // for a result: "FR.csv", "NL_spectrum.csv", ...
  std::vector<std::string> columns;  // "frequency_hz", "left_db", ...
  int rows = 0;
  std::string text;  // header line, then one line per row
};

// The file name a result's table is written under ("FR.csv", "NL_spectrum.csv",
// "CT.csv", ...); empty for the calibration result.
std::string CurveCsvName(ResultKind kind);

// The result's container as a table: a spectrum gives one row per bin from
// 0 Hz, a curve one row per point. Empty when the result holds no data.
std::optional<CsvTable> ResultCsv(const TestData& result);

// A spectrum alone (a WAV file's): "left_db,right_db", or "level_db" for one channel.
std::optional<CsvTable> SpectrumCsv(const SpectrumData& spectrum);

// A graph as plotted: frequency, then one column per curve with a label (the
// plot's legend, lower-cased, "_db" added); curves without a label are hidden
// and left out, and so is every curve past the eighth, as the plot draws none.
std::optional<CsvTable> GraphCsv(const GraphSetup& graph);

}  // namespace tsaa
