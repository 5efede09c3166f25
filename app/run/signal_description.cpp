// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/signal_description.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "app/run/test_catalogue.h"

namespace tsaa {
namespace {

// The first line of every chunk; a body that does not begin with exactly this line is rejected as
// a whole.
constexpr const char* kMagic = "tsaa-signal 1";

using FloatField = float GlobalOptions::*;
using BoolField = bool GlobalOptions::*;
using IntField = int32_t GlobalOptions::*;

// One option carried in the chunk: its key in the text and a pointer to the GlobalOptions member,
// whichever of the three types that member has.
struct Field {
  const char* key;
  std::variant<FloatField, BoolField, IntField> member;
};

// The options that decide lengths, tones and levels of the generated signal.
const Field kFields[] = {
    {"calFreq", &GlobalOptions::calFreq},
    {"frsThorough", &GlobalOptions::frsThorough},
    {"frsSubwoofer", &GlobalOptions::frsSubwoofer},
    {"noiseDither", &GlobalOptions::noiseDither},
    {"drAmplitude", &GlobalOptions::drAmplitude},
    {"drFrequency", &GlobalOptions::drFrequency},
    {"thdFrequency", &GlobalOptions::thdFrequency},
    {"thdAttenuation", &GlobalOptions::thdAttenuation},
    {"imdF1", &GlobalOptions::imdF1},
    {"imdF2", &GlobalOptions::imdF2},
    {"imdAtt1", &GlobalOptions::imdAtt1},
    {"imdAtt2", &GlobalOptions::imdAtt2},
    {"thdF1", &GlobalOptions::thdF1},
    {"thdF2", &GlobalOptions::thdF2},
    {"thdTones", &GlobalOptions::thdTones},
    {"thdLowAmp", &GlobalOptions::thdLowAmp},
};

// A three-element option, written as three keys with suffixes 1 to 3.
struct ArrayField {
  const char* key;
  std::array<float, 3> GlobalOptions::*member;
};
const ArrayField kArrays[] = {{"ctFreq", &GlobalOptions::ctFreq}, {"simdFreq", &GlobalOptions::simdFreq}};

// Nine significant digits let any float read back to the same value, so the text keeps every
// option exact.
std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Rejects empty or over-32-character text, characters left after the number, non-finite values and
// any magnitude of 1e9 or more.
bool ParseNumber(const std::string& text, double& out) {
  if (text.empty() || text.size() > 32) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out) && std::fabs(out) < 1e9;
}

// Only whole numbers within lo..hi inclusive pass, so "48000.5" fails.
bool ParseInteger(const std::string& text, int32_t lo, int32_t hi, int32_t& out) {
  double v = 0;
  if (!ParseNumber(text, v) || v != std::floor(v) || v < lo || v > hi) return false;
  out = int32_t(v);
  return true;
}

}  // namespace

SignalDescription DescribeSignal(const std::vector<int32_t>& tests, int32_t sampleRate, int32_t formatCode,
                                 int32_t adaptToRate, const GlobalOptions& options) {
  SignalDescription d;
  d.tests = tests;
  // Sorted so that equal selections give equal descriptions; duplicates are kept here and dropped
  // only by ParseSignalChunk.
  std::sort(d.tests.begin(), d.tests.end());
  d.sampleRate = sampleRate;
  d.formatCode = formatCode;
  d.adaptToRate = adaptToRate;
  // Only the signal-shaping options are copied; every other member of d.options keeps its default.
  CopySignalOptions(options, d.options);
  return d;
}

void CopySignalOptions(const GlobalOptions& from, GlobalOptions& target) {
  for (const Field& f : kFields) std::visit([&](auto m) { target.*m = from.*m; }, f.member);
  for (const ArrayField& a : kArrays) target.*(a.member) = from.*(a.member);
}

std::string TestKeyList(const std::vector<int32_t>& tests) {
  std::string out;
  for (int32_t k : tests) {
    // Indices outside the catalogue's 1..9 are skipped, not reported.
    if (k < 1 || k > 9) continue;
    if (!out.empty()) out += ", ";
    out += kEnabledTestKeys[k - 1];
  }
  return out;
}

