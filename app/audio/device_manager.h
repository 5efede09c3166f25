// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owns the device kinds, the lists of selectable outputs and inputs and the two
// stream formats, and forwards every device operation of a run to the device
// behind the selected entry, turning a failure into a DeviceError.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/audio/abstract_device.h"
#include "app/base/job_texts.h"
#include "signal/stream_format.h"
#include "signal/waveform.h"

namespace tsaa {

// A failed device operation; what() is the device's own text in English,
// fault() the same for a listener of another language.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(DeviceFault fault) : std::runtime_error(English(fault)), fault_(std::move(fault)) {}
  const DeviceFault& fault() const { return fault_; }

 private:
  DeviceFault fault_;
};

// kServerConvertsRate (or its translation) filled in: the entry's name, the
// server's rate and the measurement's rate.
std::string ResamplingText(const std::string& pattern, const std::string& entry, int serverRate, int rate);

class AudioDeviceManager {
 public:
  // `notifyWindow` receives the completion events of every device created here;
  // it must outlive the manager.
  explicit AudioDeviceManager(DeviceEvents* notifyWindow);
  AudioDeviceManager(const AudioDeviceManager&) = delete;
  AudioDeviceManager& operator=(const AudioDeviceManager&) = delete;
  ~AudioDeviceManager();

  // Creates the platform's device kinds (ALSA, then PulseAudio) and lists
  // their entries: outputs of every kind in that order, then inputs likewise.
  // `sampleRate` is the start rate of kinds that need one.
  void BuildDeviceLists(int sampleRate);
  // The same with the given kinds, in list order (tests use fakes here).
  void BuildDeviceLists(std::vector<std::unique_ptr<CAbstractDevice>> kinds);

  int outputCount() const { return int(outputs.size()); }
  int inputCount() const { return int(inputs.size()); }
  const std::vector<DeviceInfo>& Outputs() const { return outputs; }
  const std::vector<DeviceInfo>& Inputs() const { return inputs; }

  // Forwarding operations; each throws DeviceError with the device's text on failure.
  void OpenOutput();
  void OpenInput();
  void CloseOutput();
  void Play(const Waveform& waveform);
  void StopPlayback();
  void ReleasePlayback();
  void CloseInput();
  void StartRecording(int frames);
  void StopRecording();
  // Null when the device has nothing; with useMono the right channel becomes a
  // copy of the left.
  std::unique_ptr<Waveform> GetRecording();

  // The stream fault of the selected output's playback or of the selected
  // input's recording; empty when it ran without one.
  DeviceFault StreamFault(bool input) const;

  // The rate the sound server runs the selected entry's sink or source at
  // (0: no server between, or it cannot tell).
  int ServerRate(bool input) const;
  // One warning per selected entry whose server runs at another rate than the
  // stream format's: that server converts the rate, inside every figure.
  // `pattern` is the text to fill (a translation of it); a direction not
  // used by the run is left out.
  // The same, typed: kServerConvertsRate with its three arguments.
  std::vector<SaidLine> ResamplingLines(bool withOutput, bool withInput) const;
  std::vector<std::string> ResamplingWarnings(const std::string& pattern = kServerConvertsRate, bool withOutput = true,
                                              bool withInput = true) const;

  // Calls ShowProperties of the selected output entry's device if that entry is
  // a properties-bearing one, else of the selected input entry's; otherwise nothing.
  void ShowDeviceProperties();

  int32_t useExtensible = 1;  // "UseWDM": try the bit-transparent open first
  int32_t useMono = 0;        // "UseMono": recordings come back with two equal channels
  bool allAlsaEntries = false;  // "AllAlsaDevices": read by the next BuildDeviceLists(int)
  StreamFormat output;        // 44100 Hz, 16 bit, 2 channels, entry 0
  StreamFormat input;

 private:
  const DeviceInfo& SelectedOutput() const;
  const DeviceInfo& SelectedInput() const;
  [[noreturn]] void Fail(const CAbstractDevice& device) const;

  std::vector<DeviceInfo> outputs;
  std::vector<DeviceInfo> inputs;
  std::vector<std::unique_ptr<CAbstractDevice>> kinds;
  DeviceEvents* notifyWindow;
};

}  // namespace tsaa
