// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_limits.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/cli/cli_command.h"
#include "app/results/test_data.h"
#include "app/run/test_catalogue.h"

namespace tsaa::cli {

namespace {

const char* ChannelName(int32_t test, int channel) {
  if (test == int32_t(ResultKind::CT) + 1) return channel == 0 ? "L->R" : "R->L";
  return channel == 0 ? "left" : "right";
}

void AddBounds(std::vector<FigureLimit>& out, int32_t test, const std::string& figure, int count, bool isMax,
               const QJsonValue& v, const std::string& where) {
  auto add = [&](int channel, const QJsonValue& b) {
    if (b.isNull()) return;
    if (!b.isDouble()) throw UsageError(where + ": a bound must be a number");
    out.push_back({test, figure, channel, isMax, b.toDouble()});
  };
  if (v.isArray()) {
    const QJsonArray a = v.toArray();
    if (a.size() != count) throw UsageError(where + ": expected " + std::to_string(count) + " values");
    for (int c = 0; c < count; ++c) add(c, a[c]);
  } else {
    for (int c = 0; c < count; ++c) add(c, v);
  }
}

}  // namespace

std::vector<FigureLimit> LoadLimits(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw Failure("Cannot read the limits file. (" + path + ")");
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (!doc.isObject()) throw UsageError("limits file " + path + ": " + parseError.errorString().toStdString());
  std::vector<FigureLimit> out;
  const QJsonObject root = doc.object();
  for (auto t = root.begin(); t != root.end(); ++t) {
    const std::string key = t.key().toStdString();
    const int index = TestIndexFromKey(key);
    if (index < 1 || index > 9) throw UsageError("limits file: unknown test '" + key + "'");
    if (!t.value().isObject()) throw UsageError("limits file: '" + key + "' must hold figures");
    const auto fresh = NewTestData(ResultKind(index - 1));
    const std::vector<Figure> figures = fresh->Figures();
    const QJsonObject figs = t.value().toObject();
    for (auto f = figs.begin(); f != figs.end(); ++f) {
      const std::string name = f.key().toStdString();
      const auto it = std::find_if(figures.begin(), figures.end(), [&](const Figure& g) { return g.name == name; });
      if (it == figures.end()) throw UsageError("limits file: test " + key + " has no figure '" + name + "'");
      if (!f.value().isObject()) throw UsageError("limits file: " + key + "." + name + " must hold min/max");
      const QJsonObject bounds = f.value().toObject();
      for (auto b = bounds.begin(); b != bounds.end(); ++b) {
        const std::string which = b.key().toStdString();
        if (which != "min" && which != "max")
          throw UsageError("limits file: " + key + "." + name + " takes min and max, not '" + which + "'");
        AddBounds(out, index, name, it->count, which == "max", b.value(), key + "." + name + "." + which);
      }
    }
  }
  return out;
}

std::vector<std::string> CheckLimits(const std::vector<FigureLimit>& limits,
                                     const std::vector<std::pair<int32_t, const TestData*>>& results) {
  std::vector<std::string> failures;
  std::set<int32_t> missing;
  for (const FigureLimit& l : limits) {
    const char* key = kEnabledTestKeys[l.test - 1];
    const TestData* r = nullptr;
    for (const auto& [index, data] : results)
      if (index == l.test) r = data;
    if (!r) {
      if (missing.insert(l.test).second) failures.push_back(std::string(key) + ": no result");
      continue;
    }
    for (const Figure& f : r->Figures()) {
      if (f.name != l.figure || l.channel >= f.count) continue;
      const double v = f.values[size_t(l.channel)];
      const bool ok = l.isMax ? v <= l.bound : v >= l.bound;  // NaN fails both
      if (ok) continue;
      char line[256];
      if (!std::isfinite(v)) {
        // Not measured (no tone, an empty band): never within a limit.
        std::snprintf(line, sizeof line, "%s %s%s%s: no measurement", key, f.name.c_str(), f.count == 2 ? " " : "",
                      f.count == 2 ? ChannelName(l.test, l.channel) : "");
        failures.push_back(line);
        continue;
      }
      std::snprintf(line, sizeof line, "%s %s%s%s = %.6g %s %s %.6g", key, f.name.c_str(), f.count == 2 ? " " : "",
                    f.count == 2 ? ChannelName(l.test, l.channel) : "", v, l.isMax ? ">" : "<",
                    l.isMax ? "max" : "min", l.bound);
      failures.push_back(line);
    }
  }
  return failures;
}

}  // namespace tsaa::cli
