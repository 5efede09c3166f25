// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's side of a measurement, without the window: the five run
// commands, the level calibration before the tests, the handlers of the two
// completion events and of the progress window's Cancel, the messages of every
// failure and the hand-over of the results. The desktop program and tsaa-cli
// both drive a run through it.

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/audio/device_events.h"
#include "app/results/result_set.h"
#include "app/run/run_controller.h"

namespace tsaa {

struct RunSessionHooks {
  // Before every command: the device selection into the manager, the options
  // tree into GlobalOptions.
  std::function<void()> applySettings;
  // The main window is disabled while a run is active.
  std::function<void(bool enabled)> enableMainWindow;
  // A run or a WAV analysis ended with results: copies of the nine results,
  // the polarity bytes and the name of the output entry.
  std::function<void(const ResultSet& results, PolarityFlags polarity, const std::string& deviceName)> handOver;
  // The session says the sound server's rate conversion before the run and
  // names it among the handed-over results' problems (the windows); tsaa-cli
  // lists it once among its own warnings.
  bool sayConvertedRate = false;
};

class RunSession : public QObject {
  Q_OBJECT

 public:
  RunSession(RunController& controller, UserInteraction& ui, RunSessionHooks hooks);
  ~RunSession() override;

  // Routes the devices' completion events to the handlers below.
  void Connect(DeviceEvents& events);

  // The run buttons: with adjustLevels the calibration comes first.
  void RunLoopback();
  void RunPlaybackOnly();
  void RunRecordingOnly();
  void GenerateWavFiles();
  void AnalyzeWavFile();

  void Calibrate();
  void RunSelected();

  // MM_WOM_DONE, MM_WIM_DATA, and the progress window's Cancel.
  void OnPlaybackDone();
  void OnRecordingData();
  void OnCancel();

  // A run or a calibration is in progress (the main window is disabled).
  bool Active() const { return controller_.Active(); }

  // What the user chose in the main window.
  int32_t testingMode = 0;
  bool adjustLevels = false;
  std::array<bool, 9> enabledTests{true, true, true, true, true, true, true, true, true};

 signals:
  // A run or a calibration ended (or failed) and nothing follows on its own.
  void finished();

 private:
  void StartMode(int32_t mode);
  void StartCalibration(bool thenMeasure);
  // The sound server's rate conversions on the way of this testing mode.
  std::vector<std::string> ResamplingTexts() const;
  std::vector<int32_t> CheckedSelection() const;
  void HandOver();
  void Apply();
  void Enable(bool enabled);
  void ShowError(const std::string& text);

  RunController& controller_;
  UserInteraction& ui_;
  RunSessionHooks hooks_;
};

}  // namespace tsaa
