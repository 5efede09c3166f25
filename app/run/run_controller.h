// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run through the sound devices: starting a loopback, playback-only or
// recording-only run (or the level-calibration loop), advancing it on the two
// completion events, cancelling it, and leaving the results in RunTests. Every
// failure is raised as a RunFailure carrying the text the user is shown; the
// devices are closed on every way out.

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/background_job.h"
#include "app/base/progress_reporter.h"
#include "app/run/calibration.h"
#include "app/run/run_failure.h"
#include "app/run/run_tests.h"
#include "app/run/run_texts.h"

namespace tsaa {

class AudioDeviceManager;
class TestCalibrat;
class UserInteraction;

// Testing modes.
enum TestingMode : int32_t {
  kModeLoopback = 0,
  kModePlaybackOnly = 1,
  kModeRecordingOnly = 2,
  kModeGenerateWav = 3,
  kModeAnalyzeWav = 4,
};

// What the watchdog says when the devices' own fault is empty (in English).
inline constexpr const char* kStalledText = said::kStalled.english;

// How long the devices may stay silent beyond the expected end of a buffer.
inline constexpr double kStallSeconds = 5.0;

// Where a run stands. Only the controller moves it (RunController::Enter).
enum class RunPhase {
  Idle,         // nothing runs (also after a failure or a cancelled run)
  Calibrating,  // the level-calibration loop
  Measuring,    // the test signal plays and/or records; Cancel stops it
  Cancelling,   // Cancel was pressed while measuring; the completions end the run
  Finishing,    // the playback is over; the recording and its analysis follow
  Cancelled,    // the playback ended after a Cancel; the recording is dropped
};

// How a recording ended.
enum class RecordingOutcome {
  Calibration,  // a calibration block was analysed (the loop may go on)
  Cancelled,    // the run was cancelled: nothing analysed
  Results,      // the recording was analysed; RunTests holds the results
  NoResults,    // the analysis found nothing (the user was told)
};

// How the last run (or calibration) has ended so far; every Start resets it.
enum class RunEnd {
  Open,       // no failure, no Cancel (it runs, or it ended as planned)
  Failed,     // a step failed (the user was told) or the run was given up
  Cancelled,  // Cancel stopped the measurement or its analysis
};

class RunController {
 public:
  RunController(RunTests& run, AudioDeviceManager& devices, UserInteraction& ui);
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // Starts a run of `selection` (index 0 alone: the level calibration) in
  // `mode` 0, 1 or 2, or, with a path, writes the composed signal there.
  void Start(const std::vector<int32_t>& selection, const std::optional<std::string>& path, int32_t mode);
  // MM_WOM_DONE.
  void OnPlaybackFinished();
  // MM_WIM_DATA.
  RecordingOutcome OnRecordingFinished();
  // The progress window's Cancel: stops the running direction; the completion
  // events then end the run without analysis.
  void Cancel();

  void OpenDuplex();
  // Records the signal's length plus four seconds, then plays the signal.
  void StartDuplex(const Waveform& signal);

  // The calibration signal (tenfold) as a WAV file, in the manager's output format.
  bool SaveCalibrationFile(const std::string& path);
  // The composed signal of `selection` as a WAV file; false when it was not
  // written (the user was told) or Cancel stopped it.
  bool WriteTestSignalFile(const std::vector<int32_t>& selection, const std::string& path);
  AnalysisOutcome AnalyzeWavFileRun(const std::vector<int32_t>& selection, const std::string& path);

  // How the long work (an analysis, a WAV file) runs: in place when empty, on
  // a worker in the desktop program. Its progress window's Cancel (and
  // Cancel()) stops it at its next progress step; the user interaction given
  // to the controller and to RunTests must then accept calls from that worker.
  WorkRunner runner;

  // Ends whatever runs now without waiting on the devices: every direction is
  // stopped and closed, the progress and level windows close, nothing is
  // analysed and the run is idle.
  void Abort();
  // The watchdog: a started buffer's completion has not come kStallSeconds
  // after its expected end. Gets the devices' fault, or kStalledText; the
  // session ends the run (Abort) and tells the user. Without it the run aborts.
  std::function<void(const std::string& text)> onStall;
  // What the watchdog's timer calls.
  void OnWatchdog();
  bool watchdogArmed() const { return watchdog_.isActive(); }
  int watchdogIntervalMs() const { return watchdog_.interval(); }