std::string SignalChunkText(const SignalDescription& d) {
  std::string tests;
  for (int32_t k : d.tests)
    if (k >= 1 && k <= 9) tests += std::string(tests.empty() ? "" : ",") + kEnabledTestKeys[k - 1];
  std::string text = std::string(kMagic) + "\n";
  text += "tests=" + tests + "\n";
  text += "rate=" + std::to_string(d.sampleRate) + "\n";
  text += "format=" + std::to_string(d.formatCode) + "\n";
  text += "adaptToRate=" + std::to_string(d.adaptToRate) + "\n";
  for (const Field& f : kFields)
    std::visit([&](auto m) { text += std::string(f.key) + "=" + Number(double(d.options.*m)) + "\n"; }, f.member);
  for (const ArrayField& a : kArrays)
    for (size_t i = 0; i < 3; ++i)
      text += std::string(a.key) + std::to_string(i + 1) + "=" + Number((d.options.*(a.member))[i]) + "\n";
  return text;
}

RiffChunk SignalChunk(const SignalDescription& d) {
  const std::string text = SignalChunkText(d);
  RiffChunk chunk;
  chunk.id = kSignalChunkId;
  chunk.body.assign(text.begin(), text.end());
  return chunk;
}

std::optional<SignalDescription> ParseSignalChunk(const std::string& text, const GlobalOptions& base) {
  SignalDescription d;
  // Starting from base means any option the text leaves out keeps the caller's value.
  d.options = base;
  size_t start = 0;
  bool first = true, haveTests = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // After the last line, start passes text.size() and the loop ends, also when the body ends in
    // a newline.
    start = end + 1;
    if (first) {
      if (line != kMagic) return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty()) continue;  // the pad byte of an odd-sized body
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "tests") {
      size_t at = 0;
      // The <= lets the loop take the item after the last comma; an empty item, as from "tests="
      // or a trailing comma, goes to TestIndexFromKey like any other.
      while (at <= value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        const int index = TestIndexFromKey(value.substr(at, comma - at));
        if (index < 1 || index > 9) return std::nullopt;
        d.tests.push_back(index);
        at = comma + 1;
      }
      haveTests = true;
    } else if (key == "rate") {
      if (!ParseInteger(value, 1, 10000000, d.sampleRate)) return std::nullopt;
    } else if (key == "format") {
      if (!ParseInteger(value, 0, 64, d.formatCode)) return std::nullopt;
    } else if (key == "adaptToRate") {
      if (!ParseInteger(value, 0, 1, d.adaptToRate)) return std::nullopt;
    } else {
      double v = 0;
      bool known = false;
      for (const Field& f : kFields) {
        if (key != f.key) continue;
        known = true;
        if (!ParseNumber(value, v)) return std::nullopt;
        std::visit(
            [&](auto m) {
              using T = std::remove_reference_t<decltype(d.options.*m)>;
              // A flag becomes true for any nonzero value; every other member takes the value
              // converted to its own type.
              d.options.*m = std::is_same_v<T, bool> ? v != 0.0 : T(v);
            },
            f.member);
      }
      for (const ArrayField& a : kArrays) {
        const std::string prefix = a.key;
        if (key.size() != prefix.size() + 1 || key.compare(0, prefix.size(), prefix) != 0) continue;
        // The last character must be 1, 2 or 3; any other suffix falls through to the skip of
        // unknown keys.
        const int i = key.back() - '1';
        if (i < 0 || i > 2) continue;
        known = true;
        if (!ParseNumber(value, v)) return std::nullopt;
        (d.options.*(a.member))[size_t(i)] = float(v);
      }
      (void)known;  // keys of a later version are skipped
    }
  }
  // An empty text, or a missing or empty tests line, makes the chunk unusable.
  if (first || !haveTests || d.tests.empty()) return std::nullopt;
  std::sort(d.tests.begin(), d.tests.end());
  // Duplicates are dropped after sorting, so "FR,FR" gives one test.
  d.tests.erase(std::unique(d.tests.begin(), d.tests.end()), d.tests.end());
  return d;
}

std::optional<SignalDescription> FindSignalDescription(const std::vector<RiffChunk>& chunks,
                                                       const GlobalOptions& base, bool* damaged) {
  if (damaged) *damaged = false;
  for (const RiffChunk& c : chunks) {
    // Only the first chunk with this id is looked at; if it is damaged the search ends with
    // nullopt and sets `damaged`, even when a later one would parse.
    if (c.id != kSignalChunkId) continue;
    std::optional<SignalDescription> d = ParseSignalChunk(std::string(c.body.begin(), c.body.end()), base);
    if (!d && damaged) *damaged = true;
    return d;
  }
  return std::nullopt;
}

}  // namespace tsaa
