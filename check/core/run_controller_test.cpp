// SPDX-License-Identifier: GPL-3.0-or-later
// The run flow against a fake device: the test delivers the completion events,
// so every state, failure text and closing step can be checked.
#include "app/run/run_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>

#include "app/audio/device_manager.h"
#include "app/base/global_options.h"
#include "app/base/language.h"
#include "app/run/library_binding.h"
#include "app/run/run_session.h"
#include "app/run/test_calibrat.h"
#include "core/fake_device.h"
#include "support/check_paths.h"
#include "support/core_app.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::FakeDevice;

// Rig calls this before it creates any Qt object, so that QObject connections and processEvents
// have an application to work with.
QCoreApplication& App() { return check::CoreApp(); }

// The library is loaded from check::libraryPath on the first call and then shared by every Rig in
// the process through the static.
TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(check::libraryPath());
  return library;
}

// Every expected failure text below ends with this string, right after the name of the failing
// call or the fault text.
const std::string kDeviceText = " \nDRIVER REPORTED: fake driver text";

// Answers the level dialog: "Start test" after `passes` blocks.
struct ScriptedLevels : LevelAdjustmentDisplay {
  int passes = 2;
  int shown = 0, played = 0;
  std::function<void(int)> onClose;
  std::function<void()> onDone;
  // Passed to the close callback. The default of 1 stands for "Start test", and the cancel case
  // below uses 2.
  int button = 1;
  void OpenLevelDialog(std::function<void(int)> close) override { onClose = std::move(close); }
  void ShowLevels(const CalibrationReading&) override {
    // The test is for equality, so the callback fires exactly once, when the count reaches passes.
    // Later readings only increase shown.
    if (++shown == passes) onClose(button);
  }
  void ShowCalibrationSpectrum(const SpectrumData&, const std::string&) override {}
  void EndAdjustment() override {}
  void OpenPlaybackLevelWindow(std::function<void()> done) override { onDone = std::move(done); }
  void ClosePlaybackLevelWindow() override {}
  void CalibrationSignalPlayed() override {
    // Counts plays the same way as ShowLevels counts readings, and closes the playback-only level
    // window once.
    if (++played == passes) onDone();
  }
};

// Members are built in declaration order. run needs the library, ui and the global options.
// controller needs run, manager and ui. session comes last because Hooks() captures this and
// writes into handed, names and enables.
struct Rig {
  check::RecordingInteraction ui;
  AudioDeviceManager manager{nullptr};
  // Non-owning. The manager owns the device after BuildDeviceLists, so this pointer is valid for
  // the Rig's lifetime.
  FakeDevice* device = nullptr;
  RunTests run{Library(), ui, Options()};
  RunController controller{run, manager, ui};
  ScriptedLevels levels;
  std::vector<ResultSet> handed;
  std::vector<std::string> names;
  std::vector<bool> enables;
  RunSession session{controller, ui, Hooks()};

  Rig() {
    App();
    auto d = std::make_unique<FakeDevice>();
    device = d.get();
    std::vector<std::unique_ptr<CAbstractDevice>> kinds;
    kinds.push_back(std::move(d));
    manager.BuildDeviceLists(std::move(kinds));
    // The options are global and some tests change them (thdFrequency, saveWav), so each Rig
    // starts from the defaults.
    Options() = GlobalOptions{};
    controller.setLevelDisplay(&levels);
  }
  RunSessionHooks Hooks() {
    RunSessionHooks h;
    // With this on, the session warns about a sound server that converts the rate. The last test
    // checks that warning.
    h.sayConvertedRate = true;
    // Every enable and disable of the main window is recorded, so a test can check both the first
    // state and the final one.
    h.enableMainWindow = [this](bool e) { enables.push_back(e); };
    h.handOver = [this](const ResultSet& set, PolarityFlags, const std::string& name) {
      handed.push_back(set);
      names.push_back(name);
    };
    return h;
  }
  void Select(std::initializer_list<int> tests) {
    // Test numbers 1 to 9 map to indices 0 to 8, and any test not named is cleared first.
    session.enabledTests.fill(false);
    for (int k : tests) session.enabledTests[size_t(k - 1)] = true;
  }
  // The run counts as closed only when neither direction is still open.
  bool Closed() const { return !device->outputOpen && !device->inputOpen; }
  std::string LastMessage() const { return ui.messages.empty() ? "" : ui.messages.back().text; }
};

