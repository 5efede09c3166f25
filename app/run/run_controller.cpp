// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/run_controller.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "app/audio/device_manager.h"
#include "app/base/background_job.h"
#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/run/recording_analysis.h"
#include "app/run/run_failure.h"
#include "app/run/run_words.h"
#include "app/run/test_calibrat.h"
#include "app/run/wav_file.h"
#include "signal/stream_format.h"

namespace tsaa {

namespace {

// RunTests' progress window is the reporter's, so composition, the run and
// the analysis all show in one window. A job on a worker reaches it on the
// reporter's thread and stops at a progress step once cancelled.
class ReporterDisplay : public ProgressDisplay {
 public:
  // Holds only a reference, so the reporter must outlive every display made from it; the
  // controller's progress_ member is the one passed in.
  explicit ReporterDisplay(ProgressReporter& reporter) : reporter_(reporter) {}
  void setStatus(const std::string& text) override {
    // The cancellation check comes before anything is posted, so a cancelled job leaves by
    // exception without changing the text.
    ThrowIfJobCancelled();
    RunOnThreadOf(&reporter_, [&] { reporter_.SetText(text); });
  }
  void setPercent(int percent) override {
    ThrowIfJobCancelled();
    RunOnThreadOf(&reporter_, [&] { reporter_.SetPercent(percent); });
  }
  void enableCancel(bool enable) override {
    // Outside a job the reporter is called directly on the caller's thread, not through
    // RunOnThreadOf.
    if (BackgroundJob::Current()) return;  // a job keeps its Cancel
    reporter_.EnableCancel(enable);
  }
  // Unlike the setters, close has no cancellation check, so a cancelled job can still close the
  // window.
  void close() override {
    RunOnThreadOf(&reporter_, [&] { reporter_.Close(); });
  }

