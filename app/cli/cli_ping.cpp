// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli ping: opens the selected devices for playback, recording and both
// at once in the current setting and tells what works.

#include <cstdio>

#include "app/audio/modes_test.h"
#include "app/cli/cli_audio.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_settings.h"

namespace tsaa::cli {

namespace {

int PingCommand(const Args& args) {
  SettingsFlags settingsFlags;
  AudioFlags audio;
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakeAudioFlag(args, i, audio) || TakeSettingsFlag(args, i, settingsFlags)) continue;
    throw UsageError("unknown option '" + args[i] + "'");
  }
  const Settings settings = LoadSettings(settingsFlags);
  AudioRig rig(settings.allAlsaDevices);
  ApplyAudio(rig.manager, settings, audio);
  CliInteraction ui;
  const PingResult result = Ping(rig.manager, ui);
  std::printf("%s\n%s\n", said::kPingCaption.english, PingText(result).c_str());
  return result.playback || result.recording ? kExitOk : kExitFailure;
}

const Registrar kRegistrar({"ping", "[--out DEV] [--in DEV] [--rate HZ] [--format CODE] [--config FILE] [--set KEY=VALUE]...",
                            "try playback, recording and full duplex with the selected devices", &PingCommand});

}  // namespace

}  // namespace tsaa::cli