TEST(RunController, LoopbackRecordsFourSecondsMoreAndHandsOverResults) {
  Rig rig;
  rig.Select({1, 2, 3, 4, 5, 6, 7, 8, 9});
  rig.session.RunLoopback();
  ASSERT_TRUE(rig.controller.Active()) << rig.LastMessage();
  // The framed signal plus four seconds at 44100 Hz.
  const int32_t framed = rig.run.testsLength + FrameSamples(44100.0f);
  // The extra 176400 frames are four seconds at 44100 Hz.
  EXPECT_EQ(rig.device->recordFrames, framed + 176400);
  EXPECT_EQ(rig.controller.lastRecordingFrames(), framed + 176400);
  // The input is opened and recording is started before the output plays, so that the start of the
  // signal is captured.
  EXPECT_EQ(rig.device->calls[0], "OpenInput");
  EXPECT_EQ(rig.device->calls[1], "OpenOutput");
  EXPECT_EQ(rig.device->calls[2], "StartRecording");
  EXPECT_EQ(rig.device->calls[3], "Play");
  EXPECT_TRUE(rig.controller.running());
  EXPECT_FALSE(rig.run.signal.has_value());  // the device plays its own copy
  EXPECT_TRUE(rig.controller.progress().animating());
  // The main window is disabled once when the run starts and is not re-enabled until the run ends.
  EXPECT_EQ(rig.enables, std::vector<bool>{false});
  const auto& log = *rig.ui.progress.at(0);
  EXPECT_EQ(log.statuses, (std::vector<std::string>{"Generating test signals...", "Starting playback/recording...",
                                                     "Playback and recording..."}));
  EXPECT_EQ(log.cancelStates, (std::vector<bool>{false, true}));  // only a loopback run enables Cancel

  // When playback finishes, recording stops and the output closes. The input stays open until the
  // recorded data is read.
  rig.session.OnPlaybackDone();
  EXPECT_EQ(rig.device->Count("StopRecording"), 1);
  EXPECT_FALSE(rig.device->outputOpen);
  EXPECT_TRUE(rig.device->inputOpen);
  EXPECT_EQ(log.cancelStates.back(), false);
  EXPECT_FALSE(rig.controller.progress().animating());
  // Reading the data closes the input, ends the run and hands over one set. The set's name comes
  // from the fake device.
  rig.session.OnRecordingData();
  EXPECT_TRUE(rig.Closed());
  EXPECT_FALSE(rig.controller.Active());
  ASSERT_EQ(rig.handed.size(), 1u) << rig.LastMessage();
  EXPECT_EQ(rig.handed[0].count(), 9);
  EXPECT_EQ(rig.names[0], "[Fake] cable out");
  EXPECT_EQ(rig.enables.back(), true);
  EXPECT_TRUE(log.closed);
  // A late event of nothing started is ignored.
  rig.session.OnRecordingData();
  rig.session.OnPlaybackDone();
  EXPECT_EQ(rig.handed.size(), 1u);
  // GetRecording was called only once, so the late events above read nothing more.
  EXPECT_EQ(rig.device->Count("GetRecording"), 1);
}

struct FailureCase {
  const char* name;
  // The value for testingMode: 0 is loopback, 1 is playback only and 2 is recording only, as the
  // watchdog test below names them.
  int mode;
  // Either the name of a FakeDevice call to fail, or one of three special cases that the loop
  // handles differently.
  const char* failing;
  bool atStart;  // fails inside the command, else on the completion events
  std::string text;
};

