// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_limits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/base/regular_file.h"
#include "app/cli/cli_command.h"
#include "app/results/test_data.h"
#include "app/run/test_catalogue.h"

namespace tsaa::cli {

namespace {

// Test indices are 1-based, so the crosstalk test is ResultKind::CT + 1. Its two figures are
// directions, not channels.
const char* ChannelName(int32_t test, int channel) {
  if (test == int32_t(ResultKind::CT) + 1) return channel == 0 ? "L->R" : "R->L";
  return channel == 0 ? "left" : "right";
}

// An array must hold exactly count entries, and a null entry adds no limit for that channel. A
// single value applies to every channel: with count 2, "max": -85 adds two limits, one for channel
// 0 and one for channel 1. Anything that is not a finite number, including a string, is a usage
// error.
void AddBounds(std::vector<FigureLimit>& out, int32_t test, const std::string& figure, int count, bool isMax,
               const QJsonValue& v, const std::string& where) {
  auto add = [&](int channel, const QJsonValue& b) {
    if (!b.isDouble() || !std::isfinite(b.toDouble())) throw UsageError(where + ": a bound must be a number");
    out.push_back({test, figure, channel, isMax, b.toDouble()});
  };
  if (v.isArray()) {
    const QJsonArray a = v.toArray();
    if (a.size() != count) throw UsageError(where + ": expected " + std::to_string(count) + " values");
    for (int c = 0; c < count; ++c)
      if (!a[c].isNull()) add(c, a[c]);  // null skips that channel
  } else {
    for (int c = 0; c < count; ++c) add(c, v);
  }
}

// The key is searched for among the nine enabled-test keys. The result is 1-based, and -1 means
// unknown.
int TestIndex(const std::string& key) {
  for (int i = 0; i < 9; ++i)
    if (key == kEnabledTestKeys[i]) return i + 1;
  return -1;
}

// The parsed document keeps only the last of two equal keys: the text is
// scanned for them, so a limit is never silently replaced by another.
std::string FirstDuplicateKey(std::string_view text) {
  // There is one level per open bracket. keys is filled only when the level is an object.
  struct Level {
    bool object;
    std::set<std::string> keys;
  };
  std::vector<Level> levels;
  bool keyNext = false;
  // The scan does not validate the JSON: ParseLimits runs it only on text that QJsonDocument has
  // already accepted.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= text.size()) return std::string();
      // A string counts as a key only inside an object and only where a key is expected, so string
      // values are never compared.
      if (!levels.empty() && levels.back().object && keyNext) {
        // The raw string is wrapped in an array and decoded by Qt. This makes escaped and plain
        // spellings of the same key compare equal.
        const QByteArray wrapped = "[" + QByteArray(text.data() + i, qsizetype(j - i + 1)) + "]";
        const std::string key = QJsonDocument::fromJson(wrapped).array().at(0).toString().toStdString();
        if (!levels.back().keys.insert(key).second) return key;
        keyNext = false;
      }
      i = j;
    } else if (c == '{' || c == '[') {
      levels.push_back({c == '{', {}});
      // After '{' the next string is a key. After '[' it never is.
      keyNext = c == '{';
    } else if (c == '}' || c == ']') {
      if (!levels.empty()) levels.pop_back();
      keyNext = false;
    } else if (c == ',') {
      // After a comma, a key is expected only when the current level is an object.
      keyNext = !levels.empty() && levels.back().object;
    }
  }
  return std::string();
}

}  // namespace