  // A completion event is owed by a started playback / recording.
  bool playbackPending() const { return playbackPending_; }
  bool recordingPending() const { return recordingPending_; }
  // Devices are in use or a calibration loop is on.
  bool Active() const { return playbackPending_ || recordingPending_ || phase_ == RunPhase::Calibrating; }
  RunPhase phase() const { return phase_; }
  bool calibrating() const { return phase_ == RunPhase::Calibrating; }
  // The test signal is under way and Cancel stops it.
  bool running() const { return phase_ == RunPhase::Measuring || phase_ == RunPhase::Cancelling; }
  // The last level calibration ended with the dialog's Cancel.
  bool calibrationCancelled() const { return calibrationCancelled_; }
  RunEnd end() const { return end_; }
  // The run is given up from outside (tsaa-cli's Ctrl-C in the level adjustment).
  void MarkFailed() { end_ = RunEnd::Failed; }
  // The measurement that is to follow the level calibration now under way.
  bool measureAfterLevels() const { return measureAfterLevels_; }
  void setMeasureAfterLevels(bool measure) { measureAfterLevels_ = measure; }
  // Frames asked of the last StartRecording.
  int32_t lastRecordingFrames() const { return lastRecordingFrames_; }

  // Sees every test recording before its analysis (tsaa-cli --save-recording).
  std::function<void(const Waveform& recording)> onRecording;

  void setLevelDisplay(LevelAdjustmentDisplay* display);
  // The playback-only "Adjusting levels" window is open.
  bool levelWindowOpen() const { return levelWindow_; }

  RunTests& run() { return run_; }
  AudioDeviceManager& devices() { return devices_; }
  ProgressReporter& progress() { return progress_; }
  LevelCalibration& calibration() { return calibration_; }
  TestCalibrat& calibrationTest();

 private:
  // The selection and the check of its options (throws RunFailure), then
  // the tests' formats and parameters.
  void Prepare(const std::vector<int32_t>& selection, int32_t mode);
  void PrepareTests();
  // The test signal into run_.signal under the progress window.
  void ComposeSignal();
  // `work` through the runner; the job it runs in is the one Cancel() stops.
  void RunJob(const std::function<void()>& work);
  void StartRecordingOnly(bool calibrating);
  void StartPlaybackOnly(bool calibrating);
  void StartLoopback(bool calibrating);
  // Aborts the run when its scope is left by an exception: every failure
  // path of a step ends in the same state, whatever step failed.
  class AbortGuard {
   public:
    explicit AbortGuard(RunController& controller);
    ~AbortGuard();
    AbortGuard(const AbortGuard&) = delete;
    AbortGuard& operator=(const AbortGuard&) = delete;

   private:
    RunController& controller_;
    int exceptions_;
  };

  void Enter(RunPhase next);
  // The playback's completion moves a measurement on (or a cancelled one).
  void PlaybackEnded();
  // The run is over: devices closed, signal dropped, progress closed, idle.
  void Finish();
  // Best-effort device steps on the way out of a failure.
  void QuietCloseOutput();
  void QuietCloseInput();
  void QuietStopRecording();
  void StartCalibrationRecording();
  void OpenPlaybackLevelWindow();
  // (Re)starts the watchdog for a buffer of `seconds`.
  void ArmWatchdog(double seconds);
  // The playback's or recording's stream fault as a RunFailure after
  // `sentence`; nothing when there is none.
  void ThrowOnStreamFault(bool input, const SaidText& sentence);
  // `sentence` in the listener's words, the device's text in its mark.
  RunFailure Failure(const SaidText& sentence, const std::string& detail) const;

  RunTests& run_;
  AudioDeviceManager& devices_;
  UserInteraction& ui_;
  ProgressReporter progress_;
  LevelCalibration calibration_;
  LevelAdjustmentDisplay* display_ = nullptr;
  RunPhase phase_ = RunPhase::Idle;
  bool calibrationCancelled_ = false;
  RunEnd end_ = RunEnd::Open;
  bool measureAfterLevels_ = false;
  bool levelWindow_ = false;
  bool playbackPending_ = false;
  bool recordingPending_ = false;
  int32_t lastRecordingFrames_ = 0;
  QTimer watchdog_;
  std::atomic<BackgroundJob*> job_{nullptr};
};

}  // namespace tsaa
