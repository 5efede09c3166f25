// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_audio.h"

#include <cstdio>

#include "app/audio/device_choice.h"
#include "app/audio/jack_device.h"
#include "app/cli/cli_settings.h"

namespace tsaa::cli {

namespace {
// "system:capture_1,system:capture_2": the left and the right port.
std::vector<std::string> JackPorts(const std::string& value, const char* flag) {
  // Exactly one comma with text on both sides is accepted: "a,b" gives {"a","b"}. Input like ",b",
  // "a,", "a,b,c" or "ab" is a usage error.
  const size_t comma = value.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 >= value.size() ||
      value.find(',', comma + 1) != std::string::npos)
    throw UsageError(std::string(flag) + " needs two JACK ports, left and right: PORT,PORT");
  return {value.substr(0, comma), value.substr(comma + 1)};
}
}  // namespace

// On a match, i is left on the flag's value and true is returned. A repeated flag replaces the
// earlier value.
bool TakeAudioFlag(const Args& args, size_t& i, AudioFlags& flags) {
  std::string value;
  if (TakeValue(args, i, "--out", value)) {
    flags.out = value;
  } else if (TakeValue(args, i, "--in", value)) {
    flags.in = value;
  } else if (TakeValue(args, i, "--rate", value)) {
    // Only the text is parsed here. Whether the rate or format code is supported is checked later,
    // in ApplyAudio.
    flags.rate = ParseInt(value, "sample rate");
  } else if (TakeValue(args, i, "--format", value)) {
    flags.format = ParseInt(value, "format code");
  } else if (TakeValue(args, i, "--jack-in", value)) {
    flags.jackIn = JackPorts(value, "--jack-in");
  } else if (TakeValue(args, i, "--jack-out", value)) {
    flags.jackOut = JackPorts(value, "--jack-out");
  } else {
    return false;
  }
  return true;
}

AudioRig::AudioRig(bool allAlsaDevices) {
  manager.allAlsaEntries = allAlsaDevices;
  // The device lists are filled when the rig is constructed, so any code holding a rig can read
  // Outputs() and Inputs() straight away.
  manager.BuildDeviceLists(44100);
}

std::vector<std::string> ApplyAudio(AudioDeviceManager& manager, const Settings& settings, const AudioFlags& flags) {
  StreamFormat out = OutputFormat(settings);
  StreamFormat in = InputFormat(settings);
  // A --rate value overrides both directions at once. An unlisted rate is a usage error, not a
  // fallback.
  if (flags.rate) {
    if (!IsListedSampleRate(*flags.rate)) throw UsageError("unsupported sample rate " + std::to_string(*flags.rate));
    out.sampleRate = in.sampleRate = *flags.rate;
  }
  if (flags.format) {
    if (!IsFormatCode(*flags.format))
      throw UsageError("unknown format code " + std::to_string(*flags.format) + " (8, 16, 24, 32 or 33)");
    out.bits = in.bits = *flags.format;
    // The byte width is derived from the format code, so bits and bytesPerSample cannot disagree.
    out.bytesPerSample = in.bytesPerSample = BytesPerSample(*flags.format);
  }
  // A stored device is looked up by its name first; one asked for on the
  // command line must exist.
  std::vector<std::string> warnings;
  auto choose = [&](const std::vector<DeviceInfo>& list, const std::optional<std::string>& asked,
                    const StoredFormat& stored, const char* direction, int32_t& index) {
    // A device named on the command line must be found, or the lookup error is thrown. Otherwise
    // the stored index and name are resolved, and a missing stored device only produces a warning.
    if (asked) {
      int found = 0;
      std::string error;
      if (!FindDevice(list, *asked, direction, found, error)) throw UsageError(error);
      index = found;
      return;
    }
    DeviceChoice choice = ResolveStoredDevice(list, stored.dev, stored.devName, direction);
    index = choice.index;
    if (!choice.warning.empty()) {
      std::fprintf(stderr, "tsaa-cli: warning: %s\n", choice.warning.c_str());
      warnings.push_back(std::move(choice.warning));
    }
  };
  // Devices are chosen before the empty-list checks. With an empty list, an explicit --out or --in
  // therefore fails with the lookup error first.
  choose(manager.Outputs(), flags.out, settings.output, "output", out.deviceIndex);
  choose(manager.Inputs(), flags.in, settings.input, "input", in.deviceIndex);
  if (manager.outputCount() == 0) throw UsageError("no output devices (see 'tsaa-cli devices')");
  if (manager.inputCount() == 0) throw UsageError("no input devices (see 'tsaa-cli devices')");
  manager.output = out;
  manager.input = in;
  // The port names are set on every JACK entry in both lists. An empty flag leaves that entry's
  // ports as they were.
  for (const auto* list : {&manager.Outputs(), &manager.Inputs()})
    for (const DeviceInfo& entry : *list)
      if (auto* jack = dynamic_cast<CJackDevice*>(entry.device)) {
        if (!flags.jackIn.empty()) jack->inputPorts = flags.jackIn;
        if (!flags.jackOut.empty()) jack->outputPorts = flags.jackOut;
      }
  manager.useExtensible = settings.useWdm ? 1 : 0;
  manager.useMono = settings.mono ? 1 : 0;
  return warnings;
}

}  // namespace tsaa::cli
