// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device kind for tests of the run: one output and one input entry, every
// operation can be told to fail with a text, opens can be refused by format,
// and the input hands back what the output played (a "cable" with a delay),
// or silence, or nothing. It never posts completion events: the test delivers
// them, so it decides when a buffer is done.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/abstract_device.h"

namespace tsaa::check {

class FakeDevice : public CAbstractDevice {
 public:
  FakeDevice() : CAbstractDevice(nullptr) {}

  // Operation name -> the sentence of its failure.
  std::map<std::string, std::string> failures;
  // Opens refused by format: (direction 'O' or 'I', stream) -> accepted.
  std::function<bool(char direction, const StreamFormat& format, bool otherOpen)> accepts;
  std::vector<std::string> calls;
  bool outputOpen = false;
  bool inputOpen = false;
  std::vector<StreamFormat> opened;  // every successful open's format, in order
  int recordFrames = -1;
  int plays = 0;
  // What GetRecording returns: the last played signal delayed by `cableDelay`
  // samples and scaled by `cableGain`, cut to the recording length.
  int cableDelay = 3000;
  float cableGain = 1.0f;
  bool recordingIsNull = false;
  // Operations that fail with a device's own typed fault, in our words.
  std::map<std::string, DeviceFault> saidFailures;
  // What each direction reports as its stream fault: output, input.
  std::string streamFaults[2];

  DeviceFault StreamFault(bool input) const override {
    const std::string& fault = streamFaults[input ? 1 : 0];
    return fault.empty() ? DeviceFault{} : DeviceFault{AsItIs(fault), false, {}, {}};
  }
  // The rate a sound server between would run the sink (0) and the source (1) at; 0: none.
  std::array<int, 2> serverRates{0, 0};
  int ServerRate(bool input, int) override { return serverRates[input ? 1 : 0]; }

  int GetOutputCount() override { return 1; }
  int GetOutputInfo(int index, DeviceInfo& entry) override {
    if (index != 0) return 0;
    FillDeviceInfo(entry, "[Fake] ", "cable out");
    entry.device = this;
    return 1;
  }
  int GetInputCount() override { return 1; }
  int GetInputInfo(int index, DeviceInfo& entry) override {
    if (index != 0) return 0;
    FillDeviceInfo(entry, "[Fake] ", "cable in");
    entry.device = this;
    return 1;
  }

  int OpenOutput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int, int) override {
    const StreamFormat f = Describe(plain, extensible);
    if (accepts && !accepts('O', f, inputOpen)) return Refuse("OpenOutput");
    if (!Result("OpenOutput")) return 0;
    outputOpen = true;
    opened.push_back(f);
    return 1;
  }
  int CloseOutput() override {
    outputOpen = false;
    return Result("CloseOutput");
  }
  int Play(const Waveform& w, const StreamFormat&) override {
    if (!Result("Play")) return 0;
    ++plays;
    played_ = std::make_unique<Waveform>(w.count(), w.sampleRate());
    std::memcpy(played_->left(), w.left(), size_t(w.count()) * sizeof(float));
    std::memcpy(played_->right(), w.right(), size_t(w.count()) * sizeof(float));
    return 1;
  }
  int StopPlayback() override { return Result("StopPlayback"); }
  int ReleasePlayback() override { return Result("ReleasePlayback"); }

  int OpenInput(const WaveFormatEx& plain, const WaveFormatExtensible& extensible, int, int,
                const StreamFormat& f) override {
    if (accepts && !accepts('I', f, outputOpen)) return Refuse("OpenInput");
    if (!Result("OpenInput")) return 0;
    inputOpen = true;
    inputFormat = f;
    opened.push_back(Describe(plain, extensible));
    return 1;
  }
  int CloseInput() override {
    inputOpen = false;
    return Result("CloseInput");
  }
  int StartRecording(int frames) override {
    if (!Result("StartRecording")) return 0;
    recordFrames = frames;
    return 1;
  }
  int StopRecording() override { return Result("StopRecording"); }
  std::unique_ptr<Waveform> GetRecording() override {
    calls.push_back("GetRecording");
    if (recordingIsNull) return nullptr;
    const int n = std::max(recordFrames, 0);
    auto w = std::make_unique<Waveform>(n, float(inputFormat.sampleRate));
    if (played_) {
      for (int i = cableDelay; i < n && i - cableDelay < played_->count(); ++i) {
        w->left()[i] = cableGain * played_->left()[i - cableDelay];
        w->right()[i] = cableGain * played_->right()[i - cableDelay];
      }
    }
    return w;
  }

  int Count(const std::string& op) const { return int(std::count(calls.begin(), calls.end(), op)); }

 private:
  static StreamFormat Describe(const WaveFormatEx& plain, const WaveFormatExtensible& extensible) {
    StreamFormat f;
    f.sampleRate = int32_t(plain.nSamplesPerSec);
    f.bits = FormatCodeOf(extensible);
    f.channels = plain.nChannels;
    return f;
  }
  int Refuse(const std::string& op) {
    calls.push_back(op);
    SetError("Cannot open in this format", "refused");
    return 0;
  }
  int Result(const std::string& op) {
    calls.push_back(op);
    if (auto said = saidFailures.find(op); said != saidFailures.end()) {
      SetError(said->second);
      return 0;
    }
    auto it = failures.find(op);
    if (it == failures.end()) return 1;
    SetError(it->second.c_str(), "fake driver text");
    return 0;
  }
  std::unique_ptr<Waveform> played_;
};

}  // namespace tsaa::check