// The checks run in order: JSON syntax, a top-level object, then duplicate keys. After that each
// test, figure and min/max entry is checked and expanded into one FigureLimit per channel.
std::vector<FigureLimit> ParseLimits(std::span<const uint8_t> bytes, const std::string& name) {
  const std::string where = "limits file " + name + ": ";
  const QByteArray text(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    throw UsageError(where + parseError.errorString().toStdString() + " at byte " + std::to_string(parseError.offset));
  if (!doc.isObject()) throw UsageError(where + "the top level must be an object of tests, as {\"THD\": {...}}");
  if (const std::string dup = FirstDuplicateKey(std::string_view(text.constData(), size_t(text.size())));
      !dup.empty())
    throw UsageError(where + "the key '" + dup + "' appears twice in one object");
  std::vector<FigureLimit> out;
  const QJsonObject root = doc.object();
  for (auto t = root.begin(); t != root.end(); ++t) {
    const std::string key = t.key().toStdString();
    const int index = TestIndex(key);
    if (index < 1) throw UsageError("limits file: unknown test '" + key + "'");
    if (!t.value().isObject()) throw UsageError("limits file: '" + key + "' must hold figures");
    // A fresh TestData of this kind supplies the valid figure names and their channel counts.
    const auto fresh = NewTestData(ResultKind(index - 1));
    const std::vector<Figure> figures = fresh->Figures();
    const QJsonObject figs = t.value().toObject();
    if (figs.isEmpty()) throw UsageError("limits file: '" + key + "' holds no figure");
    for (auto f = figs.begin(); f != figs.end(); ++f) {
      const std::string name = f.key().toStdString();
      const auto it = std::find_if(figures.begin(), figures.end(), [&](const Figure& g) { return g.name == name; });
      if (it == figures.end()) throw UsageError("limits file: test " + key + " has no figure '" + name + "'");
      if (!f.value().isObject()) throw UsageError("limits file: " + key + "." + name + " must hold min/max");
      const QJsonObject bounds = f.value().toObject();
      if (bounds.isEmpty()) throw UsageError("limits file: " + key + "." + name + " holds neither min nor max");
      for (auto b = bounds.begin(); b != bounds.end(); ++b) {
        const std::string which = b.key().toStdString();
        if (which != "min" && which != "max")
          throw UsageError("limits file: " + key + "." + name + " takes min and max, not '" + which + "'");
        // it->count decides how many values an array bound must hold and how many limits a single
        // number expands into.
        AddBounds(out, index, name, it->count, which == "max", b.value(), key + "." + name + "." + which);
      }
    }
  }
  return out;
}

std::vector<FigureLimit> LoadLimits(const std::string& path) {
  // A FIFO, a device or a giant is refused before it is read.
  const FileBytes file = ReadRegularFile(path);
  // A path that is not a regular file, or is too large, is treated as a bad command line. Any
  // other read fault is a failed operation.
  if (file.fault == ReadFault::NotRegular || file.fault == ReadFault::TooLarge)
    throw UsageError("limits file " + path + ": " + ReadFaultText(file.fault));
  if (file.fault != ReadFault::None) throw Failure("Cannot read the limits file. (" + path + ")");
  return ParseLimits(file.bytes, path);
}

std::vector<std::string> CheckLimits(const std::vector<FigureLimit>& limits,
                                     const std::vector<std::pair<int32_t, const TestData*>>& results) {
  std::vector<std::string> failures;
  std::set<int32_t> missing;
  for (const FigureLimit& l : limits) {
    const char* key = kEnabledTestKeys[l.test - 1];
    const TestData* r = nullptr;
    // If a test appears twice in results, its last entry is the one checked.
    for (const auto& [index, data] : results)
      if (index == l.test) r = data;
    if (!r) {
      // A test without a result is reported once, however many limits name it.
      if (missing.insert(l.test).second) failures.push_back(std::string(key) + ": no result");
      continue;
    }
    for (const Figure& f : r->Figures()) {
      // A limit is checked only against the figure it names, and a channel beyond the figure's
      // count is skipped.
      if (f.name != l.figure || l.channel >= f.count) continue;
      const double v = f.values[size_t(l.channel)];
      const bool ok = l.isMax ? v <= l.bound : v >= l.bound;  // NaN fails both
      if (ok) continue;
      char line[256];
      // Only failed limits reach this point. A NaN lands here, and so does an infinity on the
      // wrong side of its bound.
      if (!std::isfinite(v)) {
        // Not measured (no tone, an empty band): never within a limit.
        std::snprintf(line, sizeof line, "%s %s%s%s: no measurement", key, f.name.c_str(), f.count == 2 ? " " : "",
                      f.count == 2 ? ChannelName(l.test, l.channel) : "");
        failures.push_back(line);
        continue;
      }
      // For example, thd on the left at 0.0123 against a max of 0.01 gives "THD thd left = 0.0123
      // > max 0.01". Single-channel figures get no channel name.
      std::snprintf(line, sizeof line, "%s %s%s%s = %.6g %s %s %.6g", key, f.name.c_str(), f.count == 2 ? " " : "",
                    f.count == 2 ? ChannelName(l.test, l.channel) : "", v, l.isMax ? ">" : "<",
                    l.isMax ? "max" : "min", l.bound);
      failures.push_back(line);
    }
  }
  return failures;
}

}  // namespace tsaa::cli
