#include "app/cli/cli_audio.h"

#include "app/cli/cli_settings.h"

namespace tsaa::cli {

bool TakeAudioFlag(const Args& args, size_t& i, AudioFlags& flags) {
  std::string value;
  if (TakeValue(args, i, "--out", value)) {
    flags.out = ParseInt(value, "output entry");
  } else if (TakeValue(args, i, "--in", value)) {
    flags.in = ParseInt(value, "input entry");
  } else if (TakeValue(args, i, "--rate", value)) {
    flags.rate = ParseInt(value, "sample rate");
  } else if (TakeValue(args, i, "--format", value)) {
    flags.format = ParseInt(value, "format code");
  } else {
    return false;
  }
  return true;
}

AudioRig::AudioRig() { manager.BuildDeviceLists(44100); }

void ApplyAudio(AudioDeviceManager& manager, const Settings& settings, const AudioFlags& flags) {
  StreamFormat out = OutputFormat(settings);
  StreamFormat in = InputFormat(settings);
  if (flags.rate) {
    if (!IsListedSampleRate(*flags.rate)) throw UsageError("unsupported sample rate " + std::to_string(*flags.rate));
    out.sampleRate = in.sampleRate = *flags.rate;
  }
  if (flags.format) {
    if (!IsFormatCode(*flags.format))
      throw UsageError("unknown format code " + std::to_string(*flags.format) + " (8, 16, 24, 32 or 33)");
    out.bits = in.bits = *flags.format;
    out.bytesPerSample = in.bytesPerSample = BytesPerSample(*flags.format);
  }
  // A stored entry that no longer exists falls back to the default device;
  // one asked for on the command line must exist.
  if (flags.out) out.deviceIndex = *flags.out;
  else if (out.deviceIndex >= manager.outputCount()) out.deviceIndex = 0;
  if (flags.in) in.deviceIndex = *flags.in;
  else if (in.deviceIndex >= manager.inputCount()) in.deviceIndex = 0;
  if (out.deviceIndex < 0 || out.deviceIndex >= manager.outputCount())
    throw UsageError("no output entry " + std::to_string(out.deviceIndex) + " (see 'tsaa-cli devices')");
  if (in.deviceIndex < 0 || in.deviceIndex >= manager.inputCount())
    throw UsageError("no input entry " + std::to_string(in.deviceIndex) + " (see 'tsaa-cli devices')");
  manager.output = out;
  manager.input = in;
  manager.useExtensible = settings.useWdm ? 1 : 0;
  manager.useMono = settings.mono ? 1 : 0;
}

}  // namespace tsaa::cli
