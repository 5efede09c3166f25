// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window for the GUI tests: fake devices that only list entries, the
// built language files and library, a settings file of its own.

#include <memory>
#include <string>
#include <vector>

#include "app/audio/abstract_device.h"
#include "app/windows/shell/main_window.h"
#include "support/check_paths.h"

namespace tsaa::ui::check_main {

// A device kind that only lists entries: two outputs and two inputs.
class ListOnlyDevice : public CAbstractDevice {
 public:
  // Each instance reports the same fixed lists. Opening, playing and recording return the result
  // of Fail, so the main window can list these devices but never run a stream on them.
  explicit ListOnlyDevice(DeviceEvents* events) : CAbstractDevice(events) {}
  int GetOutputCount() override { return 2; }
  // Every index other than 0 gets the second name, and the call returns 1 for any index, even
  // beyond the count of two. The deviceId is the index itself.
  int GetOutputInfo(int index, DeviceInfo& entry) override {
    FillDeviceInfo(entry, "[Test] ", index == 0 ? "First output" : "Second output");
    entry.deviceId = index;
    return 1;
  }
  // Opening, playing and recording all fail with the same error text. Closing, stopping and
  // releasing always return 1.
  int OpenOutput(const WaveFormatEx&, const WaveFormatExtensible&, int, int) override { return Fail(); }
  int CloseOutput() override { return 1; }
  int Play(const Waveform&, const StreamFormat&) override { return Fail(); }
  int StopPlayback() override { return 1; }
  int ReleasePlayback() override { return 1; }
  int GetInputCount() override { return 2; }
  int GetInputInfo(int index, DeviceInfo& entry) override {
    FillDeviceInfo(entry, "[Test] ", index == 0 ? "First input" : "Second input");
    entry.deviceId = index;
    return 1;
  }
  int OpenInput(const WaveFormatEx&, const WaveFormatExtensible&, int, int, const StreamFormat&) override {
    return Fail();
  }
  int CloseInput() override { return 1; }
  int StartRecording(int) override { return Fail(); }
  int StopRecording() override { return 1; }
  // Nothing is ever recorded, so there is no waveform to hand back.
  std::unique_ptr<Waveform> GetRecording() override { return nullptr; }

 private:
  // Records the error text and returns 0, so each refusing override can return it directly.
  int Fail() {
    SetError("The test device plays nothing.");
    return 0;
  }
};

// The language folder and the test library both come from the build tree. With fakeDevices the
// factory yields one ListOnlyDevice, so the window lists exactly two outputs and two inputs. With
// false, deviceKinds is left as MainWindowConfig sets it, which the PulseAudio loopback tests rely
// on.
inline MainWindowConfig TestConfig(const std::string& settingsPath, bool fakeDevices = true) {
  MainWindowConfig config;
  config.settingsPath = settingsPath;
  config.languageFolder = check::binDir() + "/Language";
  config.libraryPath = check::libraryPath();
  if (fakeDevices) {
    config.deviceKinds = [](DeviceEvents* events) {
      std::vector<std::unique_ptr<CAbstractDevice>> kinds;
      kinds.push_back(std::make_unique<ListOnlyDevice>(events));
      return kinds;
    };
  }
  return config;
}

// Each name gets its own temporary folder, with the settings file Tsaa.conf inside it.
inline std::string SettingsFile(const std::string& name) { return check::tempDir(name) + "/Tsaa.conf"; }

}  // namespace tsaa::ui::check_main
