// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli run: a measurement through the sound devices, as the desktop
// program's three run buttons make it: loopback (play and record at once),
// playback only (another machine records) or recording only (another machine
// plays). Ctrl-C is the progress window's Cancel.

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/base/atomic_file.h"
#include "app/base/language.h"
#include "app/cli/cli_analysis_outputs.h"
#include "app/cli/cli_audio.h"
#include "app/cli/cli_command.h"
#include "app/cli/cli_interaction.h"
#include "app/cli/cli_output.h"
#include "app/cli/cli_results.h"
#include "app/cli/cli_settings.h"
#include "app/run/library_binding.h"
#include "app/run/run_session.h"
#include "app/run/run_words.h"
#include "app/run/wav_file.h"

namespace tsaa::cli {

namespace {

// Used when --passes is absent: at most this many level readings before the adjustment ends, or
// this many plays of the calibration signal in a playback-only run.
constexpr int kDefaultPasses = 5;

// Counts SIGINT and SIGTERM deliveries. The handler only increments it; the Qt timer in Run and
// the InterruptDeadline thread read it and do the actual work.
std::atomic<int> g_interrupts{0};

// Only an atomic increment happens inside the handler, so nothing here touches Qt, stdio or locks.
void OnInterrupt(int) { g_interrupts.fetch_add(1); }

// The first Ctrl-C ends the run within a second, even when a sound server
// that stopped answering, or the analysis, keeps the event loop from turning:
// a second after it, if the run has not ended by then, the process ends here,
// before anything has been saved.
class InterruptDeadline {
 public:
  // The watching thread starts as soon as the object exists. thread_ is declared last, and members
  // are built in declaration order, so lock_, wake_ and over_ exist before Watch runs.
  InterruptDeadline() : thread_([this] { Watch(); }) {}
  // Joining here matters because a std::thread destroyed while still joinable ends the program
  // with std::terminate.
  ~InterruptDeadline() { Disarm(); }
  InterruptDeadline(const InterruptDeadline&) = delete;
  InterruptDeadline& operator=(const InterruptDeadline&) = delete;

  // The run is over: from here on the command ends on its own.
  void Disarm() {
    {
      // over_ is set under the lock so Watch's wait predicate cannot miss it between its check and
      // its sleep.
      std::lock_guard<std::mutex> hold(lock_);
      over_ = true;
    }
    wake_.notify_all();
    // The joinable test makes a second call a no-op. Run calls Disarm itself, and the destructor
    // calls it again.
    if (thread_.joinable()) thread_.join();
  }

