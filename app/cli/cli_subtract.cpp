// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli subtract and mic: the frequency-response operations of the results
// window on result files. `subtract` removes a reference response from a
// corrected one; `mic` loads a microphone data file in the form of a slot's
// frequency response, ready to be subtracted.

#include <cstdio>
#include <string>

#include "app/cli/cli_command.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_slot_files.h"
#include "app/results/slot_operations.h"
#include "app/words/results_words.h"

namespace tsaa::cli {

namespace {

// Two positional files and -o.
struct FileArgs {
  // Positional arguments in the order given; each command checks how many it needs.
  std::vector<std::string> inputs;
  std::string output;
  // Filled only when ParseFileArgs is called with takesBase; otherwise "--base" is rejected as an
  // unknown option.
  std::string base;
};

// -o is required by both commands. Any argument that does not start with '-' is collected as an
// input.
FileArgs ParseFileArgs(const Args& args, bool takesBase) {
  FileArgs f;
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakeValue(args, i, "-o", f.output) || TakeValue(args, i, "--output", f.output)) continue;
    if (takesBase && TakeValue(args, i, "--base", f.base)) continue;
    if (!args[i].empty() && args[i][0] == '-') throw UsageError("unknown option '" + args[i] + "'");
    f.inputs.push_back(args[i]);
  }
  if (f.output.empty()) throw UsageError("missing -o OUT.sav");
  return f;
}

// The subtraction changes corrected.results in place. The file is then saved with the corrected
// file's header and flags; the reference is only read.
int Subtract(const Args& args) {
  const FileArgs f = ParseFileArgs(args, false);
  if (f.inputs.size() != 2) throw UsageError("needs CORRECTED.sav and REFERENCE.sav");
  LoadedSlot corrected = LoadSlotFile(f.inputs[0]);
  const LoadedSlot reference = LoadSlotFile(f.inputs[1]);
  CliInteraction ui;
  const SubtractOutcome outcome = SubtractSlots(corrected.results, reference.results);
  TellSubtractOutcome(ui, outcome);
  // Any outcome other than Done is reported to the user first, and then it fails the command
  // before anything is written.
  if (outcome != SubtractOutcome::Done) throw Failure(ui.failureLine());
  SaveSlotFile(f.output, corrected.header, corrected.results, corrected.flags);
  // The summary printed is that of the frequency response after the subtraction.
  const TestData* fr = corrected.results.get(ResultKind::FR);
  std::printf("%s: %s %s\n", f.output.c_str(), fr->Summary().c_str(), fr->RatingLabel().c_str());
  return kExitOk;
}

// The base slot supplies the frequency grid that the microphone data is placed on. The result gets
// a default header named after the loaded response, and default polarity flags.
int Mic(const Args& args) {
  const FileArgs f = ParseFileArgs(args, true);
  if (f.inputs.size() != 1) throw UsageError("needs one FILE.mdf (or a calibration text file)");
  if (f.base.empty()) throw UsageError("missing --base SLOT.sav");
  const LoadedSlot base = LoadSlotFile(f.base);
  CliInteraction ui;
  ResultSet microphone;
  std::string sensitivity;
  const MicrophoneLoadOutcome outcome = LoadMicrophoneForSlot(f.inputs[0], base.results, microphone, &sensitivity);
  TellMicrophoneLoadOutcome(ui, outcome);
  // A false outcome has already been reported by TellMicrophoneLoadOutcome; the Failure carries
  // the failure line.
  if (!outcome) throw Failure(ui.failureLine());
  const TestData* fr = microphone.get(ResultKind::FR);
  SaveSlotFile(f.output, DefaultHeader(fr->Name(), microphone), microphone, PolarityFlags{});
  std::printf("%s: %s %s %s\n", f.output.c_str(), Printable(fr->Name()).c_str(), fr->Summary().c_str(),
              fr->RatingLabel().c_str());
  // A sensitivity is printed only when the loader returned one.
  if (!sensitivity.empty()) std::printf("Sensitivity: %s (not applied to the response)\n", sensitivity.c_str());
  return kExitOk;
}

const Registrar kSubtract({"subtract", "CORRECTED.sav REFERENCE.sav -o OUT.sav",
                           "subtract the reference frequency response from the corrected one", &Subtract});
const Registrar kMic({"mic", "FILE.mdf|FILE.txt|FILE.cal|FILE.frd --base SLOT.sav -o OUT.sav",
                      "load a microphone data file or a calibration text file on the frequency grid of a slot's "
                      "response",
                      &Mic});

}  // namespace

}  // namespace tsaa::cli
