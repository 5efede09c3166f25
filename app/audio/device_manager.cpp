// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/device_manager.h"

#include <algorithm>

#include <QString>

#include "app/audio/alsa_device.h"
#include "app/audio/device_texts.h"
#include "app/audio/jack_device.h"
#include "app/audio/pulse_device.h"

namespace tsaa {

namespace {
// Selecting an entry that does not exist (a stale stored index) is a failure
// of the operation, not a crash.
DeviceError NoSuchEntry() { return DeviceError(FaultOf(said::kNoSuchEntry)); }
}  // namespace

// Only stores the pointer; there are no device kinds and no entries until BuildDeviceLists runs.
AudioDeviceManager::AudioDeviceManager(DeviceEvents* notifyWindow) : notifyWindow(notifyWindow) {}

AudioDeviceManager::~AudioDeviceManager() = default;

void AudioDeviceManager::BuildDeviceLists(int sampleRate) {
  (void)sampleRate;  // no kind here needs a start rate
  // ALSA, then PulseAudio, then JACK: this order decides the positions of entries in both lists,
  // which a stored index depends on.
  std::vector<std::unique_ptr<CAbstractDevice>> created;
  created.push_back(std::make_unique<CAlsaDevice>(notifyWindow, allAlsaEntries));
  created.push_back(std::make_unique<CPulseDevice>(notifyWindow));
  // Lists nothing unless a JACK server is running; never starts one.
  created.push_back(std::make_unique<CJackDevice>(notifyWindow));
  BuildDeviceLists(std::move(created));
}

void AudioDeviceManager::BuildDeviceLists(std::vector<std::unique_ptr<CAbstractDevice>> newKinds) {
  // The lists are emptied before the old kinds are replaced, so no entry is left pointing at a
  // device object that the move assignment destroys.
  outputs.clear();
  inputs.clear();
  kinds = std::move(newKinds);
  for (auto& kind : kinds) {
    const int n = kind->GetOutputCount();
    for (int i = 0; i < n; ++i) {
      DeviceInfo entry;
      // An entry the kind cannot describe is skipped, so a list can be shorter than the sum of the
      // kinds' counts.
      if (kind->GetOutputInfo(i, entry)) outputs.push_back(entry);
    }
  }
  for (auto& kind : kinds) {
    const int n = kind->GetInputCount();
    for (int i = 0; i < n; ++i) {
      DeviceInfo entry;
      if (kind->GetInputInfo(i, entry)) inputs.push_back(entry);
    }
  }
}

const DeviceInfo& AudioDeviceManager::SelectedOutput() const {
  // A stale or out-of-range index throws here instead of indexing past the list, and every
  // forwarding operation below goes through it.
  if (output.deviceIndex < 0 || output.deviceIndex >= int(outputs.size()) || !outputs[output.deviceIndex].device)
    throw NoSuchEntry();
  return outputs[output.deviceIndex];
}

const DeviceInfo& AudioDeviceManager::SelectedInput() const {
  if (input.deviceIndex < 0 || input.deviceIndex >= int(inputs.size()) || !inputs[input.deviceIndex].device)
    throw NoSuchEntry();
  return inputs[input.deviceIndex];
}

// Always throws, carrying the device's last fault, so a forwarding call does nothing after a
// failed step.
void AudioDeviceManager::Fail(const CAbstractDevice& device) const { throw DeviceError(device.LastFault()); }

void AudioDeviceManager::OpenOutput() {
  const DeviceInfo& entry = SelectedOutput();
  WaveFormatEx plain;
  WaveFormatExtensible extensible;
  // Both format structures are built each time and passed to the device together with
  // useExtensible.
  BuildWaveFormats(output, plain, extensible);
  if (!entry.device->OpenOutput(plain, extensible, useExtensible, entry.deviceId)) Fail(*entry.device);
}

void AudioDeviceManager::OpenInput() {
  const DeviceInfo& entry = SelectedInput();
  WaveFormatEx plain;
  WaveFormatExtensible extensible;
  BuildWaveFormats(input, plain, extensible);
  // Unlike OpenOutput, this also passes the input's stream format on to the device.
  if (!entry.device->OpenInput(plain, extensible, useExtensible, entry.deviceId, input)) Fail(*entry.device);
}

void AudioDeviceManager::CloseOutput() {
  // Each of these calls goes to the device of the entry selected now; changing deviceIndex between
  // open and close addresses a different device.
  CAbstractDevice* device = SelectedOutput().device;
  if (!device->CloseOutput()) Fail(*device);
}

void AudioDeviceManager::Play(const Waveform& waveform) {
  CAbstractDevice* device = SelectedOutput().device;
  if (!device->Play(waveform, output)) Fail(*device);
}

void AudioDeviceManager::StopPlayback() {
  CAbstractDevice* device = SelectedOutput().device;
  if (!device->StopPlayback()) Fail(*device);
}

void AudioDeviceManager::ReleasePlayback() {
  CAbstractDevice* device = SelectedOutput().device;
  if (!device->ReleasePlayback()) Fail(*device);
}

void AudioDeviceManager::CloseInput() {
  CAbstractDevice* device = SelectedInput().device;
  if (!device->CloseInput()) Fail(*device);
}

void AudioDeviceManager::StartRecording(int frames) {
  CAbstractDevice* device = SelectedInput().device;
  if (!device->StartRecording(frames)) Fail(*device);
}

void AudioDeviceManager::StopRecording() {
  CAbstractDevice* device = SelectedInput().device;
  if (!device->StopRecording()) Fail(*device);
}

std::unique_ptr<Waveform> AudioDeviceManager::GetRecording() {
  // The same checks as SelectedInput, but an invalid selection gives null instead of throwing.
  if (input.deviceIndex < 0 || input.deviceIndex >= int(inputs.size()) || !inputs[input.deviceIndex].device)
    return nullptr;
  std::unique_ptr<Waveform> recording = inputs[input.deviceIndex].device->GetRecording();
  // With mono the left channel replaces the right: a recording with left [1,2] and right [0,0]
  // comes back with [1,2] on both.
  if (recording && useMono) recording->CopyLeftToRight();
  return recording;
}

DeviceFault AudioDeviceManager::StreamFault(bool input) const {
  const std::vector<DeviceInfo>& list = input ? inputs : outputs;
  const int index = (input ? this->input : output).deviceIndex;
  // An invalid selection gives an empty fault, the same as a stream that ran without one.
  if (index < 0 || index >= int(list.size()) || !list[size_t(index)].device) return {};
  return list[size_t(index)].device->StreamFault(input);
}

int AudioDeviceManager::ServerRate(bool input) const {
  const std::vector<DeviceInfo>& list = input ? inputs : outputs;
  const int index = input ? this->input.deviceIndex : output.deviceIndex;
  if (index < 0 || index >= int(list.size()) || !list[size_t(index)].device) return 0;
  return list[size_t(index)].device->ServerRate(input, list[size_t(index)].deviceId);
}

std::string ResamplingText(const std::string& pattern, const std::string& entry, int serverRate, int rate) {
  // A single arg call with three strings replaces %1, %2 and %3 in one pass, so a "%2" inside the
  // entry's name stays as it is.
  return QString::fromStdString(pattern)
      .arg(QString::fromStdString(entry), QString::number(serverRate), QString::number(rate))
      .toStdString();
}

std::vector<SaidLine> AudioDeviceManager::ResamplingLines(bool withOutput, bool withInput) const {
  std::vector<SaidLine> lines;
  for (const bool in : {false, true}) {
    if (!(in ? withInput : withOutput)) continue;
    const int serverRate = ServerRate(in);
    const StreamFormat& format = in ? input : output;
    // With a server rate of 48000 and a format rate of 44100 a line is added with those numbers;
    // 0, or the same rate on both sides, adds none.
    if (serverRate <= 0 || serverRate == format.sampleRate) continue;
    // The index is in range here: ServerRate returns 0 for every invalid selection, and that case
    // was skipped.
    const DeviceInfo& entry = (in ? inputs : outputs)[size_t(format.deviceIndex)];
    lines.push_back({SaidText{kServerConvertsRateSlot, kServerConvertsRate},
                     {entry.name, std::to_string(serverRate), std::to_string(format.sampleRate)}});
  }
  return lines;
}

std::vector<std::string> AudioDeviceManager::ResamplingWarnings(const std::string& pattern, bool withOutput,
                                                                bool withInput) const {
  std::vector<std::string> warnings;
  for (const SaidLine& line : ResamplingLines(withOutput, withInput))
    warnings.push_back(Filled(pattern, line.arguments));
  return warnings;
}

void AudioDeviceManager::ShowDeviceProperties() {
  // The output entry is checked first; the input entry's properties are shown only when the output
  // entry does not qualify.
  auto isAsio = [](const std::vector<DeviceInfo>& list, int index) {
    return index >= 0 && index < int(list.size()) && list[index].isAsio && list[index].device;
  };
  if (isAsio(outputs, output.deviceIndex))
    outputs[output.deviceIndex].device->ShowProperties(outputs[output.deviceIndex].deviceId);
  else if (isAsio(inputs, input.deviceIndex))
    inputs[input.deviceIndex].device->ShowProperties(inputs[input.deviceIndex].deviceId);
}

}  // namespace tsaa