TEST(RunController, EveryFailureTextClosesTheDevices) {
  const std::string d = kDeviceText;
  // Duplex failures put "AUDIO ERROR: " before the device text at the start, while the
  // single-direction modes do not. Failures at finish always put it before both lines.
  const FailureCase cases[] = {
      {"duplex open, input", 0, "OpenInput", true,
       "Cannot run tests.\nCannot open audio devices in a full-duplex mode.\nAUDIO ERROR: OpenInput" + d},
      {"duplex open, output", 0, "OpenOutput", true,
       "Cannot run tests.\nCannot open audio devices in a full-duplex mode.\nAUDIO ERROR: OpenOutput" + d},
      {"duplex start, recording", 0, "StartRecording", true,
       "Cannot run tests.\nCannot start a full-duplex operation.\nCannot start recording.\nAUDIO ERROR: "
       "StartRecording" + d},
      {"duplex start, playback", 0, "Play", true,
       "Cannot run tests.\nCannot start a full-duplex operation.\nCannot start playback (recording started OK).\n"
       "AUDIO ERROR: Play" + d},
      {"playback only", 1, "Play", true, "Cannot run tests.\nCannot start playback.\nPlay" + d},
      {"recording only", 2, "StartRecording", true, "Cannot run tests.\nCannot start recording.\nStartRecording" + d},
      {"finish playback", 0, "ReleasePlayback", false,
       "Cannot finish tests.\nAUDIO ERROR: Cannot finish playback.\nAUDIO ERROR: ReleasePlayback" + d},
      {"finish recording", 0, "StopRecording", false,
       "Cannot finish tests.\nAUDIO ERROR: Cannot finish recording.\nAUDIO ERROR: StopRecording" + d},
      {"nothing recorded", 0, "GetRecording", false,
       "Cannot finish tests.\nAUDIO ERROR: Cannot finish recording.\nAUDIO ERROR: Test waveform was not recorded "
       "properly."},
      // Buffers that ended early because the stream failed on the way.
      {"playback stream", 0, "stream out", false,
       "Cannot finish tests.\nAUDIO ERROR: Cannot finish playback.\nAUDIO ERROR: Playback stopped" + d},
      {"recording stream, loopback", 0, "stream in", false,
       "Cannot finish tests.\nAUDIO ERROR: Cannot finish recording.\nAUDIO ERROR: Recording stopped" + d},
      {"recording stream, recording only", 2, "stream in", false,
       "Cannot finish tests.\nAUDIO ERROR: Cannot finish recording.\nAUDIO ERROR: Recording stopped" + d},
      {"playback stream, playback only", 1, "stream out", false,
       "Cannot finish tests.\nAUDIO ERROR: Cannot finish playback.\nAUDIO ERROR: Playback stopped" + d},
  };
  for (const FailureCase& c : cases) {
    Rig rig;
    rig.Select({4});
    const std::string failing = c.failing;
    // GetRecording is not made to fail directly: the device returns a null recording instead.
    // stream out and stream in set the playback (0) or recording (1) stream fault. Any other name
    // makes that call fail and report its own name.
    if (failing == "GetRecording")
      rig.device->recordingIsNull = true;
    else if (failing == "stream out")
      rig.device->streamFaults[0] = "Playback stopped" + d;
    else if (failing == "stream in")
      rig.device->streamFaults[1] = "Recording stopped" + d;
    else
      rig.device->failures[c.failing] = c.failing;
    rig.session.testingMode = c.mode;
    rig.session.RunSelected();
    // Failures that happen on the completion events need both events delivered before the message
    // appears.
    if (!c.atStart) {
      ASSERT_TRUE(rig.controller.Active()) << c.name;
      rig.session.OnPlaybackDone();
      rig.session.OnRecordingData();
    }
    EXPECT_EQ(rig.LastMessage(), c.text) << c.name;
    EXPECT_EQ(rig.ui.messages.back().caption, "Error") << c.name;
    // Whatever step fails, both directions end closed, the run is inactive, nothing is handed over
    // and every progress window is closed.
    EXPECT_TRUE(rig.Closed()) << c.name;
    EXPECT_FALSE(rig.controller.Active()) << c.name;
    EXPECT_TRUE(rig.handed.empty()) << c.name;
    for (const auto& p : rig.ui.progress) EXPECT_TRUE(p->closed) << c.name;
    EXPECT_EQ(rig.run.results[4], nullptr) << c.name;
  }
}

