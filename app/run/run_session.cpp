// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/run_session.h"

#include <cstdio>

#include "app/audio/device_manager.h"
#include "app/base/audio_file_reader.h"
#include "app/base/job_texts.h"
#include "app/base/slot_text.h"
#include "app/base/user_interaction.h"
#include "app/run/run_failure.h"
#include "app/run/run_texts.h"

namespace tsaa {

namespace {

// Connects the user's actions to the RunController: it picks the mode, may run the level
// calibration first, starts device runs or the WAV file work, and reacts to the device completion
// events routed in through Connect. OnPlaybackDone and OnRecordingData ignore events the
// controller does not owe; otherwise they decide whether a measurement follows the calibration,
// hand results over, re-enable the main window and emit finished once nothing is active.
// testingMode is state shared by all steps; the two file actions set it only for their call and
// then restore it. Controller failures arrive as exceptions and are shown as warnings behind a
// leading sentence; each hook may be absent and is then skipped.
std::vector<FileFilter> WavFilter(const UserInteraction& ui) { return {{ui.words(said::kWavFiles), "*.wav"}}; }
std::vector<FileFilter> AudioFilter(const UserInteraction& ui) {
  return {{ui.words(said::kWavFiles), "*.wav"}, {ui.words(said::kAudioFiles), kAudioFilesPatterns}};
}

// The text before the last '/', or empty without one: "/home/a/x.wav" gives "/home/a", "x.wav"
// gives "", and "/x.wav" also gives "".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

RunSession::RunSession(RunController& controller, UserInteraction& ui, RunSessionHooks hooks)
    : controller_(controller), ui_(ui), hooks_(std::move(hooks)) {
  // The progress window's Cancel reaches the controller through OnCancel.
  connect(&controller_.progress(), &ProgressReporter::cancelRequested, this, &RunSession::OnCancel);
  // Abort comes first so the devices are closed before the error dialog is shown; clearing
  // measureAfterLevels keeps a measurement from following.
  controller_.onStall = [this](const std::string& text) {
    controller_.Abort();
    ShowError(WithArgument(ui_.words(said::kFinishTestsFailed), text));
    controller_.setMeasureAfterLevels(false);
    Enable(true);
    emit finished();
  };
}

// Cleared so the controller cannot call into a destroyed session.
RunSession::~RunSession() { controller_.onStall = nullptr; }

void RunSession::Connect(DeviceEvents& events) {
  // Events of any other kind are ignored.
  connect(&events, &DeviceEvents::deviceEvent, this, [this](DeviceEvent e) {
    if (e == DeviceEvent::MM_WOM_DONE) OnPlaybackDone();
    if (e == DeviceEvent::MM_WIM_DATA) OnRecordingData();
  });
}

void RunSession::Apply() {
  if (hooks_.applySettings) hooks_.applySettings();
}

void RunSession::Enable(bool enabled) {
  if (hooks_.enableMainWindow) hooks_.enableMainWindow(enabled);
}

void RunSession::ShowError(const std::string& text) {
  ui_.message(text, ui_.words(said::kError), MessageIcon::Warning);
}

// Tests 1 to 9 map to enabledTests[0..8], and test 0 is never included: with only [0] and [2] set,
// the selection is {1, 3}.
std::vector<int32_t> RunSession::CheckedSelection() const {
  std::vector<int32_t> selection;
  for (int32_t k = 1; k <= 9; ++k)
    if (enabledTests[size_t(k - 1)]) selection.push_back(k);
  return selection;
}

std::vector<std::string> RunSession::ResamplingTexts() const {
  // The file modes use no devices, so there is nothing to warn about; the two flags say whether
  // playback and recording are used.
  if (testingMode > kModeRecordingOnly) return {};
  return controller_.devices().ResamplingWarnings(SlotText(kServerConvertsRateSlot, kServerConvertsRate).toStdString(),
                                                  testingMode != kModeRecordingOnly,
                                                  testingMode != kModePlaybackOnly);
}

void RunSession::StartMode(int32_t mode) {
  testingMode = mode;
  // Said before the devices open, so that the user may choose another rate first.
  if (const std::vector<std::string> texts = hooks_.sayConvertedRate ? ResamplingTexts() : std::vector<std::string>{};
      !texts.empty()) {
    std::string text;
    // The warnings are joined by blank lines, each ending in a period.
    for (const std::string& line : texts) text += (text.empty() ? "" : "\n\n") + line + ".";
    ui_.message(text, SlotText(kServerConvertsRateCaptionSlot, kServerConvertsRateCaption).toStdString(),
                MessageIcon::Warning);
  }
  // The calibration starts with thenMeasure set; the completion handlers then start the
  // measurement when it ends.
  if (adjustLevels) {
    StartCalibration(true);
  } else {
    RunSelected();
  }
}

void RunSession::RunLoopback() { StartMode(kModeLoopback); }
void RunSession::RunPlaybackOnly() { StartMode(kModePlaybackOnly); }
void RunSession::RunRecordingOnly() { StartMode(kModeRecordingOnly); }

void RunSession::GenerateWavFiles() {
  // The mode changes only for this call; the next device run keeps the mode the user chose.
  const int32_t saved = testingMode;
  testingMode = kModeGenerateWav;
  RunSelected();
  testingMode = saved;
}

void RunSession::AnalyzeWavFile() {
  const int32_t saved = testingMode;
  testingMode = kModeAnalyzeWav;
  RunSelected();
  testingMode = saved;
}

void RunSession::Calibrate() { StartCalibration(false); }

void RunSession::StartCalibration(bool thenMeasure) {
  Apply();
  // Cleared before Start, so a Start that throws leaves no measurement pending; it is set only
  // once Start has succeeded.
  controller_.setMeasureAfterLevels(false);
  try {
    controller_.Start({kTestCalibrat}, std::nullopt, testingMode);
    controller_.setMeasureAfterLevels(thenMeasure);
    Enable(false);
  } catch (const std::exception& e) {
    ShowError(WithArgument(ui_.words(said::kCalibrationStartFailed), e.what()));
    emit finished();
  }
}

void RunSession::RunSelected() {
  Apply();
  RunTests& run = controller_.run();
  const std::vector<int32_t> checked = CheckedSelection();
  // Loopback and both file modes need a checked test; playback-only and recording-only ignore the
  // checks.
  const bool needsSelection = testingMode == kModeLoopback || testingMode >= kModeGenerateWav;
  if (needsSelection && checked.empty()) {
    ui_.message(ui_.words(said::kSelectTestsFirst), ui_.words(said::kInfo), MessageIcon::Information);
    emit finished();
    return;
  }

  if (testingMode == kModeGenerateWav) {
    Enable(false);
    if (auto path = ui_.chooseSaveFile(ui_.words(said::kSaveCalibrationTitle), ui_.words(said::kCalibrationSignalName),
                                       WavFilter(ui_))) {
      run.lastFolder = FolderOf(*path);
      controller_.SaveCalibrationFile(*path);
    }
    const StreamFormat& out = controller_.devices().output;
    // The default name carries the rate in kHz and the bits, with anything above 24 shown as 32:
    // 48000 Hz at 24 bits gives "48" and "24".
    const std::string name = WithArguments(ui_.words(said::kTestSignalName),
                                           {std::to_string(out.sampleRate / 1000), std::to_string(out.bits > 24 ? 32 : out.bits)});
    if (auto path = ui_.chooseSaveFile(ui_.words(said::kSaveTestSignalTitle), name, WavFilter(ui_))) {
      run.lastFolder = FolderOf(*path);
      try {
        if (controller_.WriteTestSignalFile(checked, *path))
          ui_.offerToOpen(SlotText(kWavSavedSlot, kWavSaved).toStdString() + "\n" + *path, *path);
      } catch (const std::exception& e) {
        ShowError(e.what());
      }
    }
    Enable(true);
    emit finished();
    return;
  }
  if (testingMode == kModeAnalyzeWav) {
    Enable(false);
    if (auto path = ui_.chooseOpenFile(ui_.words(said::kAnalyzeWavTitle), AudioFilter(ui_))) {
      run.lastFolder = FolderOf(*path);
      // Results are handed over only when the analysis reports Done.
      if (controller_.AnalyzeWavFileRun(checked, *path) == AnalysisOutcome::Done) HandOver();
    }
    Enable(true);
    emit finished();
    return;
  }

  std::vector<int32_t> selection = checked;
  // Playback-only and recording-only always play or record all nine tests.
  if (testingMode != kModeLoopback) selection = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  try {
    controller_.Start(selection, std::nullopt, testingMode);
    Enable(false);
  } catch (const std::exception& e) {
    ShowError(WithArgument(ui_.words(said::kRunTestsFailed), e.what()));
    emit finished();
  }
}

void RunSession::OnPlaybackDone() {
  // Returns when the controller owes no playback completion.
  if (!controller_.playbackPending()) return;  // nothing of ours is playing
  try {
    controller_.OnPlaybackFinished();
  } catch (const std::exception& e) {
    ShowError(WithArgument(ui_.words(said::kFinishTestsFailed), e.what()));
    Enable(true);
  }
  // In playback-only mode the window comes back after a measurement or after the calibration has
  // ended; a measurement that was meant to follow is asked for first.
  if (testingMode == kModePlaybackOnly && !controller_.calibrating()) {
    Enable(true);
    if (controller_.measureAfterLevels()) {
      controller_.setMeasureAfterLevels(false);
      if (ui_.askOkCancel(ui_.words(said::kPressOkToPlay), ui_.words(said::kInfo))) RunSelected();
    }
  }
  // finished is emitted only when nothing is left running, so a chained run keeps the session
  // busy.
  if (!Active()) emit finished();
}

void RunSession::OnRecordingData() {
  if (!controller_.recordingPending()) return;  // nothing of ours is recording
  // Read before the call, because OnRecordingFinished may end the calibration.
  const bool wasCalibrating = controller_.calibrating();
  // Defaults to NoResults, so a failure that throws hands nothing over.
  RecordingOutcome outcome = RecordingOutcome::NoResults;
  try {
    outcome = controller_.OnRecordingFinished();
  } catch (const std::exception& e) {
    ShowError(WithArgument(ui_.words(said::kFinishTestsFailed), e.what()));
  }
  if (!controller_.calibrating()) Enable(true);
  const bool calibrationEnded = wasCalibrating && !controller_.calibrating();
  // The measurement follows only a calibration that has just ended without a Cancel or failure
  // while still wanted; recording-only asks first, loopback starts it at once.
  if ((testingMode == kModeLoopback || testingMode == kModeRecordingOnly) && calibrationEnded &&
      !controller_.calibrationCancelled() && controller_.measureAfterLevels() && controller_.end() == RunEnd::Open) {
    controller_.setMeasureAfterLevels(false);
    if (testingMode == kModeRecordingOnly &&
        !ui_.askOkCancel(ui_.words(said::kPressOkToRecord), ui_.words(said::kInfo))) {
      emit finished();
      return;
    }
    RunSelected();
  } else if (!wasCalibrating && controller_.end() == RunEnd::Open && outcome == RecordingOutcome::Results) {
    HandOver();
  }
  if (!Active()) emit finished();
}

void RunSession::OnCancel() {
  try {
    controller_.Cancel();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void RunSession::HandOver() {
  if (!hooks_.handOver) return;
  RunTests& run = controller_.run();
  // A converter of the sound server is part of every figure: each result says so.
  const std::vector<SaidLine> converted =
      hooks_.sayConvertedRate && testingMode <= kModeRecordingOnly
          ? controller_.devices().ResamplingLines(testingMode != kModeRecordingOnly, testingMode != kModePlaybackOnly)
          : std::vector<SaidLine>{};
  ResultSet set;
  for (int k = 1; k <= 9; ++k) {
    if (!run.results[size_t(k)]) continue;
    // Each result is cloned before the lines are appended, so the results in RunTests stay
    // unchanged.
    std::unique_ptr<TestData> copy = run.results[size_t(k)]->Clone();
    copy->problems.insert(copy->problems.end(), converted.begin(), converted.end());
    set.put(std::move(copy));
  }
  const PolarityFlags polarity{run.polarityInverted[0], run.polarityInverted[1]};
  std::string deviceName;
  const AudioDeviceManager& devices = controller_.devices();
  const int index = devices.output.deviceIndex;
  // The device name stays empty when the output index is not a valid entry in the output list.
  if (index >= 0 && index < devices.outputCount()) deviceName = devices.Outputs()[size_t(index)].name;
  hooks_.handOver(set, polarity, deviceName);
}

}  // namespace tsaa
