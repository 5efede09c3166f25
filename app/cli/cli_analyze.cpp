// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli analyze: a WAV recording of the test signal, analysed as the
// desktop program's "Analyze WAV file with test signal" does.

#include <cstdio>
#include <string>

#include "app/cli/cli_analysis_outputs.h"
#include "app/cli/cli_command.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_output.h"
#include "app/cli/cli_results.h"
#include "app/cli/cli_settings.h"
#include "app/results/test_data.h"
#include "app/run/library_binding.h"
#include "app/run/run_tests.h"
#include "app/run/run_words.h"

namespace tsaa::cli {

namespace {

// Each argument is offered to the flag takers in this order, and the first one that consumes it
// wins. Whatever is left is an unknown option if it starts with '-', or else the one recording
// path.
int Analyze(const Args& args) {
  SettingsFlags flags;
  std::string input, value;
  std::optional<ChannelChoice> channels;
  ResultOutputs results;
  AnalysisOutputs outputs;
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakeAnalysisOutputFlag(args, i, outputs)) continue;
    if (TakeResultOutputFlag(args, i, results)) continue;
    if (TakeValue(args, i, "--channels", value)) {
      // The choice is created before parsing so that ParseChannelChoice can fill it in. A parse
      // failure throws, so a half-filled choice never reaches the run.
      channels.emplace();
      if (!ParseChannelChoice(value, *channels)) throw UsageError("--channels takes two channel numbers, e.g. 1,2");
      continue;
    }
    if (TakeSettingsFlag(args, i, flags)) continue;
    // A lone "-" is not treated as an option: it falls through and is taken as the recording path.
    if (!args[i].empty() && args[i][0] == '-' && args[i] != "-") throw UsageError("unknown option '" + args[i] + "'");
    if (!input.empty()) throw UsageError("more than one recording given");
    input = args[i];
  }
  if (input.empty()) throw UsageError("missing RECORDING.wav");

  Settings settings = LoadSettings(flags);
  const std::vector<int32_t> selection = Selection(settings, flags.tests);
  TestLibrary library;
  LoadTestLibrary(library);
  CliInteraction ui;
  RunTests run(library, ui, Options());
  // Notices go to the same ui whose collected lines later become report.warnings.
  run.onNotice = [&ui](const RunNotice& notice) { TellRunNotice(ui, notice); };
  run.adaptToRate = AdaptToRate(settings);
  run.outputFormat = OutputFormat(settings);
  run.inputFormat = InputFormat(settings);

  // The last argument tells the run whether the selection came from --tests rather than from the
  // settings.
  switch (run.AnalyzeWavFileRun(selection, input, channels ? channels : ChannelChoice{}, flags.tests.has_value())) {
    // A read failure, an unrecorded signal and a failed analysis all exit with kExitFailure. In
    // each case failureLine puts the last message first, followed by the messages that led to it.
    case AnalysisOutcome::ReadFailed:
      throw Failure(ui.failureLine());
    case AnalysisOutcome::NotRecorded:
    case AnalysisOutcome::Failed:
      throw Failure(ui.failureLine());
    // Refused options count as a bad command line, so they exit with kExitUsage instead.
    case AnalysisOutcome::OptionsRefused:
      throw UsageError(ui.failureLine());
    case AnalysisOutcome::SelectionDiffers:
      // The file's own tests are named next to the requested ones, so the user sees which --tests
      // value would match.
      throw UsageError(input + " holds the test signal of " + TestKeyList(run.fileSignal->tests) +
                       "; --tests asks for " + TestKeyList(selection) + " (leave --tests out to analyse it)");
    case AnalysisOutcome::Done:
      break;
  }

  AnalysisReport report;
  report.command = "analyze";
  report.input.type = "wav";
  report.input.path = input;
  // The format is read from the first selected test, so a finished run must have at least one
  // selected test.
  report.format = run.test(run.selected.front()).inputFormat;
  report.polarityInverted = run.polarityInverted;
  report.warnings = ui.lines();
  // Results are looked up by test index k. The pairs hold non-owning pointers into run.results and
  // stay valid only while run exists.
  for (int32_t k : run.selected) report.results.emplace_back(k, run.results[size_t(k)].get());
  AddRecordingCheck(report, run.integrity, run.MissingResults());
  EmitResults(report, results);
  // FinishAnalysis's return value and the report together decide the exit status. kExitDamaged
  // covers a dropout, an empty channel or a test without a result.
  return DamagedStatus(report, FinishAnalysis(outputs, input, report.results, run.polarityInverted, ProblemLines(report)));
}

const Registrar kRegistrar({"analyze", "RECORDING.wav [--channels L,R] [--tests LIST] [--json[=FILE]] [--csv DIR] [--config FILE] [--set KEY=VALUE]... [--save FILE.sav] "
                            "[--report FILE.htm] [--limits FILE.json] [--name TEXT]",
                            "analyse a recording of the test signal and print every result", &Analyze, &DrawsReport});

}  // namespace

}  // namespace tsaa::cli