// The desktop program's listener hears a failed run, its progress and a stall
// in the loaded language, with the device's own words as the device said them.
TEST(RunController, FailuresAndProgressSpeakTheListenersLanguage) {
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
  // Lng returns the loaded language's text for a slot, so the expected strings follow whatever
  // language is loaded.
  auto ru = [](const SaidText& t) { return Lng(t.slot); };
  const std::string d = kDeviceText;
  {
    Rig rig;
    // This tells the recording UI to receive text in the loaded language. Without it the text
    // stays English, as in the last block.
    rig.ui.speaksLoadedLanguage = true;
    rig.Select({4});
    rig.device->failures["OpenOutput"] = "OpenOutput";
    rig.session.RunLoopback();
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.LastMessage(),
              WithArgument(ru(said::kRunTestsFailed), WithArgument(ru(said::kDuplexOpenFailed), "OpenOutput" + d)));
    EXPECT_EQ(rig.ui.messages.back().caption, ru(said::kError));
    EXPECT_NE(rig.LastMessage().find("OpenOutput" + d), std::string::npos);
    // No English "Cannot" may leak into the translated message.
    EXPECT_EQ(rig.LastMessage().find("Cannot"), std::string::npos);
    EXPECT_TRUE(rig.Closed());
  }
  {
    Rig rig;
    rig.ui.speaksLoadedLanguage = true;
    rig.Select({4});
    rig.session.RunLoopback();
    ASSERT_TRUE(rig.controller.Active());
    ASSERT_FALSE(rig.ui.progress.empty());
    const std::vector<std::string>& lines = rig.ui.progress.front()->statuses;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], ru(said::kGeneratingSignals));
    EXPECT_EQ(lines[1], ru(said::kStartingDuplex));
    EXPECT_EQ(lines[2], ru(said::kPlayingAndRecording));
    rig.session.OnPlaybackDone();
    // Calling the watchdog handler directly after playback finishes simulates a recording that
    // never completes.
    rig.controller.OnWatchdog();
    EXPECT_EQ(rig.LastMessage(), WithArgument(ru(said::kFinishTestsFailed), ru(said::kStalled)));
  }
  // The save dialogs of the signal files: titles and proposed names.
  for (const bool russian : {false, true}) {
    Rig rig;
    rig.ui.speaksLoadedLanguage = russian;
    rig.Select({4});
    rig.session.GenerateWavFiles();  // both dialogs cancelled
    ASSERT_EQ(rig.ui.fileRequests.size(), 2u);
    const StreamFormat& out = rig.manager.output;
    // The proposed name uses whole kilohertz (44100 / 1000 = 44), and any depth above 24 bits is
    // shown as 32.
    const std::string kHz = std::to_string(out.sampleRate / 1000), bits = std::to_string(out.bits > 24 ? 32 : out.bits);
    if (russian) {
      EXPECT_EQ(rig.ui.fileRequests[0].title, ru(said::kSaveCalibrationTitle));
      EXPECT_EQ(rig.ui.fileRequests[0].defaultName, ru(said::kCalibrationSignalName));
      EXPECT_EQ(rig.ui.fileRequests[1].title, ru(said::kSaveTestSignalTitle));
      EXPECT_EQ(rig.ui.fileRequests[1].defaultName, WithArguments(ru(said::kTestSignalName), {kHz, bits}));
      EXPECT_EQ(rig.ui.fileRequests[1].filters.at(0).label, ru(said::kWavFiles));
    } else {
      EXPECT_EQ(rig.ui.fileRequests[0].title, "Save the Levels Calibration signal as (can be skipped)");
      EXPECT_EQ(rig.ui.fileRequests[0].defaultName, "Calibration signal");
      EXPECT_EQ(rig.ui.fileRequests[1].title, "Save the test signal as");
      EXPECT_EQ(rig.ui.fileRequests[1].defaultName, "Test signal (" + kHz + " kHz " + bits + "-bit)");
    }
  }
  // Options the rate cannot serve: refused before a device opens, the key and
  // figures in the listener's sentence.
  for (const bool russian : {false, true}) {
    Rig rig;
    rig.ui.speaksLoadedLanguage = russian;
    ASSERT_EQ(rig.manager.output.sampleRate, 44100);
    // The limit is 0.45 × 44100 = 19845 Hz, so 30000 Hz is refused.
    Options().thdFrequency = 30000;
    rig.Select({4});
    rig.session.RunLoopback();
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    if (russian)
      EXPECT_EQ(rig.LastMessage(), WithArgument(ru(said::kRunTestsFailed),
                                                Filled(ru(kOptionAboveRate), {"THDF", "30000", "19845", "44100"})));
    else
      EXPECT_EQ(rig.LastMessage(),
                "Cannot run tests.\noption THDF (30000 Hz) is above 0.45 x the sampling rate: at most 19845 Hz at 44100 Hz");
    // The options are checked before any device call is made.
    EXPECT_TRUE(rig.device->calls.empty());
    // The options are reset here as well as in the Rig constructor, so that the next loop pass and
    // later tests start clean.
    Options() = GlobalOptions{};
  }
  {
    // tsaa-cli's listener keeps English whatever is loaded.
    Rig rig;
    rig.Select({4});
    rig.device->failures["OpenOutput"] = "OpenOutput";
    rig.session.RunLoopback();
    EXPECT_EQ(rig.LastMessage(),
              "Cannot run tests.\nCannot open audio devices in a full-duplex mode.\nAUDIO ERROR: OpenOutput" + d);
  }
  // Later tests compare with English texts, so English is loaded again.
  ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
}

