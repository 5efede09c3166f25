// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `analyze` can do with its results besides printing them: save them as
// a result file (--save), write the single-slot HTML report (--report) and
// check them against pass/fail limits (--limits).

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli_command.h"
#include "app/cli/cli_limits.h"
#include "app/cli/cli_slot_files.h"

namespace tsaa {
class TestData;
}

namespace tsaa::cli {

struct AnalysisOutputs {
  std::string savePath;
  std::string reportPath;
  std::string name;  // slot name; empty: the recording's file name without extension
  bool checkLimits = false;
  std::vector<FigureLimit> limits;  // read when the flag is taken, so a bad file fails first
  ReportFlags report;
};

// Consumes --save, --report, --limits, --name or a report flag at args[i].
bool TakeAnalysisOutputFlag(const Args& args, size_t& i, AnalysisOutputs& outputs);

// Saves, reports and checks as asked. Returns kExitOk, or kExitLimits after
// printing every failed limit to stderr.
// `problems` (what the check of the recording found, a heading first) go
// under the report's summary.
int FinishAnalysis(const AnalysisOutputs& outputs, const std::string& recording,
                   const std::vector<std::pair<int32_t, const TestData*>>& results,
                   const std::array<uint8_t, 2>& polarity, const std::vector<std::string>& problems = {});

}  // namespace tsaa::cli
