// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Printing the results of an analysis: one line per result, or one JSON object.

#include <QJsonObject>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run/recording_integrity.h"
#include "signal/stream_format.h"

namespace tsaa {
class TestData;
}

namespace tsaa::cli {

inline constexpr int kJsonSchemaVersion = 1;

// One side of a device run: the device by name and its stream format.
struct DeviceSide {
  std::string device;
  int sampleRate = 0;
  int bits = 0;
};

// Where the results came from: a WAV recording ("wav"), the sound devices
// ("devices", with the run mode) or a result file ("results").
struct ReportInput {
  std::string type;
  std::string path;
  std::string mode;
  std::optional<DeviceSide> playback, recording;
};

struct AnalysisReport {
  std::string command;  // "analyze", "run", "show"
  ReportInput input;
  StreamFormat format;
  std::array<uint8_t, 2> polarityInverted{0, 0};
  std::vector<std::string> warnings;
  // Catalogue index and result, in run order; results may be null.
  std::vector<std::pair<int32_t, const TestData*>> results;
  // What the check of the recording against the stimulus found (analyze and run).
  std::optional<IntegrityReport> recording;
  std::vector<int32_t> missing;  // selected tests without result
};

// Takes the check's findings into the report: the one message that listed
// them becomes one warning per problem.
void AddRecordingCheck(AnalysisReport& report, const IntegrityReport& recording, const std::vector<int32_t>& missing);
// The report's lines for the problems found: a heading, then one per problem;
// empty without problems.
std::vector<std::string> ProblemLines(const AnalysisReport& report);
// `status` when it is a failure; otherwise kExitDamaged when a dropout or an
// empty channel was found or a selected test has no result.
int DamagedStatus(const AnalysisReport& report, int status);

// The English caption of catalogue entry 1..9 ("Frequency response (multitone)" ...).
const char* TestCaption(int32_t index);

// One line per result: key, caption, summary with its unit, rating; after THD
// the derived THD + noise line of the HTML report.
std::string ReportText(const AnalysisReport& report);
// The document described in docs/json.md, with "recording": {"clockOffsetPpm",
// "dropouts": [{"test", "time", "samples"}], "clipped": [...], "matchesSelection",
// "emptyChannels": ["left", "right"]}.
QJsonObject ReportJsonObject(const AnalysisReport& report);
std::string ReportJson(const AnalysisReport& report);
std::string JsonText(const QJsonObject& root);

}  // namespace tsaa::cli
