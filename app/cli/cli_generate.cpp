// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli generate: the framed test signal of the selected tests, and on
// request the tenfold level-calibration signal, as WAV files.

#include <cstdio>
#include <string>

#include "app/cli/cli_command.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_settings.h"
#include "app/run/library_binding.h"
#include "app/run/run_tests.h"
#include "app/run/run_words.h"
#include "app/run/test_catalogue.h"

namespace tsaa::cli {

namespace {

// Every argument must be one of the listed flags or a settings flag. A positional argument is
// rejected as unknown.
int Generate(const Args& args) {
  SettingsFlags flags;
  std::string output, calibration, rateText, formatText;
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakeValue(args, i, "-o", output) || TakeValue(args, i, "--output", output)) continue;
    if (TakeValue(args, i, "--calibration", calibration)) continue;
    if (TakeValue(args, i, "--rate", rateText)) continue;
    if (TakeValue(args, i, "--format", formatText)) continue;
    if (TakeSettingsFlag(args, i, flags)) continue;
    throw UsageError("unknown argument '" + args[i] + "'");
  }
  if (output.empty()) throw UsageError("missing -o SIGNAL.wav");

  Settings settings = LoadSettings(flags);
  const std::vector<int32_t> selection = Selection(settings, flags.tests);
  StreamFormat out = OutputFormat(settings);
  // The rate and format overrides are applied first, and only then validated. As a result, a bad
  // value coming from the settings is refused in the same way as a bad flag.
  if (!rateText.empty()) out.sampleRate = ParseInt(rateText, "rate");
  if (!formatText.empty()) out.bits = ParseInt(formatText, "format");
  if (!IsListedSampleRate(out.sampleRate))
    throw UsageError("rate " + std::to_string(out.sampleRate) +
                     " Hz is not one of 44100, 48000, 88200, 96000, 176400, 192000");
  if (!IsFormatCode(out.bits))
    throw UsageError("format " + std::to_string(out.bits) + " is not one of 8, 16, 24, 32, 33");
  // The byte width follows from the format code, and the signal is always written in stereo
  // whatever the settings say.
  out.bytesPerSample = BytesPerSample(out.bits);
  out.channels = 2;
  // The selection is checked against the chosen rate before the test library is loaded.
  CheckOptionsFor(out.sampleRate, selection);

  TestLibrary library;
  LoadTestLibrary(library);
  CliInteraction ui;
  RunTests run(library, ui, Options());
  run.onNotice = [&ui](const RunNotice& notice) { TellRunNotice(ui, notice); };
  run.adaptToRate = AdaptToRate(settings);
  run.outputFormat = out;
  run.inputFormat = InputFormat(settings);
  // The stream formats are handed to the run only after all three fields are set, so the signal is
  // built with these values.
  run.SetStreamFormats(run.outputFormat, run.inputFormat);

  // The calibration file is written before the test signal. If the test signal then fails, the
  // calibration file already exists.
  if (!calibration.empty()) {
    if (!run.SaveCalibrationFile(calibration)) throw Failure(ui.failureLine() + " (" + calibration + ")");
    std::printf("Wrote %s: calibration signal, %d Hz, %s\n", calibration.c_str(), out.sampleRate,
                FormatLabel(out.bits).c_str());
  }
  if (!run.WriteTestSignalFile(selection, output)) throw Failure(ui.failureLine() + " (" + output + ")");

  // Warnings collected by ui during writing are printed to stderr only after both files succeed.
  for (const std::string& w : ui.lines()) std::fprintf(stderr, "tsaa-cli generate: warning: %s\n", w.c_str());
  // The length is the tests plus the framing. For example, 100000 test samples plus a 4410-sample
  // frame give 104410 frames, which is 2.4 s at 44100 Hz.
  const int64_t frames = int64_t(run.testsLength) + FrameSamples(float(out.sampleRate), run.timing);
  std::string keys;
  // Selection indices are 1-based, hence k - 1 into the key table.
  for (int32_t k : selection) keys += std::string(keys.empty() ? "" : ",") + kEnabledTestKeys[k - 1];
  std::printf("Wrote %s: test signal %s, %d Hz, %s, %lld frames (%.1f s)\n", output.c_str(), keys.c_str(),
              out.sampleRate, FormatLabel(out.bits).c_str(), static_cast<long long>(frames),
              double(frames) / out.sampleRate);
  return kExitOk;
}

const Registrar kRegistrar({"generate",
                            "-o SIGNAL.wav [--calibration CAL.wav] [--tests LIST] [--rate HZ] [--format CODE] "
                            "[--config FILE] [--set KEY=VALUE]...",
                            "write the test signal (and the tenfold calibration signal) as WAV files", &Generate});

}  // namespace

}  // namespace tsaa::cli