 private:
  // A signal handler cannot notify a condition variable, so the count is polled every 20 ms. After
  // the first interrupt the thread grants 950 ms more, then writes with write() and leaves with
  // _exit. That skips destructors and atexit handlers, so no file is saved.
  void Watch() {
    std::unique_lock<std::mutex> lock(lock_);
    // The predicate form returns true once over_ is set. The loop keeps waiting while it is false
    // and no interrupt has been counted.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return over_; }))
      if (g_interrupts.load() > 0) break;
    // This is reached when Disarm came before any interrupt; the thread ends quietly.
    if (over_) return;
    if (wake_.wait_for(lock, std::chrono::milliseconds(950), [this] { return over_; })) return;
    // sizeof counts the terminating null, hence the "- 1" in the write below.
    static constexpr char kText[] = "tsaa-cli run: cancelled: the devices did not stop in time; nothing saved\n";
    (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
    ::_exit(kExitFailure);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool over_ = false;
  std::thread thread_;
};

// The level dialog on the command line: each pass prints the levels and the
// verdict; the adjustment ends ("Start test") as soon as the levels are good
// or after the set number of passes.
class CliLevelDisplay : public LevelAdjustmentDisplay {
 public:
  // passes_ bounds both the readings shown before the dialog is closed and the calibration plays
  // counted in the playback-only case.
  explicit CliLevelDisplay(int passes) : passes_(passes) {}

  void OpenLevelDialog(std::function<void(int)> onClose) override { onClose_ = std::move(onClose); }
  // The dialog is closed with button 1 when a reading is good, or on the last allowed reading. For
  // example, with passes 5 and levels never good, the fifth reading closes it. The onClose_ test
  // makes later readings print only.
  void ShowLevels(const CalibrationReading& r) override {
    ++shown_;
    std::fprintf(stderr,
                 "Levels %d/%d: left %s dB, right %s dB; leakage L<-R %s, L->R %s; distortion left %s, right %s; %s\n",
                 shown_, passes_, r.leftText.c_str(), r.rightText.c_str(), r.leakLeft ? "yes" : "no",
                 r.leakRight ? "yes" : "no", r.distortionLeft ? "yes" : "no", r.distortionRight ? "yes" : "no",
                 OneLine(r.summaryText).c_str());
    if ((r.levelsOk || shown_ >= passes_) && onClose_) Close(1);
  }
  // The command line has nothing to draw for the spectrum and nothing to do when the adjustment
  // ends.
  void ShowCalibrationSpectrum(const SpectrumData&, const std::string&) override {}
  void EndAdjustment() override {}
  void OpenPlaybackLevelWindow(std::function<void()> onDone) override {
    onDone_ = std::move(onDone);
    std::fprintf(stderr, "Playing the calibration signal %d times; adjust the levels on the recording side.\n",
                 passes_);
  }
  void ClosePlaybackLevelWindow() override { onDone_ = nullptr; }
  // Counts plays. The callback is moved out and cleared before it is called, so it fires once even
  // if it leads to another play.
  void CalibrationSignalPlayed() override {
    if (++played_ >= passes_ && onDone_) {
      auto done = std::move(onDone_);
      onDone_ = nullptr;
      done();
    }
  }
  // Ctrl-C during the adjustment: its Cancel button.
  void Interrupt() {
    if (onClose_) Close(2);
    if (onDone_) {
      played_ = passes_;
      CalibrationSignalPlayed();
    }
  }

 private:
  // Clearing onClose_ before the call keeps a new callback intact if the called one stores it
  // through OpenLevelDialog.
  void Close(int button) {
    auto close = std::move(onClose_);
    onClose_ = nullptr;
    close(button);
  }
  int passes_;
  int shown_ = 0;
  int played_ = 0;
  std::function<void(int)> onClose_;
  std::function<void()> onDone_;
};

// When ListLanguages reports nothing, no language is loaded. A stored language that FindLanguage
// cannot find (index < 0) falls back to entry 0.
void LoadLanguageFor(const Settings& settings) {
  if (!ListLanguages()) return;
  int index = FindLanguage(settings.language);
  LoadLanguage(index < 0 ? 0 : index);
}

// Parses the options, loads the settings, test library and devices, then starts the chosen mode.
// It runs the Qt event loop with Ctrl-C handling until the session stops being active, then turns
// the handed-over results into an AnalysisReport to print and save. The return value is the exit
// status.
int Run(const Args& args) {
  SettingsFlags settingsFlags;
  AudioFlags audio;
  std::string modeName;
  bool adjust = false;
  int passes = kDefaultPasses;
  ResultOutputs resultOutputs;
  AnalysisOutputs outputs;
  std::string recordingPath;
  // Each Take* helper advances i past any value it consumes. An argument that no helper takes is a
  // usage error.
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--adjust-levels") {
      adjust = true;
    } else if (TakeResultOutputFlag(args, i, resultOutputs)) {
    } else if (TakeValue(args, i, "--mode", value)) {
      modeName = value;
    } else if (TakeValue(args, i, "--passes", value)) {
      passes = ParseInt(value, "number of passes");
      if (passes < 1) throw UsageError("--passes needs at least 1");
    } else if (TakeAnalysisOutputFlag(args, i, outputs)) {
    } else if (TakeValue(args, i, "--save-recording", value)) {
      recordingPath = value;
    } else if (!TakeAudioFlag(args, i, audio) && !TakeSettingsFlag(args, i, settingsFlags)) {
      throw UsageError("unknown option '" + args[i] + "'");
    }
  }
  // mode stays -1 when --mode is missing or is not one of the three exact, case-sensitive names.
  int32_t mode = -1;
  if (modeName == "loopback") mode = kModeLoopback;
  if (modeName == "playback") mode = kModePlaybackOnly;
  if (modeName == "record") mode = kModeRecordingOnly;
  if (mode < 0) throw UsageError("--mode must be loopback, playback or record");
  // A playback-only run produces neither results nor a recording, so every flag that would write
  // them is refused before any device is opened.
  if (mode == kModePlaybackOnly &&
      (!outputs.savePath.empty() || !outputs.reportPath.empty() || outputs.checkLimits || !recordingPath.empty() ||
       resultOutputs.json || !resultOutputs.csvFolder.empty()))
    throw UsageError("a playback-only run has no results or recording");

