// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli modes: which sample formats and rates the selected devices accept.

#include <cstdio>

#include "app/audio/modes_test.h"
#include "app/cli/cli_audio.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_settings.h"

namespace tsaa::cli {

namespace {

// Accepts --no-192k plus the audio and settings flags; the 192 kHz column is tested unless
// --no-192k is given. The test picks each rate and format itself, so --rate and --format are
// refused after parsing.
int Modes(const Args& args) {
  SettingsFlags settingsFlags;
  AudioFlags audio;
  bool test192k = true;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-192k") {
      test192k = false;
      continue;
    }
    if (TakeAudioFlag(args, i, audio) || TakeSettingsFlag(args, i, settingsFlags)) continue;
    throw UsageError("unknown option '" + args[i] + "'");
  }
  if (audio.rate || audio.format) throw UsageError("the modes test tries every rate and format itself");
  const Settings settings = LoadSettings(settingsFlags);
  AudioRig rig(settings.allAlsaDevices);
  ApplyAudio(rig.manager, settings, audio);
  std::printf("Output: %s\nInput:  %s\n\n", rig.manager.Outputs()[size_t(rig.manager.output.deviceIndex)].name,
              rig.manager.Inputs()[size_t(rig.manager.input.deviceIndex)].name);
  CliInteraction ui;
  // The test runs on the devices ApplyAudio selected, reporting through the terminal interaction.
  const ModesTable table = RunModesTest(rig.manager, ui, test192k);

  static const char* const kRows[5] = {"8 bits", "16 bits", "24 bits (3-byte packed)", "32 bits (4-byte PCM)",
                                       "32 bits (IEEE float)"};
  std::printf("Supported soundcard modes (STEREO)\n%-24s %9s %9s %9s %9s\n", "", "44.1 kHz", "48 kHz", "96 kHz",
              "192 kHz");
  // Five format rows by four rate columns. table.at(r, f) is read with r for the rate column, in
  // the order of the header, and f for the row named by kRows[f].
  for (int f = 0; f < 5; ++f) {
    std::printf("%-24s", kRows[f]);
    for (int r = 0; r < 4; ++r) std::printf(" %9s", ModeVerdictText(table.at(r, f)));
    std::printf("\n");
  }
  std::printf(
      "\n    LEGEND:\nD - full duplex mode,\nD~ - full duplex, but the sound server converts the rate,\nP - "
      "playback,\nR - recording,\nP,R - playback and recording,\n"
      "N/A - not supported mode.\n");
  return kExitOk;
}

// Registers "modes" with its usage line and help text.
const Registrar kRegistrar({"modes", "[--no-192k] [--out DEV] [--in DEV] [--config FILE]",
                            "test which sample formats and rates the selected devices support", &Modes});

}  // namespace

}  // namespace tsaa::cli
