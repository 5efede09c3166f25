#include "app/cli/cli_results.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/cli/cli_command.h"
#include "app/results/test_data.h"
#include "app/run/test_catalogue.h"

namespace tsaa::cli {

namespace {

// Seven significant digits: what a float holds, without binary noise.
QJsonValue Number(float v) {
  if (!std::isfinite(v)) return QJsonValue();
  return QString::number(double(v), 'g', 7).toDouble();
}

}  // namespace

const char* TestCaption(int32_t index) {
  static const char* const kCaptions[9] = {"Frequency response (multitone)",
                                           "Noise level",
                                           "Dynamic range",
                                           "Total harmonic distortion (THD)",
                                           "Intermod distortion (IMD) + Noise",
                                           "Stereo crosstalk",
                                           "IMD + NOISE (Swept frequency)",
                                           "Frequency response (swept sine)",
                                           "Total harmonic distortion (set of tones)"};
  return index >= 1 && index <= 9 ? kCaptions[index - 1] : "";
}

void AddRecordingCheck(AnalysisReport& report, const IntegrityReport& recording, const std::vector<int32_t>& missing) {
  report.recording = recording;
  report.missing = missing;
  const std::string header = OneLine(kUntrustedText);
  std::erase_if(report.warnings, [&](const std::string& w) { return w.rfind(header, 0) == 0; });
  for (const std::string& line : ProblemTexts(recording, missing)) report.warnings.push_back(line);
}

std::vector<std::string> ProblemLines(const AnalysisReport& report) {
  std::vector<std::string> lines = ProblemTexts(report.recording, report.missing);
  if (!lines.empty()) lines.insert(lines.begin(), kUntrustedText);
  return lines;
}

int DamagedStatus(const AnalysisReport& report, int status) {
  return report.recording.dropouts.empty() && report.missing.empty() ? status : kExitDamaged;
}

std::string ReportText(const AnalysisReport& r) {
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "Recording: %d Hz, %s\n", r.format.sampleRate, FormatLabel(r.format.bits).c_str());
  out += line;
  std::snprintf(line, sizeof line, "Polarity: left %s, right %s\n", r.polarityInverted[0] ? "inverted" : "normal",
                r.polarityInverted[1] ? "inverted" : "normal");
  out += line;
  for (const std::string& w : r.warnings) out += "Warning: " + w + "\n";
  for (const auto& [index, data] : r.results) {
    const char* key = kEnabledTestKeys[index - 1];
    if (data)
      std::snprintf(line, sizeof line, "%-6s %-41s %-18s %s\n", key, TestCaption(index), data->Summary().c_str(),
                    data->RatingLabel().c_str());
    else
      std::snprintf(line, sizeof line, "%-6s %-41s %s\n", key, TestCaption(index), "(no result)");
    out += line;
  }
  return out;
}

std::string ReportJson(const AnalysisReport& r) {
  QJsonObject root;
  root["sampleRate"] = r.format.sampleRate;
  root["bits"] = r.format.bits;
  QJsonObject polarity;
  polarity["left"] = r.polarityInverted[0] != 0;
  polarity["right"] = r.polarityInverted[1] != 0;
  root["polarity"] = polarity;
  QJsonArray warnings;
  for (const std::string& w : r.warnings) warnings.append(QString::fromStdString(w));
  root["warnings"] = warnings;
  QJsonObject recording;
  recording["clockOffsetPpm"] = std::round(r.recording.clockOffsetPpm * 10.0) / 10.0;
  QJsonArray dropouts;
  for (const Dropout& d : r.recording.dropouts) {
    QJsonObject o;
    o["test"] = kEnabledTestKeys[std::clamp(d.test, 1, 9) - 1];
    o["time"] = std::round(d.time * 1000.0) / 1000.0;
    o["samples"] = d.samples;
    dropouts.append(o);
  }
  recording["dropouts"] = dropouts;
  QJsonArray clipped;
  for (int32_t k : r.recording.clipped) clipped.append(kEnabledTestKeys[std::clamp(k, 1, 9) - 1]);
  recording["clipped"] = clipped;
  recording["matchesSelection"] = r.recording.matchesSelection;
  root["recording"] = recording;
  QJsonObject results;
  for (const auto& [index, data] : r.results) {
    if (!data) continue;
    QJsonObject entry;
    entry["summary"] = QString::fromStdString(data->Summary());
    entry["rating"] = data->rating;
    entry["ratingText"] = QString::fromStdString(data->RatingLabel());
    QJsonObject figures;
    for (const Figure& f : data->Figures()) {
      const QString name = QString::fromStdString(f.name);
      if (f.count == 2)
        figures[name] = QJsonArray{Number(f.values[0]), Number(f.values[1])};
      else
        figures[name] = Number(f.values[0]);
    }
    entry["figures"] = figures;
    results[kEnabledTestKeys[index - 1]] = entry;
  }
  root["results"] = results;
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace tsaa::cli
