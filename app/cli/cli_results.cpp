// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_results.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/base/version.h"
#include "app/cli/cli_command.h"
#include "app/results/figure_units.h"
#include "app/report/html_report.h"
#include "app/results/test_data.h"
#include "app/run/test_catalogue.h"

namespace tsaa::cli {

namespace {

// Two overloads, so both std::string and std::string_view texts become QString as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Seven significant digits: what a float holds, without binary noise.
QJsonValue Number(float v) {
  // A NaN or infinite figure becomes a JSON null.
  if (!std::isfinite(v)) return QJsonValue();
  // Goes through a 7-digit text so a float's binary tail is dropped: 0.1f, which as a double is
  // 0.100000001490116..., is written as 0.1.
  return QString::number(double(v), 'g', 7).toDouble();
}

// The one place a figure is written: its value (or [left, right]) under
// "figures" and its unit under "units", by the same name.
void PutFigure(QJsonObject& figures, QJsonObject& units, ResultKind kind, const Figure& f) {
  const QString name = Q(f.name);
  // A two-channel figure becomes [left, right]. Any other count writes only values[0].
  if (f.count == 2)
    figures[name] = QJsonArray{Number(f.values[0]), Number(f.values[1])};
  else
    figures[name] = Number(f.values[0]);
  units[name] = Q(FigureUnit(kind, f.name));
}

QJsonObject SideJson(const DeviceSide& side) {
  QJsonObject o;
  o["device"] = Q(side.device);
  o["sampleRate"] = side.sampleRate;
  o["bits"] = side.bits;
  o["format"] = Q(FormatLabel(side.bits));
  return o;
}

// The path and mode are left out when empty, and each device side appears only when it was
// recorded.
QJsonObject InputJson(const ReportInput& in) {
  QJsonObject o;
  o["type"] = Q(in.type);
  if (!in.path.empty()) o["path"] = Q(in.path);
  if (!in.mode.empty()) o["mode"] = Q(in.mode);
  if (in.playback) o["playback"] = SideJson(*in.playback);
  if (in.recording) o["recording"] = SideJson(*in.recording);
  return o;
}

// A summary that was not measured ("-") has no unit either.
std::string WithUnit(const std::string& text, std::string_view unit) {
  // For example, "-85.3" with "dB" gives "-85.3 dB". An empty unit, or the no-measurement text,
  // leaves the text as it is.
  return unit.empty() || text == kNoMeasurementText ? text : text + " " + std::string(unit);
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
  // Captions for test indices 1 to 9. Any other index gets an empty caption.
  return index >= 1 && index <= 9 ? kCaptions[index - 1] : "";
}

void AddRecordingCheck(AnalysisReport& report, const IntegrityReport& recording, const std::vector<int32_t>& missing) {
  report.recording = recording;
  report.missing = missing;
  const std::string header = OneLine(kUntrustedText);
  // The prefix test (rfind at 0) drops the warnings a previous check added, so calling this again
  // replaces them rather than duplicating them.
  std::erase_if(report.warnings, [&](const std::string& w) { return w.rfind(header, 0) == 0; });
  for (const std::string& line : ProblemTexts(recording, missing)) report.warnings.push_back(line);
}

std::vector<std::string> ProblemLines(const AnalysisReport& report) {
  std::vector<std::string> lines = ProblemTexts(report.recording.value_or(IntegrityReport{}), report.missing);
  // The header line is added only when there is at least one problem, so a sound recording gives
  // no lines at all.
  if (!lines.empty()) lines.insert(lines.begin(), kUntrustedText);
  return lines;
}

int DamagedStatus(const AnalysisReport& report, int status) {
  // A failed write or a failed limit is the stronger verdict; the problems are printed either way.
  if (status != kExitOk) return status;
  // Dropouts, empty channels or missing results count as damage. Clipping alone does not change
  // the status.
  const bool damaged =
      report.recording && (!report.recording->dropouts.empty() || !report.recording->emptyChannels.empty());
  return !damaged && report.missing.empty() ? status : kExitDamaged;
}

namespace {

// A channel that held no test signal has no polarity to tell: the check of the
// recording names it, or (a saved slot) the results hold no measurement of it.
bool HeldNoSignal(const AnalysisReport& r, int32_t channel) {
  if (r.recording && std::ranges::find(r.recording->emptyChannels, channel) != r.recording->emptyChannels.end())
    return true;
  std::vector<const TestData*> results;
  for (const auto& [index, data] : r.results) results.push_back(data);
  return ChannelUnmeasured(results, channel);
}

}  // namespace

std::string ReportText(const AnalysisReport& r) {
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "Recording: %d Hz, %s\n", r.format.sampleRate, FormatLabel(r.format.bits).c_str());
  out += line;
  const auto polarity = [&r](int32_t c) {
    // A channel that held no signal shows "-" instead of a polarity.
    return HeldNoSignal(r, c) ? "-" : r.polarityInverted[size_t(c)] ? "inverted" : "normal";
  };
  std::snprintf(line, sizeof line, "Polarity: left %s, right %s\n", polarity(0), polarity(1));
  out += line;
  for (const std::string& w : r.warnings) out += "Warning: " + w + "\n";
  for (const auto& [index, data] : r.results) {
    // The key is looked up by index - 1, the same key used for the JSON entry.
    const char* key = kEnabledTestKeys[index - 1];
    if (!data) {
      std::snprintf(line, sizeof line, "%-6s %-41s %s\n", key, TestCaption(index), "(no result)");
      out += line;
      continue;
    }
    const std::string summary = WithUnit(data->Summary(), SummaryUnit(data->kind()));
    std::snprintf(line, sizeof line, "%-6s %-41s %-20s %s\n", key, TestCaption(index), summary.c_str(),
                  data->RatingLabel().c_str());
    out += line;
    // A THD result also gets a THD+N row in dB(A), derived from the same data. A non-finite value
    // prints the no-measurement text instead.
    if (data->kind() == ResultKind::THD) {
      const ThdNoiseRow row = DeriveThdNoiseRow(static_cast<const TestDataTHD&>(*data));
      char db[32];
      if (std::isfinite(row.db))
        std::snprintf(db, sizeof db, "%+1.1f dB(A)", double(row.db));
      else
        std::snprintf(db, sizeof db, "%s", kNoMeasurementText);
      std::snprintf(line, sizeof line, "%-6s %-41s %-20s %s\n", "THD+N", "THD + Noise", db,
                    RatingText(row.rating).c_str());
      out += line;
    }
  }
  return out;
}

QJsonObject ReportJsonObject(const AnalysisReport& r) {
  QJsonObject root;
  root["schemaVersion"] = kJsonSchemaVersion;
  root["program"] = "tsaa-cli";
  root["version"] = kProgramVersion;
  root["command"] = Q(r.command);
  // The current time, so two reports of the same data differ in this field.
  root["createdUtc"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  root["input"] = InputJson(r.input);
  root["sampleRate"] = r.format.sampleRate;
  root["bits"] = r.format.bits;
  QJsonObject polarity;
  const char* const names[2] = {"left", "right"};
  for (int32_t c = 0; c < 2; ++c) {
    // Null for a channel that held no signal; otherwise true when inverted.
    polarity[names[c]] = HeldNoSignal(r, c) ? QJsonValue(QJsonValue::Null) : QJsonValue(r.polarityInverted[size_t(c)] != 0);
  }
  root["polarity"] = polarity;
  QJsonArray warnings;
  for (const std::string& w : r.warnings) warnings.append(Q(w));
  root["warnings"] = warnings;
  if (r.recording) {
    QJsonObject recording;
    // Rounded to 0.1 ppm: 12.345 becomes round(123.45) / 10 = 12.3.
    recording["clockOffsetPpm"] = std::round(r.recording->clockOffsetPpm * 10.0) / 10.0;
    QJsonArray dropouts;
    for (const Dropout& d : r.recording->dropouts) {
      QJsonObject o;
      // The test number is clamped to 1 to 9 before the key is looked up. The time is rounded to
      // milliseconds, so 1.23456 becomes 1.235.
      o["test"] = kEnabledTestKeys[std::clamp(d.test, 1, 9) - 1];
      o["time"] = std::round(d.time * 1000.0) / 1000.0;
      o["samples"] = d.samples;
      dropouts.append(o);
    }
    recording["dropouts"] = dropouts;
    QJsonArray clipped;
    for (int32_t k : r.recording->clipped) clipped.append(kEnabledTestKeys[std::clamp(k, 1, 9) - 1]);
    recording["clipped"] = clipped;
    recording["matchesSelection"] = r.recording->matchesSelection;
    QJsonArray empty;
    // Channel 0 is "left" and any other channel is "right".
    for (int32_t k : r.recording->emptyChannels) empty.append(k == 0 ? "left" : "right");
    recording["emptyChannels"] = empty;
    root["recording"] = recording;
  }
  QJsonObject results;
  for (const auto& [index, data] : r.results) {
    // A missing result is left out of the JSON, while the text report shows it as "(no result)".
    if (!data) continue;
    QJsonObject entry;
    entry["title"] = TestCaption(index);
    entry["summary"] = Q(data->Summary());
    entry["summaryUnit"] = Q(SummaryUnit(data->kind()));
    // A result without a measurement has no rating: null, not a number.
    const bool rated = data->rating != kNoRating;
    // The rating and its text are both null when the result carries kNoRating.
    entry["rating"] = rated ? QJsonValue(data->rating) : QJsonValue();
    entry["ratingText"] = rated ? QJsonValue(Q(data->RatingLabel())) : QJsonValue();
    QJsonObject figures, units;
    for (const Figure& f : data->Figures()) PutFigure(figures, units, data->kind(), f);
    entry["figures"] = figures;
    entry["units"] = units;
    results[kEnabledTestKeys[index - 1]] = entry;
  }
  root["results"] = results;
  return root;
}

std::string JsonText(const QJsonObject& root) {
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::string ReportJson(const AnalysisReport& r) { return JsonText(ReportJsonObject(r)); }

}  // namespace tsaa::cli
