// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/live_stream.h"

#include "app/audio/alsa_device.h"
#include "app/audio/device_texts.h"
#include "app/audio/jack_device.h"
#include "app/audio/pulse_device.h"

namespace tsaa {
namespace {

// Yields an empty name for a negative or too large index, e.g. index 2 of a two-port list gives
// "", which the JACK streams take as leaving that channel unconnected.
std::string PortAt(const std::vector<std::string>& ports, int index) {
  return index >= 0 && index < int(ports.size()) ? ports[size_t(index)] : std::string();
}

// Reason used when the entry's device is none of the kinds that can stream, with the entry's name
// as its argument.
SaidLine CannotStream(const DeviceInfo& entry) { return {said::kCannotStream, {entry.name}}; }

}  // namespace

// Picks the backend from the entry's device type with dynamic_cast, tried in the order ALSA,
// PulseAudio, JACK. `error` is written only when none of the three matches, so a non-null result
// leaves it untouched.
std::unique_ptr<LiveEndpoint> MakeLiveOutput(const DeviceInfo& entry, int rate, LiveGenerator& generator,
                                             SaidLine& error) {
  // The boolean passed to PcmName is false here and true for the input below.
  if (auto* alsa = dynamic_cast<CAlsaDevice*>(entry.device))
    return MakeAlsaLiveOutput(alsa->PcmName(false, entry.deviceId), rate, generator);
  if (auto* pulse = dynamic_cast<CPulseDevice*>(entry.device))
    return MakePulseLiveOutput(pulse->SinkName(entry.deviceId), rate, generator);
  if (auto* jack = dynamic_cast<CJackDevice*>(entry.device)) {
    const auto& ports = jack->server().playbackPorts;
    // No rate is passed to JACK: the stream runs at the server's rate, which the endpoint's rate()
    // reports.
    return MakeJackLiveOutput(jack->server().serverName, PortAt(ports, jack->outputLeft),
                              PortAt(ports, jack->outputRight), generator);
  }
  error = CannotStream(entry);
  return nullptr;
}

// Same dispatch as MakeLiveOutput but for recording: the ALSA capture PCM, the PulseAudio source,
// or the JACK capture ports.
std::unique_ptr<LiveEndpoint> MakeLiveInput(const DeviceInfo& entry, int rate, StereoRing& ring, SaidLine& error) {
  if (auto* alsa = dynamic_cast<CAlsaDevice*>(entry.device))
    return MakeAlsaLiveInput(alsa->PcmName(true, entry.deviceId), rate, ring);
  if (auto* pulse = dynamic_cast<CPulseDevice*>(entry.device))
    return MakePulseLiveInput(pulse->SourceName(entry.deviceId), rate, ring);
  if (auto* jack = dynamic_cast<CJackDevice*>(entry.device)) {
    const auto& ports = jack->server().capturePorts;
    return MakeJackLiveInput(jack->server().serverName, PortAt(ports, jack->inputLeft), PortAt(ports, jack->inputRight),
                             ring);
  }
  error = CannotStream(entry);
  return nullptr;
}

std::unique_ptr<LiveEndpoint> MakeLiveDuplex(const DeviceInfo& output, const DeviceInfo& input,
                                             LiveGenerator& generator, StereoRing& ring) {
  auto* out = dynamic_cast<CJackDevice*>(output.device);
  auto* in = dynamic_cast<CJackDevice*>(input.device);
  // Any pair other than two JACK entries on the same server name gives null without setting any
  // reason.
  if (!out || !in || out->server().serverName != in->server().serverName) return nullptr;
  // The order must match MakeJackLiveDuplex: out left, out right, in left, in right.
  const std::string ports[4] = {
      PortAt(out->server().playbackPorts, out->outputLeft), PortAt(out->server().playbackPorts, out->outputRight),
      PortAt(in->server().capturePorts, in->inputLeft), PortAt(in->server().capturePorts, in->inputRight)};
  return MakeJackLiveDuplex(out->server().serverName, ports, generator, ring);
}

}  // namespace tsaa
