#pragma once
// Printing the results of an analysis: one line per result, or one JSON object.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/run/recording_integrity.h"
#include "signal/stream_format.h"

namespace tsaa {
class TestData;
}

namespace tsaa::cli {

struct AnalysisReport {
  StreamFormat format;
  std::array<uint8_t, 2> polarityInverted{0, 0};
  std::vector<std::string> warnings;
  // Catalogue index and result, in run order; results may be null.
  std::vector<std::pair<int32_t, const TestData*>> results;
  // What the check of the recording against the stimulus found.
  IntegrityReport recording;
  std::vector<int32_t> missing;  // selected tests without result
};

// Takes the check's findings into the report: the one message that listed
// them becomes one warning per problem.
void AddRecordingCheck(AnalysisReport& report, const IntegrityReport& recording, const std::vector<int32_t>& missing);
// The report's lines for the problems found: a heading, then one per problem;
// empty without problems.
std::vector<std::string> ProblemLines(const AnalysisReport& report);
// kExitDamaged when a dropout was found or a selected test has no result,
// otherwise `status`.
int DamagedStatus(const AnalysisReport& report, int status);

// The English caption of catalogue entry 1..9 ("Frequency response (multitone)" ...).
const char* TestCaption(int32_t index);

std::string ReportText(const AnalysisReport& report);
// {"sampleRate", "bits", "polarity": {"left", "right"}, "warnings": [...],
//  "recording": {"clockOffsetPpm", "dropouts": [{"test", "time", "samples"}], "clipped": [...], "matchesSelection"},
//  "results": {"FR": {"summary", "rating", "ratingText", "figures": {...}}, ...}}
// Figures are named as the result classes name them; pairs are [left, right]
// ([L->R, R->L] for crosstalk).
std::string ReportJson(const AnalysisReport& report);

}  // namespace tsaa::cli