  // Bad settings, a bad --set or a bad --tests value fail here, before the audio devices are
  // opened.
  Settings settings = LoadSettings(settingsFlags);
  const std::vector<int32_t> selection = Selection(settings, settingsFlags.tests);
  LoadLanguageFor(settings);
  TestLibrary library;
  LoadTestLibrary(library);
  CliInteraction ui(true);
  AudioRig rig(settings.allAlsaDevices);
  std::vector<std::string> deviceWarnings = ApplyAudio(rig.manager, settings, audio);
  // Resampling warnings are printed now and also kept, so the report's warnings list carries them
  // too.
  for (std::string& warning : rig.manager.ResamplingWarnings()) {
    std::fprintf(stderr, "tsaa-cli: warning: %s\n", warning.c_str());
    deviceWarnings.push_back(std::move(warning));
  }
  // Only loopback checks the options against the selection; the other two modes check them against
  // all nine catalogue entries.
  CheckOptionsFor(rig.manager.output.sampleRate,
                  mode == kModeLoopback ? selection : std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9});
  if (!recordingPath.empty()) {
    // Found out now, not after a run whose recording would then be lost.
    AtomicFile probe(recordingPath);
    // The Failure comes before any signal is played.
    if (!probe.Open()) throw Failure("Cannot write WAV file! (" + recordingPath + ")");
  }

  RunTests run(library, ui, Options());
  // AdaptToRate gives 1 when the stored testType is 0.
  run.adaptToRate = AdaptToRate(settings);
  RunController controller(run, rig.manager, ui);
  // levels lives in Run's scope and outlives the run, since the controller keeps only its address.
  CliLevelDisplay levels(passes);
  controller.setLevelDisplay(&levels);
  bool recordingSaved = false;
  if (!recordingPath.empty())
    controller.onRecording = [&](const Waveform& w) {
      // The stimulus description chunk goes into the WAV file when the selection provides one;
      // otherwise null is passed.
      const std::optional<RiffChunk> description = run.SignalChunkOfSelection();
      recordingSaved = WriteWavFile(recordingPath, w, rig.manager.output.bits, rig.manager.output.channels,
                                    description ? &*description : nullptr);
      if (!recordingSaved) TellRunNotice(ui, {RunNoticeKind::WavNotWritten});
    };

  std::optional<ResultSet> results;
  PolarityFlags polarity;
  std::string deviceName;
  RunSessionHooks hooks;
  // The handover copies the result set, polarity and device name. If it never happens, results
  // stays empty, which later lines treat as a failure.
  hooks.handOver = [&](const ResultSet& set, PolarityFlags flags, const std::string& name) {
    results = set;
    polarity = flags;
    deviceName = name;
  };
  RunSession session(controller, ui, hooks);
  session.Connect(rig.events);
  session.adjustLevels = adjust;
  // All tests are cleared first. Then only selected indices from 1 to 9 are enabled, each at
  // position k - 1.
  session.enabledTests.fill(false);
  for (int32_t k : selection)
    if (k >= 1 && k <= 9) session.enabledTests[size_t(k - 1)] = true;

  std::fprintf(stderr, "Output: %s\nInput:  %s\n%d Hz, format %d\n",
               rig.manager.Outputs()[size_t(rig.manager.output.deviceIndex)].name,
               rig.manager.Inputs()[size_t(rig.manager.input.deviceIndex)].name, rig.manager.output.sampleRate,
               rig.manager.output.bits);
  // Without level adjustment, a recording-only run starts recording at once, so the user is
  // prompted now.
  if (mode == kModeRecordingOnly && !adjust) std::fprintf(stderr, "Recording... feed the test signal now.\n");

  // The loop quits only on a finished signal that leaves the session inactive.
  QObject::connect(&session, &RunSession::finished, [&] {
    if (!session.Active()) QCoreApplication::quit();
  });
  // Ctrl-C: the Cancel of the run (or of the level adjustment); a second one
  // ends the process at once.
  g_interrupts = 0;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  QTimer interruptPoll;
  int handled = 0;
  // The Qt-side work happens on the event loop, every 50 ms. handled remembers the count already
  // acted on, so interrupts that arrive close together are handled once.
  QObject::connect(&interruptPoll, &QTimer::timeout, [&] {
    if (g_interrupts.load() == handled) return;
    handled = g_interrupts.load();
    // Only SIGINT goes back to its default. A further SIGTERM is still caught and only prints
    // "Cancelling..." again.
    std::signal(SIGINT, SIG_DFL);
    std::fprintf(stderr, "Cancelling...\n");
    // While tests run, the session's own cancel is used. Otherwise the run is in level adjustment:
    // it is marked failed, the tests that would follow are dropped, and Cancel is pressed on the
    // level display.
    if (controller.running()) {
      session.OnCancel();
    } else {
      session.runFailed = 1;
      session.runTestsAfterLevels = 0;
      levels.Interrupt();
    }
  });
  interruptPoll.start(50);
  // The deadline is armed only after the handlers and the poll timer are in place.
  InterruptDeadline deadline;