// The watchdog waits for the longest buffer of each step plus five seconds,
// and is off whenever no completion is owed.
TEST(RunController, WatchdogCoversEveryStartedBuffer) {
  struct Case {
    const char* name;
    int mode;
  };
  for (const Case c : {Case{"loopback", 0}, Case{"playback only", 1}, Case{"recording only", 2}}) {
    Rig rig;
    rig.Select({4});
    rig.session.testingMode = c.mode;
    // Before a run starts, no completion is owed, so the watchdog is off.
    EXPECT_FALSE(rig.controller.watchdogArmed()) << c.name;
    rig.session.RunSelected();
    ASSERT_TRUE(rig.controller.Active()) << c.name << rig.LastMessage();
    ASSERT_TRUE(rig.controller.watchdogArmed()) << c.name;
    const double framed = rig.run.testsLength + FrameSamples(44100.0f);
    // Loopback records four seconds past the signal; recording only records twice the tests.
    const double seconds = c.mode == 0   ? framed / 44100.0 + 4.0
                           : c.mode == 1 ? framed / 44100.0
                                         : 2.0 * rig.run.testsLength / 44100.0;
    // In loopback the interval is (framed / 44100 + 4 + kStallSeconds) × 1000 ms. The other modes
    // swap in their own buffer length.
    EXPECT_NEAR(rig.controller.watchdogIntervalMs(), (seconds + kStallSeconds) * 1000.0, 1.0) << c.name;
    rig.session.OnPlaybackDone();
    // In playback-only mode nothing is owed once playback finishes. The other two modes still wait
    // for the recording.
    EXPECT_EQ(rig.controller.watchdogArmed(), c.mode != 1) << c.name;  // the recording is still owed
    rig.session.OnRecordingData();
    // Once the last completion arrives, the watchdog is off and the run is inactive.
    EXPECT_FALSE(rig.controller.watchdogArmed()) << c.name;
    EXPECT_FALSE(rig.controller.Active()) << c.name;
  }
}

// A stall ends the run like a failure: the session's error, devices closed,
// nothing analysed.
TEST(RunController, StallEndsTheRunWithTheDevicesText) {
  for (const bool withFault : {false, true}) {
    Rig rig;
    rig.Select({4});
    // A stream fault set on the recording replaces the generic stall text with the device's own
    // text.
    if (withFault) rig.device->streamFaults[1] = "Recording stopped" + kDeviceText;
    bool finished = false;
    // The session's finished signal must still fire when a run ends by stalling.
    QObject::connect(&rig.session, &RunSession::finished, [&] { finished = true; });
    rig.session.RunLoopback();
    ASSERT_TRUE(rig.controller.watchdogArmed());
    rig.session.OnPlaybackDone();
    ASSERT_TRUE(rig.controller.Active());
    rig.controller.OnWatchdog();  // the timer's time is up
    EXPECT_EQ(rig.LastMessage(), "Cannot finish tests.\nAUDIO ERROR: " +
                                     (withFault ? rig.device->streamFaults[1] : std::string(kStalledText)));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(rig.Closed());
    EXPECT_FALSE(rig.controller.Active());
    EXPECT_FALSE(rig.controller.watchdogArmed());
    // A stall is recorded as Failed, not Cancelled, and the main window is enabled again.
    EXPECT_EQ(rig.controller.end(), RunEnd::Failed);
    EXPECT_EQ(rig.enables.back(), true);
    EXPECT_TRUE(rig.handed.empty());
    for (const auto& p : rig.ui.progress) EXPECT_TRUE(p->closed);
    // The recording's late completion is ignored.
    rig.session.OnRecordingData();
    // After the stall, the recording is never read, even when its completion arrives.
    EXPECT_EQ(rig.device->Count("GetRecording"), 0);
  }
}