 private:
  ProgressReporter& reporter_;
};

// Runs `done` when the scope is left, however it is left.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F done) : done_(std::move(done)) {}
  ~ScopeExit() { done_(); }
  // Copying is deleted so that `done` runs exactly once, from the one object that owns it.
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F done_;
};

// A rate of zero or less gives 0 seconds instead of dividing by it; for example 96000 frames at
// 48000 Hz give 2.0.
double Seconds(int64_t frames, int32_t rate) { return rate > 0 ? double(frames) / rate : 0.0; }

// Only '/' is taken as a separator: "a/b/c.wav" gives "a/b", while a bare "c.wav" or "/c.wav"
// gives an empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// calibration_ starts with no display; setLevelDisplay supplies it later. Both callbacks installed
// here capture this, which is why the destructor removes them.
RunController::RunController(RunTests& run, AudioDeviceManager& devices, UserInteraction& ui)
    : run_(run),
      devices_(devices),
      ui_(ui),
      progress_(ui),
      calibration_(static_cast<TestCalibrat&>(run.test(kTestCalibrat)), nullptr) {
  // Every call opens the one shared reporter on its own thread and, when a background job is
  // running, offers Cancel; each returned display wraps that same reporter.
  run_.progressSource = [this]() -> std::unique_ptr<ProgressDisplay> {
    RunOnThreadOf(&progress_, [this] {
      progress_.Open();
      if (job_.load()) progress_.EnableCancel(true);
    });
    return std::make_unique<ReporterDisplay>(progress_);
  };
  run_.onNotice = [this](const RunNotice& notice) { TellRunNotice(ui_, notice); };
  // Single shot: each ArmWatchdog gives one timeout at most, and a later arm replaces an earlier
  // one.
  watchdog_.setSingleShot(true);
  QObject::connect(&watchdog_, &QTimer::timeout, [this] { OnWatchdog(); });
}

RunController::~RunController() {
  // Closing progress and clearing the callbacks keeps run_ from calling into a controller that no
  // longer exists.
  run_.CloseProgress();
  run_.progressSource = nullptr;
  run_.onNotice = nullptr;
}

// Same cast as in the constructor; the test at kTestCalibrat is taken to be a TestCalibrat.
TestCalibrat& RunController::calibrationTest() { return static_cast<TestCalibrat&>(run_.test(kTestCalibrat)); }

void RunController::setLevelDisplay(LevelAdjustmentDisplay* display) {
  display_ = display;
  calibration_.setDisplay(display);
}

// The quiet closes swallow DeviceError so they can run on cleanup paths while another failure is
// being thrown. The pending flag is cleared even when closing fails, so the watchdog stops waiting
// for that stream.
void RunController::QuietCloseOutput() {
  try {
    devices_.CloseOutput();
  } catch (const DeviceError&) {
  }
  playbackPending_ = false;
}

void RunController::QuietCloseInput() {
  try {
    devices_.CloseInput();
  } catch (const DeviceError&) {
  }
  recordingPending_ = false;
}

// Unlike the closes, this leaves recordingPending_ as it is; it is cleared when the recording
// finishes or the input is closed.
void RunController::QuietStopRecording() {
  try {
    devices_.StopRecording();
  } catch (const DeviceError&) {
  }
}

// The timeout is the expected stream duration plus kStallSeconds of slack, converted to
// milliseconds; QTimer::start restarts a timer that is already running.
void RunController::ArmWatchdog(double seconds) { watchdog_.start(int((seconds + kStallSeconds) * 1000.0)); }

void RunController::OnWatchdog() {
  // A timeout that arrives after both streams have ended is ignored.
  if (!playbackPending_ && !recordingPending_) return;
  // A playback fault takes precedence. The recording is asked only when playback reported none,
  // and the plain "stalled" text is used when neither stream has a fault.
  DeviceFault fault = playbackPending_ ? devices_.StreamFault(false) : DeviceFault{};
  if (fault.empty() && recordingPending_) fault = devices_.StreamFault(true);
  const std::string text = fault.empty() ? ui_.words(said::kStalled) : Worded(fault, ui_);
  // A stall handler, when set, decides what happens; otherwise the run is aborted here.
  if (onStall)
    onStall(text);
  else
    Abort();
}

// ---------------------------------------------------------------- state

void RunController::Enter(RunPhase next) { phase_ = next; }

// Two separate ifs: Measuring becomes Finishing and Cancelling becomes Cancelled. Calibrating and
// every other phase stay unchanged.
void RunController::PlaybackEnded() {
  if (phase_ == RunPhase::Measuring) Enter(RunPhase::Finishing);
  if (phase_ == RunPhase::Cancelling) Enter(RunPhase::Cancelled);
}

void RunController::Finish() {
  QuietCloseOutput();
  QuietCloseInput();
  // Dropping the signal here also ends calibration replays, which play run_.signal again.
  run_.signal.reset();
  run_.CloseProgress();
  Enter(RunPhase::Idle);
}

void RunController::Abort() {
  // Only an open run is marked Failed, so a run already marked Cancelled stays Cancelled.
  if (end_ == RunEnd::Open) end_ = RunEnd::Failed;
  watchdog_.stop();
  progress_.StopAnimation();
  if (levelWindow_) {
    levelWindow_ = false;
    if (display_) display_->ClosePlaybackLevelWindow();
  }
  // Checked before Finish, which resets the phase to Idle and would hide that calibration was
  // running.
  if (phase_ == RunPhase::Calibrating && display_) display_->EndAdjustment();
  // Devices that no longer answer are let go by the devices themselves.
  Finish();
}

// The guard records the number of exceptions already in flight, so its destructor aborts only when
// a new exception is unwinding through the guarded scope. A normal return leaves the run
// untouched.
RunController::AbortGuard::AbortGuard(RunController& controller)
    : controller_(controller), exceptions_(std::uncaught_exceptions()) {}

RunController::AbortGuard::~AbortGuard() {
  if (std::uncaught_exceptions() > exceptions_) controller_.Abort();
}

RunFailure RunController::Failure(const SaidText& sentence, const std::string& detail) const {
  return RunFailure(WithArgument(ui_.words(sentence), detail));
}

void RunController::ThrowOnStreamFault(bool input, const SaidText& sentence) {
  // Called before a stream's data is taken, so a faulty stream fails the step with the device's
  // own wording.
  const DeviceFault fault = devices_.StreamFault(input);
  // What was played or recorded is incomplete: nothing of it is used.
  if (!fault.empty()) throw Failure(sentence, Worded(fault, ui_));
}

// ---------------------------------------------------------------- Start

void RunController::Start(const std::vector<int32_t>& selection, const std::optional<std::string>& path,
                          int32_t mode) {
  // Writing the signal to a file opens no device and returns without entering any run phase.
  if (path) {
    WriteTestSignalFile(selection, *path);
    return;
  }
  // Prepare runs before the guard exists: its own failure sets end_ to Failed and throws without
  // calling Abort.
  Prepare(selection, mode);
  AbortGuard guard(*this);
  PrepareTests();

  // Prepare throws when nothing is selected, so front() always has an element here.
  const bool calibrating = run_.selected.front() == kTestCalibrat;
  if (calibrating) {
    TestCalibrat& cal = calibrationTest();
    cal.length = CalibrationLength(float(devices_.output.sampleRate));
    run_.signal = run_.MakeCalibrationSignal(mode != kModeLoopback);
    calibration_.Begin();
    Enter(RunPhase::Calibrating);
  } else if (mode != kModeRecordingOnly) {
    ComposeSignal();
    run_.ProgressText(said::kStartingDuplex);
    run_.ProgressPercent(4);
  }

  if (mode == kModeRecordingOnly)
    StartRecordingOnly(calibrating);
  else if (mode == kModePlaybackOnly)
    StartPlaybackOnly(calibrating);
  else
    StartLoopback(calibrating);
}

// end_ is reopened first, so a new run never inherits the previous Failed or Cancelled state.
void RunController::Prepare(const std::vector<int32_t>& selection, int32_t mode) {
  end_ = RunEnd::Open;
  run_.mode = mode;
  run_.Select(selection);
  // An empty selection yields the "no test selected" line; otherwise CheckTestOptions returns a
  // line only when the options do not fit the output rate and the selection.
  std::optional<SaidLine> why = run_.selected.empty()
                                    ? SaidLine{said::kNoTestSelected, {}}
                                    : CheckTestOptions(run_.options(), devices_.output.sampleRate, run_.selected);
  if (!why) return;
  end_ = RunEnd::Failed;
  throw RunFailure(Words(ui_, *why));
}

void RunController::PrepareTests() {
  run_.SetStreamFormats(devices_.output, devices_.input);
  run_.ClearResults();
  run_.FillTestParameters();
  Enter(RunPhase::Idle);
}

void RunController::ComposeSignal() {
  run_.OpenProgress();
  run_.ProgressText(said::kGeneratingSignals);
  run_.ProgressPercent(0);
  run_.ComposeTestSignal();
}

void RunController::StartCalibrationRecording() {
  // The recording is 2.4 calibration lengths; for example, a length of 48000 records 115200
  // frames.
  const int32_t frames = int32_t(double(calibrationTest().length) * 2.4);
  lastRecordingFrames_ = frames;
  devices_.StartRecording(frames);
  // The pending flag is set only after StartRecording returns, so a failed start never makes the
  // watchdog wait for it.
  recordingPending_ = true;
  ArmWatchdog(Seconds(frames, devices_.input.sampleRate));
}

void RunController::StartRecordingOnly(bool calibrating) {
  run_.OpenProgress();
  if (!calibrating) {
    run_.ProgressText(said::kPrepareToFeed);
    run_.ProgressPercent(0);
    run_.PrepareForAnalysis(devices_.input);
    run_.ProgressPercent(5);
  }
  run_.ProgressText(said::kStartingRecording);
  try {
    devices_.OpenInput();
  } catch (const DeviceError& e) {
    // Open failures carry only the device's wording; failures after the open are wrapped in the
    // "recording start failed" sentence below.
    throw RunFailure(Worded(e.fault(), ui_));
  }
  try {
    if (calibrating) {
      run_.ProgressText(said::kRecording);
      run_.ProgressPercent(5);
      StartCalibrationRecording();
      run_.ProgressText(said::kAdjustingLevels);
      run_.ProgressPercent(10);
      // Calibration returns here, still in the Calibrating phase set by Start, without the
      // progress animation.
      return;
    }
    run_.ProgressText(said::kFeedNow);
    // Twice the length of the test block is recorded; for example, testsLength 480000 gives 960000
    // frames.
    lastRecordingFrames_ = 2 * run_.testsLength;
    devices_.StartRecording(lastRecordingFrames_);
    recordingPending_ = true;
    ArmWatchdog(Seconds(lastRecordingFrames_, devices_.input.sampleRate));
  } catch (const DeviceError& e) {
    throw Failure(said::kRecordingStartFailed, Worded(e.fault(), ui_));
  }
  // The bar moves toward 85% over the recording's duration in seconds, computed from the input
  // rate.
  progress_.AnimateTo(85, 2.0f * float(run_.testsLength) / float(devices_.input.sampleRate));
  Enter(RunPhase::Measuring);
}

void RunController::StartPlaybackOnly(bool calibrating) {
  try {
    devices_.OpenOutput();
  } catch (const DeviceError& e) {
    throw RunFailure(Worded(e.fault(), ui_));
  }
  try {
    devices_.Play(*run_.signal);
    playbackPending_ = true;
    ArmWatchdog(Seconds(run_.signal->count(), devices_.output.sampleRate));
  } catch (const DeviceError& e) {
    throw Failure(said::kPlaybackStartFailed, Worded(e.fault(), ui_));
  }
  if (calibrating) {
    run_.OpenProgress();
    run_.ProgressText(said::kPlayingCalibration);
    run_.ProgressPercent(5);
    OpenPlaybackLevelWindow();
    return;
  }
  // Only the test signal is dropped. During calibration run_.signal stays, because
  // OnPlaybackFinished plays it again while the level window is open.
  run_.signal.reset();  // the device plays its own copy
  run_.ProgressText(said::kPlayingTestSignal);
  run_.ProgressPercent(5);
  progress_.AnimateTo(85, float(run_.testsLength) / float(devices_.input.sampleRate));
  Enter(RunPhase::Measuring);
}

void RunController::OpenPlaybackLevelWindow() {
  levelWindow_ = true;
  // The display clears levelWindow_ through this callback when its window closes, which ends the
  // replays.
  if (display_) display_->OpenPlaybackLevelWindow([this] { levelWindow_ = false; });
}

void RunController::StartLoopback(bool calibrating) {
  try {
    OpenDuplex();
  } catch (const RunFailure& e) {
    throw Failure(said::kDuplexOpenFailed, e.what());
  }
  try {
    StartDuplex(*run_.signal);
  } catch (const RunFailure& e) {
    throw Failure(said::kDuplexStartFailed, e.what());
  }
  if (calibrating) return;  // the signal is played again for every block
  run_.signal.reset();
  run_.ProgressText(said::kPlayingAndRecording);
  run_.ProgressPercent(5);
  progress_.AnimateTo(85, float(run_.testsLength) / float(devices_.input.sampleRate));
  // Of the three modes, only loopback offers Cancel at this point.
  progress_.EnableCancel(true);
  Enter(RunPhase::Measuring);
}

void RunController::OpenDuplex() {
  try {
    // The input opens first, so a failing output needs just the input closed again.
    devices_.OpenInput();
  } catch (const DeviceError& e) {
    throw RunFailure(Worded(e.fault(), ui_));
  }
  try {
    devices_.OpenOutput();
  } catch (const DeviceError& e) {
    // The input opened: it must not stay open after the failure.
    QuietCloseInput();
    throw RunFailure(Worded(e.fault(), ui_));
  }
}

void RunController::StartDuplex(const Waveform& signal) {
  // The recording is the signal plus four seconds at the signal's rate; for example, 480000 frames
  // at 48000 Hz give 672000 frames.
  const int32_t frames = signal.count() + 4 * int32_t(signal.sampleRate());
  lastRecordingFrames_ = frames;
  try {
    // Recording starts before playback. If play fails, the recording is stopped before both
    // devices are closed.
    devices_.StartRecording(frames);
    recordingPending_ = true;
  } catch (const DeviceError& e) {
    QuietCloseOutput();
    QuietCloseInput();
    throw Failure(said::kDuplexRecordFailed, Worded(e.fault(), ui_));
  }
  try {
    devices_.Play(signal);
    playbackPending_ = true;
    ArmWatchdog(Seconds(frames, devices_.input.sampleRate));
  } catch (const DeviceError& e) {
    QuietStopRecording();
    QuietCloseOutput();
    QuietCloseInput();
    throw Failure(said::kDuplexPlayFailed, e.what());
  }
}

// ---------------------------------------------------------------- completion

void RunController::OnPlaybackFinished() {
  // The pending flag and the phase are updated before the guard exists, so they hold even when the
  // code below throws.
  playbackPending_ = false;
  PlaybackEnded();
  AbortGuard guard(*this);
  // On any exit the watchdog stops only once neither stream is pending; in loopback the recording
  // is usually still pending, so the timer keeps running.
  ScopeExit disarm([this] {
    if (!playbackPending_ && !recordingPending_) watchdog_.stop();
  });
  ThrowOnStreamFault(false, said::kFinishPlaybackFailed);
  const bool calibrating = phase_ == RunPhase::Calibrating;
  if (!calibrating) {
    progress_.EnableCancel(false);
    progress_.StopAnimation();
    run_.ProgressText(said::kFinishingDuplex);
    run_.ProgressPercent(85);
  }
  try {
    devices_.ReleasePlayback();
    // During calibration the output stays open so the signal can be played again.
    if (!calibrating) devices_.CloseOutput();
  } catch (const DeviceError& e) {
    if (run_.mode == kModeLoopback) QuietStopRecording();
    throw Failure(said::kFinishPlaybackFailed, Worded(e.fault(), ui_));
  }

  // In loopback the recording is stopped and OnRecordingFinished takes over; nothing else happens
  // here.
  if (run_.mode == kModeLoopback) {
    try {
      devices_.StopRecording();
    } catch (const DeviceError& e) {
      throw Failure(said::kFinishRecordingFailed, Worded(e.fault(), ui_));
    }
    return;
  }
  if (!calibrating) run_.CloseProgress();
  // Calibrating stays as it is; only a finished or cancelled measurement returns to Idle.
  if (phase_ == RunPhase::Finishing || phase_ == RunPhase::Cancelled) Enter(RunPhase::Idle);

  // Playback-only calibration plays the signal again for as long as the level window is open; once
  // it is closed, the run ends through Finish.
  if (run_.mode == kModePlaybackOnly && calibrating) {
    if (display_) display_->CalibrationSignalPlayed();
    if (levelWindow_) {
      try {
        devices_.Play(*run_.signal);
        playbackPending_ = true;
        ArmWatchdog(Seconds(run_.signal->count(), devices_.output.sampleRate));
        return;
      } catch (const DeviceError& e) {
        throw Failure(said::kPlaybackStartFailed, Worded(e.fault(), ui_));
      }
    }
    Finish();
  }
}

RecordingOutcome RunController::OnRecordingFinished() {
  recordingPending_ = false;
  AbortGuard guard(*this);
  ScopeExit disarm([this] {
    if (!playbackPending_ && !recordingPending_) watchdog_.stop();
  });
  const bool calibrating = phase_ == RunPhase::Calibrating;

  if (run_.mode == kModeRecordingOnly) {
    // With no playback, this call takes Measuring to Finishing or Cancelling to Cancelled before
    // the recording is stopped.
    PlaybackEnded();  // nothing plays here: the recording is the measurement
    try {
      devices_.StopRecording();
    } catch (const DeviceError& e) {
      throw Failure(said::kFinishRecordingFailed, Worded(e.fault(), ui_));
    }
  }
  ThrowOnStreamFault(true, said::kFinishRecordingFailed);
  std::unique_ptr<Waveform> recording = devices_.GetRecording();
  if (!recording) throw Failure(said::kFinishRecordingFailed, ui_.words(said::kNotRecorded));

  if (calibrating) {
    TestCalibrat& cal = calibrationTest();
    calibration_.Analyze(*recording, devices_.useMono != 0);
    recording.reset();
    // Until the calibration test reports done, another round starts: loopback plays and records
    // again, while the other modes record again.
    if (!cal.done) {
      if (run_.mode == kModeLoopback) {
        try {
          StartDuplex(*run_.signal);
        } catch (const RunFailure& e) {
          throw Failure(said::kDuplexStartFailed, e.what());
        }
      } else {
        try {
          StartCalibrationRecording();
        } catch (const DeviceError& e) {
          throw Failure(said::kRecordingStartFailed, Worded(e.fault(), ui_));
        }
      }
    } else {
      calibrationCancelled_ = cal.cancelled;
      Finish();
    }
    return RecordingOutcome::Calibration;
  }

  // Cancellation is read before Enter resets the phase to Idle.
  const bool cancelled = phase_ == RunPhase::Cancelled || phase_ == RunPhase::Cancelling;
  Enter(RunPhase::Idle);
  try {
    devices_.CloseInput();
  } catch (const DeviceError& e) {
    throw Failure(said::kFinishRecordingFailed, Worded(e.fault(), ui_));
  }
  if (cancelled) {
    recording.reset();
    run_.CloseProgress();
    return RecordingOutcome::Cancelled;
  }

  // The hook sees the recording before the analysis moves it away.
  if (onRecording) onRecording(*recording);
  const GlobalOptions& o = run_.options();
  // The save is offered only when seven tests are selected, or when the first selected test is
  // kTestFRS.
  if (o.saveWav && (run_.selected.size() == 7 || run_.selected.front() == kTestFRS)) {
    // Proposed with its ending, so that the dot of "44.1kHz" is not taken for one.
    std::string name = "Result_" + RateText(int32_t(std::lround(recording->sampleRate()))) + ".wav";
    // When RateText gives "44.1 kHz", the name becomes "Result_44.1kHz.wav".
    name.erase(name.find(" kHz"), 1);
    if (auto chosen =
            ui_.chooseSaveFile(ui_.words(said::kSaveRecordingTitle), name, {{ui_.words(said::kWavFiles), "*.wav"}})) {
      run_.lastFolder = FolderOf(*chosen);
      // The file carries the rate it was recorded at, so it analyses as recorded.
      const std::optional<RiffChunk> description = run_.SignalChunkOfSelection();
      // The file takes the bit depth and channel count from the output format; a failed write is
      // only reported, and the analysis still runs.
      if (!WriteWavFile(*chosen, *recording, devices_.output.bits, devices_.output.channels,
                        description ? &*description : nullptr))
        TellRunNotice(ui_, {RunNoticeKind::WavNotWritten});
    }
  }
  bool analysed = false;
  try {
    RunJob([&] { analysed = run_.AnalyzeRecording(std::move(*recording)); });
  } catch (const RunFailure&) {
    // A RunFailure from the analysis ends with no results; a cancelled job clears partial results
    // and reports Cancelled.
    run_.CloseProgress();  // the analysis has told the user already
    return RecordingOutcome::NoResults;
  } catch (const WorkCancelled&) {
    run_.ClearResults();
    run_.CloseProgress();
    return RecordingOutcome::Cancelled;
  }
  if (!analysed) return RecordingOutcome::NoResults;
  run_.CloseProgress();
  // Results are reported when any slot from 1 through 9 holds a result; slot 0 is not checked.
  for (int k = 1; k <= 9; ++k)
    if (run_.results[size_t(k)]) return RecordingOutcome::Results;
  return RecordingOutcome::NoResults;
}

void RunController::Cancel() {
  // A running background job takes precedence: only the job is cancelled, and the devices are left
  // alone.
  if (BackgroundJob* job = job_.load()) {
    end_ = RunEnd::Cancelled;
    job->Cancel();
    return;
  }
  if (!running()) return;
  end_ = RunEnd::Cancelled;
  run_.ProgressText(said::kCancelling);
  Enter(RunPhase::Cancelling);
  try {
    // The stopped stream's completion handler then finds the Cancelling phase and turns it into
    // Cancelled.
    if (run_.mode == kModeRecordingOnly)
      devices_.StopRecording();
    else
      devices_.StopPlayback();
  } catch (const DeviceError& e) {
    throw Failure(said::kCancelFailed, Worded(e.fault(), ui_));
  }
}

// ---------------------------------------------------------------- files

bool RunController::SaveCalibrationFile(const std::string& path) {
  // The current device formats are copied into run_ before saving, as AnalyzeWavFileRun also does.
  run_.outputFormat = devices_.output;
  run_.inputFormat = devices_.input;
  return run_.SaveCalibrationFile(path);
}

bool RunController::WriteTestSignalFile(const std::vector<int32_t>& selection, const std::string& path) {
  Prepare(selection, kModeLoopback);
  AbortGuard guard(*this);
  PrepareTests();
  // Declared after the guard, so it runs first on the way out: the signal is dropped and progress
  // closed, on success and on failure alike.
  ScopeExit done([this] {
    run_.signal.reset();
    run_.CloseProgress();
  });
  bool written = false;
  try {
    RunJob([&] {
      ComposeSignal();
      run_.ProgressText(said::kWritingWav);
      run_.ProgressPercent(50);
      const std::optional<RiffChunk> description = run_.SignalChunkOfSelection();
      written = WriteWavFile(path, *run_.signal, devices_.output.bits, devices_.output.channels,
                             description ? &*description : nullptr);
      run_.ProgressPercent(100);
    });
  } catch (const WorkCancelled&) {
    return false;  // the file's old contents, if any, stay
  }
  if (!written) TellRunNotice(ui_, {RunNoticeKind::WavNotWritten});
  return written;
}

AnalysisOutcome RunController::AnalyzeWavFileRun(const std::vector<int32_t>& selection, const std::string& path) {
  run_.outputFormat = devices_.output;
  run_.inputFormat = devices_.input;
  AnalysisOutcome outcome = AnalysisOutcome::Failed;
  try {
    RunJob([&] { outcome = run_.AnalyzeWavFileRun(selection, path); });
  } catch (const WorkCancelled&) {
    // A cancelled analysis leaves no partial results; progress is closed on every path.
    run_.ClearResults();
    outcome = AnalysisOutcome::Cancelled;
  }
  run_.CloseProgress();
  return outcome;
}

void RunController::RunJob(const std::function<void()>& work) {
  // Without a runner, the work runs in place through RunInPlace.
  const WorkRunner& run = runner ? runner : WorkRunner(RunInPlace);
  run([&] {
    // job_ holds whatever BackgroundJob::Current() reports inside the runner, and Cancel reads it.
    // The ScopeExit clears it even when the work throws.
    job_.store(BackgroundJob::Current());
    ScopeExit forget([this] { job_.store(nullptr); });
    // The run's progress window may be open already: Cancel now stops the job.
    if (job_.load()) RunOnThreadOf(&progress_, [this] {
        if (progress_.isOpen()) progress_.EnableCancel(true);
      });
    work();
  });
}

}  // namespace tsaa
