// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/live_texts.h"

#include <cstdio>

namespace tsaa {
namespace {

// Rounds to whole hertz with no decimals, e.g. 23999.6 gives "24000".
std::string WholeHz(double f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", f);
  return text;
}

}  // namespace

// Each problem kind maps to its text slot, with the marks filled in whole hertz.
SaidLine GeneratorProblemLine(const GeneratorProblem& p) {
  using Kind = GeneratorProblem::Kind;
  switch (p.kind) {
    case Kind::UnusableRate: return {said::kGeneratorRate, {}};
    case Kind::LevelOutOfRange: return {said::kGeneratorLevel, {}};
    case Kind::FrequencyOutOfRange: return {said::kGeneratorFrequency, {WholeHz(p.highestHz)}};
    case Kind::RateTooLowForPair: return {said::kGeneratorPairRate, {WholeHz(p.toneHz), WholeHz(p.lowestRate)}};
    case Kind::UnknownDither: return {said::kGeneratorDither, {}};
  }
  // Reached only for a kind outside the listed enumerators; the rate text stands in for it.
  return {said::kGeneratorRate, {}};
}

}  // namespace tsaa