TEST(RunController, CancelEndsWithoutAnalysis) {
  Rig rig;
  rig.Select({2, 4});
  rig.session.RunLoopback();
  ASSERT_TRUE(rig.controller.Active());
  // The cancel request comes through the progress window. processEvents lets any queued handling
  // run before the device is checked.
  rig.controller.progress().RequestCancel();  // the Cancel button
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.device->Count("StopPlayback"), 1);
  EXPECT_EQ(rig.controller.end(), RunEnd::Cancelled);
  EXPECT_EQ(rig.ui.progress[0]->statuses.back(), "Canceling tests...");
  // The device still delivers completions after the stop, and these must close everything without
  // any analysis.
  rig.session.OnPlaybackDone();  // the completion that follows the stop
  rig.session.OnRecordingData();
  EXPECT_TRUE(rig.Closed());
  EXPECT_FALSE(rig.controller.Active());
  EXPECT_TRUE(rig.handed.empty());
  for (const auto& r : rig.run.results) EXPECT_EQ(r, nullptr);
  // A cancelled run shows no message and keeps no results.
  EXPECT_TRUE(rig.ui.messages.empty());
  EXPECT_TRUE(rig.ui.progress[0]->closed);
  EXPECT_EQ(rig.enables.back(), true);

  // A failing stop is told, and the run goes on to its normal end.
  Rig other;
  other.Select({2});
  // A failing StopPlayback must produce a message without ending the run.
  other.device->failures["StopPlayback"] = "StopPlayback";
  other.session.RunLoopback();
  other.session.OnCancel();
  // Unlike finish failures, the cancel failure has no "AUDIO ERROR: " prefix.
  EXPECT_EQ(other.LastMessage(), "Cannot cancel tests.\nStopPlayback" + kDeviceText);
  // Cancel outside a run does nothing.
  Rig idle;
  idle.session.OnCancel();
  // With no run active, cancelling touches neither stop call.
  EXPECT_EQ(idle.device->Count("StopPlayback") + idle.device->Count("StopRecording"), 0);
}

TEST(RunController, ACancelledRunDoesNotKeepTheNextLevelAdjustmentFromMeasuring) {
  Rig rig;
  rig.Select({4});
  rig.session.RunLoopback();
  rig.session.OnCancel();
  rig.session.OnPlaybackDone();
  rig.session.OnRecordingData();
  ASSERT_EQ(rig.controller.end(), RunEnd::Cancelled);

  rig.session.adjustLevels = true;
  rig.session.RunLoopback();
  // Starting a new run resets the end state from Cancelled to Open, so the earlier cancel cannot
  // stop the level adjustment from going on to measure.
  EXPECT_EQ(rig.controller.end(), RunEnd::Open);
  // The dialog closes with "Start test" on the second reading, and the third block ends the
  // adjustment.
  for (int pass = 0; pass < 3; ++pass) {
    rig.session.OnPlaybackDone();
    rig.session.OnRecordingData();
  }
  // The adjustment ended and the THD test followed it.
  EXPECT_TRUE(rig.controller.running());
  // After the tests have started, the flag that was waiting for the levels is cleared.
  EXPECT_FALSE(rig.controller.measureAfterLevels());
  rig.session.OnPlaybackDone();
  rig.session.OnRecordingData();
  ASSERT_EQ(rig.handed.size(), 1u) << rig.LastMessage();
  EXPECT_NE(rig.handed[0].get(ResultKind::THD), nullptr);
}

