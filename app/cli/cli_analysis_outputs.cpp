// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_analysis_outputs.h"

#include <cstdio>

#include "app/results/result_set.h"

namespace tsaa::cli {

// Each flag is tried in turn; true means args[i] was one of them and has been consumed, false
// means none matched.
bool TakeAnalysisOutputFlag(const Args& args, size_t& i, AnalysisOutputs& outputs) {
  std::string limitsPath;
  if (TakeValue(args, i, "--save", outputs.savePath)) return true;
  if (TakeValue(args, i, "--report", outputs.reportPath)) {
    RefuseStandardOutput("--report", outputs.reportPath);
    return true;
  }
  if (TakeValue(args, i, "--name", outputs.name)) return true;
  if (TakeValue(args, i, "--limits", limitsPath)) {
    outputs.limits = LoadLimits(limitsPath);
    outputs.checkLimits = true;
    return true;
  }
  return TakeReportFlag(args, i, outputs.report);
}

namespace {

// "/rec/take1.wav" gives "take1" and "a.b.wav" gives "a.b"; a leading dot, as in ".hidden", is
// kept.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

int FinishAnalysis(const AnalysisOutputs& outputs, const std::string& recording,
                   const std::vector<std::pair<int32_t, const TestData*>>& results,
                   const std::array<uint8_t, 2>& polarity, const std::vector<std::string>& problems) {
  // Saving and reporting share one result set built here.
  if (!outputs.savePath.empty() || !outputs.reportPath.empty()) {
    const std::string name = outputs.name.empty() ? BaseName(recording) : outputs.name;
    ResultSet slot;
    for (const auto& [index, data] : results) {
      // Null results and indices outside 1..kResultSetSize are skipped.
      if (!data || index < 1 || index > kResultSetSize) continue;
      // Copies are renamed and summarized, so the caller's results stay untouched.
      auto copy = data->Clone();
      copy->SetName(name);
      copy->Summarize();
      slot.put(std::move(copy));
    }
    const PolarityFlags flags{polarity[0], polarity[1]};
    if (!outputs.savePath.empty()) SaveSlotFile(outputs.savePath, DefaultHeader(name, slot), slot, flags);
    if (!outputs.reportPath.empty()) WriteSlotReportFile(outputs.reportPath, {&slot, flags, name, problems}, outputs.report);
  }
  // Limits are checked against the original results, not the renamed copies.
  if (!outputs.checkLimits) return kExitOk;
  const std::vector<std::string> failures = CheckLimits(outputs.limits, results);
  for (const std::string& f : failures) std::fprintf(stderr, "tsaa-cli analyze: limit failed: %s\n", f.c_str());
  // Any failed limit makes the exit code kExitLimits, even when saving and reporting went ahead.
  return failures.empty() ? kExitOk : kExitLimits;
}

}  // namespace tsaa::cli
