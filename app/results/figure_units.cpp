// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/figure_units.h"


namespace tsaa {

namespace {

// An empty figure name matches any figure of the kind, so it serves as that kind's default.
struct UnitRow {
  ResultKind kind;
  std::string_view figure;  // empty: every other figure of the class
  std::string_view unit;
};

// First matching row wins, so a class's exceptions come before its default.
constexpr UnitRow kUnits[] = {
    {ResultKind::FR, "", "dB"},
    {ResultKind::FRS, "", "dB"},
    {ResultKind::ThdAc, "", "dB"},
    {ResultKind::Noise, "rmsA", "dB(A)"},
    {ResultKind::Noise, "peak", "dBFS"},
    {ResultKind::Noise, "dcOffset", "%"},
    {ResultKind::Noise, "rms", "dB"},
    {ResultKind::DR, "drA", "dB(A)"},
    {ResultKind::DR, "dcOffset", "%"},
    {ResultKind::DR, "dr", "dB"},
    {ResultKind::THD, "", "%"},
    {ResultKind::IMD, "", "%"},
    {ResultKind::ImdSwept, "", "%"},
    {ResultKind::CT, "", "dB"},
};

}  // namespace

// A fresh instance of the class is asked for its figure names first, so a default row cannot give
// a unit to a name the class does not have. For example, THD with an unknown name returns empty
// despite THD's default row, and Noise with "peak" returns "dBFS".
std::string_view FigureUnit(ResultKind kind, std::string_view figure) {
  const std::unique_ptr<TestData> probe = NewTestData(kind);
  // A kind that NewTestData cannot build yields no unit.
  if (!probe) return {};
  bool named = false;
  for (const Figure& f : probe->Figures()) named = named || f.name == figure;
  if (!named) return {};
  for (const UnitRow& row : kUnits)
    if (row.kind == kind && (row.figure.empty() || row.figure == figure)) return row.unit;
  return {};
}

std::string_view SummaryUnit(ResultKind kind) {
  switch (kind) {
    case ResultKind::FR:
    case ResultKind::FRS:
    case ResultKind::ThdAc:
    case ResultKind::CT: return "dB";
    case ResultKind::Noise:
    case ResultKind::DR: return "dB(A)";
    case ResultKind::THD:
    case ResultKind::IMD:
    case ResultKind::ImdSwept: return "%";
    // Calibration has no summary unit and, like any unlisted value, falls through to empty.
    case ResultKind::Calibrat: break;
  }
  return {};
}

}  // namespace tsaa