TEST(RunController, NoSelectionAndSavedRecordings) {
  Rig rig;
  rig.Select({});
  rig.session.RunLoopback();
  EXPECT_EQ(rig.LastMessage(), "Please select some tests first.");
  EXPECT_EQ(rig.ui.messages.back().caption, "Info");
  // An empty selection is refused before any device call, with an Info caption rather than Error.
  EXPECT_TRUE(rig.device->calls.empty());

  // SaveWAV offers the recording only with exactly seven tests, or the swept sine first.
  struct SaveCase {
    std::initializer_list<int> tests;
    bool offered;
  };
  // The first two cases offer the recording: tests 1 to 7, and test 8 alone. Adding test 9 to 1 to
  // 7, or test 4 alone, gets no offer.
  for (const SaveCase& c : {SaveCase{{1, 2, 3, 4, 5, 6, 7}, true}, SaveCase{{8}, true},
                            SaveCase{{1, 2, 3, 4, 5, 6, 7, 9}, false}, SaveCase{{4}, false}}) {
    Rig r;
    Options().saveWav = true;
    r.Select(c.tests);
    const std::string path = check::tempDir("runflow-save") + "/rec.wav";
    // The queued answer is the path the save dialog returns.
    r.ui.fileAnswers.push_back(path);
    r.device->cableGain = 0.0f;  // silence: the analysis finds nothing, but the offer comes first
    r.session.RunLoopback();
    r.session.OnPlaybackDone();
    r.session.OnRecordingData();
    ASSERT_EQ(r.ui.fileRequests.size(), c.offered ? 1u : 0u) << c.tests.size();
    if (c.offered) {
      // The proposed name carries the rate in kilohertz, here 44.1.
      EXPECT_EQ(r.ui.fileRequests[0].defaultName, "Result_44.1kHz.wav");
      EXPECT_TRUE(std::filesystem::exists(path));
      // Saving updates the run's last folder to the folder that was chosen.
      EXPECT_EQ(r.run.lastFolder, std::filesystem::path(path).parent_path().string());
      std::filesystem::remove(path);
    }
    // The recording is silent, so the analysis hands nothing over, yet the devices still close.
    EXPECT_TRUE(r.handed.empty());
    EXPECT_TRUE(r.Closed());
  }
}

TEST(RunController, CalibrationLoopsThenTheTestsFollow) {
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  LoadLanguage(FindLanguage("English"));
  // Loopback: the calibration signal repeats until "Start test", then the tests run at once.
  {
    Rig rig;
    rig.Select({4});
    rig.session.adjustLevels = true;
    rig.session.RunLoopback();
    ASSERT_TRUE(rig.controller.calibrating());
    // One 20000-frame calibration block plus four seconds (176400 frames) at 44100 Hz.
    EXPECT_EQ(rig.device->recordFrames, 20000 + 176400);
    EXPECT_TRUE(rig.ui.progress.empty());  // no progress window while calibrating in loopback
    for (int pass = 0; pass < 3; ++pass) {
      rig.session.OnPlaybackDone();
      // In loopback the output stays open between calibration blocks.
      EXPECT_TRUE(rig.device->outputOpen);  // kept open for the next pass
      rig.session.OnRecordingData();
    }
    // The dialog closed on the second reading, so the third block found no reading to show.
    EXPECT_EQ(rig.levels.shown, 2);
    // The measured left level from the fake cable is about -1 dB, and its verdict is good.
    EXPECT_NEAR(rig.controller.calibrationTest().leftLevel, -1.0f, 0.05f);
    EXPECT_EQ(rig.controller.calibration().lastReading().verdictSlot, kSlotGood);
    // The third block ended the adjustment and the THD test started.
    EXPECT_FALSE(rig.controller.calibrating());
    EXPECT_TRUE(rig.controller.running());
    // Only the selected THD test is run after the adjustment.
    EXPECT_EQ(rig.run.selected, std::vector<int32_t>{4});
    rig.session.OnPlaybackDone();
    rig.session.OnRecordingData();
    ASSERT_EQ(rig.handed.size(), 1u);
    EXPECT_NE(rig.handed[0].get(ResultKind::THD), nullptr);
    EXPECT_TRUE(rig.Closed());
  }
  // Loopback closed with Cancel: nothing follows.
  {
    Rig rig;
    rig.Select({4});
    rig.session.adjustLevels = true;
    // The dialog closes with button 2 on the first reading, which cancels the calibration.
    rig.levels.passes = 1;
    rig.levels.button = 2;
    rig.session.RunLoopback();
    for (int pass = 0; pass < 2; ++pass) {
      rig.session.OnPlaybackDone();
      rig.session.OnRecordingData();
    }
    EXPECT_TRUE(rig.controller.calibrationCancelled());
    EXPECT_FALSE(rig.controller.Active());
    EXPECT_TRUE(rig.Closed());
    // Only the two delivered blocks were played: nothing plays after the cancel.
    EXPECT_EQ(rig.device->plays, 2);
  }
  // Playback only: the tenfold signal repeats until Done, then the prompt.
  {
    Rig rig;
    // In playback-only mode the ScriptedLevels play counter closes the level window, and the
    // prompt that follows is answered No.
    rig.session.adjustLevels = true;
    rig.levels.passes = 2;
    rig.ui.questionAnswers.push_back(false);
    rig.session.RunPlaybackOnly();
    EXPECT_TRUE(rig.controller.levelWindowOpen());
    rig.session.OnPlaybackDone();
    EXPECT_EQ(rig.device->plays, 2);
    rig.session.OnPlaybackDone();
    // The second completion reaches the play count, closes the window and closes the devices
    // without another play.
    EXPECT_EQ(rig.device->plays, 2);
    EXPECT_TRUE(rig.Closed());
    ASSERT_EQ(rig.ui.questions.size(), 1u);
    // The prompt comes after the devices are closed, and answering No leaves the run inactive.
    EXPECT_EQ(rig.ui.questions[0].text, "Press OK for starting the playback of test signal.");
    EXPECT_FALSE(rig.controller.Active());
  }
  // Recording only: 2.4 p per block, then the prompt before the recording of the tests.
  {
    Rig rig;
    rig.session.adjustLevels = true;
    rig.levels.passes = 1;
    rig.ui.questionAnswers.push_back(false);
    rig.session.RunRecordingOnly();
    // Each recording-only calibration block records 48000 frames.
    EXPECT_EQ(rig.device->recordFrames, 48000);
    EXPECT_EQ(rig.ui.progress[0]->statuses.back(), "Adjusting levels...");
    rig.session.OnRecordingData();
    // The first block gives the reading that closes the dialog. The second ends the adjustment,
    // and then the prompt is shown.
    rig.session.OnRecordingData();
    ASSERT_EQ(rig.ui.questions.size(), 1u);
    EXPECT_EQ(rig.ui.questions[0].text, "Press OK to start the recording of test signal.");
    EXPECT_TRUE(rig.Closed());
    EXPECT_FALSE(rig.controller.Active());
  }
}

