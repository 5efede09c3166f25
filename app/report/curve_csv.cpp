// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/curve_csv.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <span>

#include "app/graphs/spectrum_plot.h"
#include "app/report/result_graphs.h"

namespace tsaa {

namespace {

// Shortest text that reads back to the same value; never locale-dependent.
template <typename T>
void Append(std::string& out, T value) {
  char buffer[32];
  // With no precision given, to_chars writes the shortest form that reads back exactly. If it
  // reports an error, nothing is appended and the field stays empty.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error == std::errc()) out.append(buffer, end);
}

// names feed the header and values the rows, so the two must have the same count for the columns
// to line up.
struct Columns {
  std::vector<std::string> names;  // after "frequency_hz"
  std::vector<std::span<const float>> values;
};

// Each span must hold at least `rows` values, which both callers check before building.
// frequencyAt gives the first column of row r.
CsvTable Build(std::string fileName, const Columns& c, int rows, const auto& frequencyAt) {
  CsvTable t;
  t.fileName = std::move(fileName);
  t.columns.push_back("frequency_hz");
  t.columns.insert(t.columns.end(), c.names.begin(), c.names.end());
  t.rows = rows;
  // Names are joined unquoted. Every name comes from RowNames' literals or from ColumnName, which
  // only produces lower-case letters, digits and underscores, so no name contains a comma.
  for (size_t i = 0; i < t.columns.size(); ++i) t.text += (i ? "," : "") + t.columns[i];
  t.text += '\n';
  for (int r = 0; r < rows; ++r) {
    Append(t.text, frequencyAt(r));
    for (const std::span<const float>& v : c.values) {
      t.text += ',';
      // A point without a measurement reads as the program shows every such figure.
      if (std::isnan(v[size_t(r)]))
        t.text += kNoMeasurementText;
      else
        Append(t.text, v[size_t(r)]);
    }
    t.text += '\n';
  }
  return t;
}

// Column names of a result's container rows, in row order.
std::vector<std::string> RowNames(ResultKind kind, int rows) {
  std::vector<std::string> names;
  switch (kind) {
    case ResultKind::CT: names = {"left_to_right_db", "right_to_left_db"}; break;
    case ResultKind::FRS: names = {"response_db", "thd_db"}; break;
    case ResultKind::ThdAc: names = {"thd_threshold1_db", "thd_threshold2_db"}; break;
    default: names = rows == 1 ? std::vector<std::string>{"level_db"} : std::vector<std::string>{"left_db", "right_db"};
  }
  // Rows past the named ones become row3_db, row4_db and so on. resize trims the list when there
  // are fewer rows: a CT result with one row keeps only left_to_right_db, and zero rows keep none.
  for (int i = int(names.size()); i < rows; ++i) names.push_back("row" + std::to_string(i + 1) + "_db");
  names.resize(size_t(rows));
  return names;
}

std::optional<CsvTable> SpectrumTable(std::string fileName, const SpectrumData& s, std::vector<std::string> names) {
  // No bins, no channels, or fewer spectra than channels gives no table.
  if (s.bins <= 0 || s.channels < 1 || s.spectra.size() < size_t(s.channels)) return std::nullopt;
  Columns c;
  c.names = std::move(names);
  // The columns follow the names, which the callers size to the channel count. A spectrum shorter
  // than the bin count rejects the whole table.
  for (int ch = 0; ch < int(c.names.size()); ++ch) {
    if (s.spectra[size_t(ch)].size() < size_t(s.bins)) return std::nullopt;
    c.values.push_back(s.channel(ch).first(size_t(s.bins)));
  }
  const double width = s.binWidth;
  // Bin k lies at k · binWidth from 0 Hz; with a width of 10.77, the rows read 0, 10.77, 21.54,
  // and so on.
  return Build(std::move(fileName), c, s.bins, [&](int k) { return double(k) * width; });
}

std::optional<CsvTable> ResponseTable(std::string fileName, const FRData& f, std::vector<std::string> names) {
  if (f.points <= 0 || f.frequencies.size() < size_t(f.points)) return std::nullopt;
  Columns c;
  c.names = std::move(names);
  for (int row = 0; row < int(c.names.size()); ++row) {
    // A row at or past the declared channels, or shorter than the point count, rejects the table.
    if (row >= f.channels || f.levels[size_t(row)].size() < size_t(f.points)) return std::nullopt;
    c.values.push_back(f.row(row).first(size_t(f.points)));
  }
  return Build(std::move(fileName), c, f.points, [&](int k) { return f.frequencies[size_t(k)]; });
}

// Runs of bytes that are not letters or digits become a single underscore, and leading and
// trailing ones are dropped: "Left channel" gives left_channel_db, and "##" gives curve_db.
std::string ColumnName(const std::string& label) {
  std::string out;
  for (unsigned char ch : label) {
    if (std::isalnum(ch))
      out += char(std::tolower(ch));
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return (out.empty() ? "curve" : out) + "_db";
}

}  // namespace

std::string CurveCsvName(ResultKind kind) {
  // The calibration result, and any kind not listed, gets an empty name, which ResultCsv takes as
  // "no table".
  switch (kind) {
    case ResultKind::FR: return "FR.csv";
    case ResultKind::Noise: return "NL_spectrum.csv";
    case ResultKind::DR: return "DR_spectrum.csv";
    case ResultKind::THD: return "THD_spectrum.csv";
    case ResultKind::IMD: return "IMD_spectrum.csv";
    case ResultKind::CT: return "CT.csv";
    case ResultKind::ImdSwept: return "SIMD.csv";
    case ResultKind::FRS: return "FRS.csv";
    case ResultKind::ThdAc: return "THDAC.csv";
    case ResultKind::Calibrat: break;
  }
  return {};
}

std::optional<CsvTable> SpectrumCsv(const SpectrumData& spectrum) {
  // The Noise kind falls to the default naming: level_db for one channel, left_db and right_db for
  // two.
  return SpectrumTable("spectrum.csv", spectrum, RowNames(ResultKind::Noise, spectrum.channels));
}

std::optional<CsvTable> ResultCsv(const TestData& result) {
  const std::string name = CurveCsvName(result.kind());
  if (name.empty()) return std::nullopt;
  // Spectrum data is preferred when a result holds both.
  if (const SpectrumData* s = result.spectrumData()) return SpectrumTable(name, *s, RowNames(result.kind(), s->channels));
  if (const FRData* f = result.curveData()) return ResponseTable(name, *f, RowNames(result.kind(), f->channels));
  return std::nullopt;
}

std::optional<CsvTable> GraphCsv(const GraphSetup& graph) {
  const int rows = graph.spectrum ? graph.spectrum->channels : graph.response ? graph.response->channels : 0;
  std::vector<std::string> names;
  std::vector<int> kept;
  // Only the first min(rows, labels, 8) slots are looked at. kept remembers each labelled slot's
  // row index so that its data can be picked below.
  for (int i = 0; i < std::min({rows, int(graph.labels.size()), kPlotCurveLabels}); ++i)
    if (!graph.labels[size_t(i)].empty()) {
      names.push_back(ColumnName(graph.labels[size_t(i)]));
      kept.push_back(i);
    }
  // No labelled curve means no table. The loop below renames later duplicates with a counter:
  // three legends "Left" become left_db, left_2_db and left_3_db.
  if (kept.empty()) return std::nullopt;
  // Equal legends (two slots of one name) still get distinct columns.
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1, n = 2; j < names.size(); ++j)
      if (names[j] == names[i]) names[j] = names[j].substr(0, names[j].size() - 3) + "_" + std::to_string(n++) + "_db";
  std::optional<CsvTable> t;
  if (graph.spectrum) {
    // A copy that holds only the kept rows, with channels set to their count so that the table
    // checks pass. The else branch reads graph.response, which is set whenever this point is
    // reached: with neither pointer set, rows is 0 and the function has already returned.
    SpectrumData picked = *graph.spectrum;
    picked.spectra.clear();
    for (int i : kept) picked.spectra.push_back(graph.spectrum->spectra[size_t(i)]);
    picked.channels = int(kept.size());
    t = SpectrumTable("graph.csv", picked, names);
  } else {
    FRData picked = *graph.response;
    picked.levels.clear();
    for (int i : kept) picked.levels.push_back(graph.response->levels[size_t(i)]);
    picked.channels = int(kept.size());
    t = ResponseTable("graph.csv", picked, names);
  }
  return t;
}

}  // namespace tsaa