  if (mode == kModeLoopback) session.RunLoopback();
  if (mode == kModePlaybackOnly) session.RunPlaybackOnly();
  if (mode == kModeRecordingOnly) session.RunRecordingOnly();
  // If the Run call already left the session inactive, the event loop is never entered.
  if (session.Active()) QCoreApplication::exec();
  interruptPoll.stop();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // Disarm joins the watching thread, so no _exit can come once this returns.
  deadline.Disarm();

  // A Ctrl-C during the analysis is noticed here: its results are not used.
  if (handled > 0 || g_interrupts.load() > 0) throw Failure("cancelled: no analysis, devices closed");
  // Every message has already been printed as it came: the failure is not repeated.
  const bool shown = !ui.messages().empty();
  // A run marked failed is an error only when no results came. The second argument of Failure says
  // whether the message was already printed.
  if (session.runFailed && !results) throw Failure(shown ? ui.failureLine() : "the run failed", shown);
  // A playback-only run ends here with success, before the result check, since it never has
  // results.
  if (mode == kModePlaybackOnly) {
    std::fprintf(stderr, "Playback finished.\n");
    return kExitOk;
  }
  if (!results) throw Failure(shown ? ui.failureLine() : "the run ended without results", shown);

  AnalysisReport report;
  report.command = "run";
  report.input.type = "devices";
  report.input.mode = modeName;
  // The playback side is recorded only for loopback. The recording side is filled for both
  // loopback and recording-only.
  if (mode == kModeLoopback)
    report.input.playback = DeviceSide{rig.manager.Outputs()[size_t(rig.manager.output.deviceIndex)].name,
                                       rig.manager.output.sampleRate, rig.manager.output.bits};
  report.input.recording = DeviceSide{rig.manager.Inputs()[size_t(rig.manager.input.deviceIndex)].name,
                                      rig.manager.input.sampleRate, rig.manager.input.bits};
  // The report's format is the input stream's format.
  report.format = rig.manager.input;
  report.polarityInverted = {polarity.left, polarity.right};
  report.warnings = deviceWarnings;
  for (const std::string& line : ui.lines()) report.warnings.push_back(line);
  // Catalogue entries 1 to 9 with a non-null result are added in catalogue order; entry k is read
  // from slot k - 1.
  for (int32_t k = 1; k <= 9; ++k)
    if (results->get(k - 1)) report.results.emplace_back(k, results->get(k - 1));
  // Adds what the recording check found and the selected tests that have no result.
  AddRecordingCheck(report, run.integrity, run.MissingResults());
  EmitResults(report, resultOutputs);

  // An empty --name takes the device name from the handover.
  if (outputs.name.empty()) outputs.name = deviceName;
  // DamagedStatus keeps FinishAnalysis's status when it is a failure. Otherwise it may turn a
  // success into kExitDamaged when problems were found.
  const int status =
      DamagedStatus(report, FinishAnalysis(outputs, modeName, report.results, report.polarityInverted, ProblemLines(report)));
  // The results are out and saved; the lost recording still fails the command.
  if (!recordingPath.empty() && !recordingSaved) throw Failure("the recording could not be saved: " + recordingPath);
  return status;
}

const Registrar kRegistrar(
    {"run",
     "--mode loopback|playback|record [--out DEV] [--in DEV] [--rate HZ] [--format CODE] [--jack-out PORT,PORT] "
     "[--jack-in PORT,PORT] [--tests LIST] "
     "[--adjust-levels [--passes N]] [--json[=FILE]] [--csv DIR] [--save FILE.sav] [--report FILE.htm] [--limits FILE] "
     "[--name TEXT] "
     "[--save-recording FILE.wav] [--config FILE] "
     "[--set KEY=VALUE]...",
     "measure through the sound devices: loopback, playback only or recording only", &Run, &DrawsReport});

}  // namespace

}  // namespace tsaa::cli