TEST(RunController, ASoundServerThatConvertsTheRateIsSaidBeforeTheRunAndInEveryResult) {
  const std::string sink = "The sound server runs \"[Fake] cable out\" at 48000 Hz, not at the 44100 Hz of the "
                           "measurement: it converts the rate, and its converter is part of every figure";
  Rig rig;
  // serverRates gives the sink rate first and the source rate second.
  rig.device->serverRates = {48000, 44100};  // the sink converts, the source does not
  rig.Select({2, 4});
  rig.session.RunLoopback();
  ASSERT_EQ(rig.ui.messages.size(), 1u);
  // The warning shown before the run adds a full stop, while each result stores the same sentence
  // without one.
  EXPECT_EQ(rig.ui.messages[0].text, sink + ".");
  EXPECT_EQ(rig.ui.messages[0].caption, "Sound server");
  // The run goes ahead after the warning.
  EXPECT_TRUE(rig.controller.Active());  // a warning, not a refusal
  rig.session.OnPlaybackDone();
  rig.session.OnRecordingData();
  ASSERT_EQ(rig.handed.size(), 1u) << rig.LastMessage();
  ASSERT_EQ(rig.handed[0].count(), 2);
  // All nine positions are checked, but only the two results present must carry the sentence.
  for (int position = 0; position < 9; ++position)
    if (const TestData* result = rig.handed[0].get(position))
      EXPECT_EQ(result->problems, std::vector<std::string>{sink}) << position;

  // Recording only: the sink plays nothing of ours, so nothing is said.
  Rig recorder;
  recorder.device->serverRates = {48000, 44100};
  recorder.session.RunRecordingOnly();
  // Recording only plays nothing through the sink, so the converting sink is not mentioned.
  EXPECT_TRUE(recorder.ui.messages.empty()) << recorder.LastMessage();
  // The same rate everywhere: nothing either.
  Rig plain;
  plain.device->serverRates = {44100, 44100};
  plain.Select({4});
  plain.session.RunLoopback();
  EXPECT_TRUE(plain.ui.messages.empty()) << plain.LastMessage();
}

}  // namespace
}  // namespace tsaa
