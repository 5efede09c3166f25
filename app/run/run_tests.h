// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run controller: owns the catalogue, composes the framed test signal
// from the selected tests, prepares the tests for a recording made elsewhere,
// and analyses a recording into one result per test.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/audio_file_reader.h"
#include "app/run/recording_integrity.h"
#include "app/run/run_notice.h"
#include "app/run/run_texts.h"
#include "app/run/signal_description.h"
#include "app/run/stimulus_on_demand.h"
#include "app/run/test_catalogue.h"
#include "signal/stream_format.h"
#include "signal/waveform.h"

namespace tsaa {

struct ExtractedBlock;
class ProgressDisplay;
class TestData;
class TestLibrary;
class UserInteraction;
struct GlobalOptions;

// Seconds of the frame around the test block, in single precision.
struct SignalTiming {
  float leadSilence = 0.5f;
  float postSyncSilence = 0.2f;
  float tailSilence = 0.2f;
  float syncTone = 0.05f;
  float testGap = 0.3f;
};

// trunc(x + 0.5), the rounding used for every boundary.
inline int32_t Rounded(double x) { return int32_t(x + 0.5); }

// Frames a test block: silence, the sync tone at -6 dB on both channels with
// 0.5 ms ramps, silence, the block, silence. The block is not changed.
Waveform AddSyncFrame(const Waveform& block, float calFreq, const SignalTiming& timing = {});
// Samples before the block: rounded(rate * (syncTone + leadSilence + postSyncSilence)).
int32_t LeadSamples(float rate, const SignalTiming& timing = {});
// Samples the frame adds: rounded(rate * (syncTone + leadSilence + postSyncSilence + tailSilence)).
int32_t FrameSamples(float rate, const SignalTiming& timing = {});

// How much longer than the test signal a recording to analyse may be.
inline constexpr int kMaxExtraRecordingSeconds = 600;

// How an analysis of a WAV file ended.
enum class AnalysisOutcome {
  Done,          // results exist (possibly fewer than selected; a notice says so)
  ReadFailed,    // the file could not be read
  NotRecorded,   // the recording is shorter than the expected signal, or does not hold it
  Failed,        // no sync tone, or another failure during analysis
  OptionsRefused,  // the options cannot serve the file's rate (a notice says why)
  SelectionDiffers,  // the file carries another selection than the one given (`fileSignal` holds it)
  Cancelled,     // Cancel stopped the analysis: no results
};

class RunTests {
 public:
  RunTests(const TestLibrary& library, UserInteraction& ui, const GlobalOptions& options);
  ~RunTests();
  RunTests(const RunTests&) = delete;
  RunTests& operator=(const RunTests&) = delete;

  // Both stream formats of every test and its subwoofer flag.
  void SetStreamFormats(const StreamFormat& output, const StreamFormat& input);
  // The test parameters from the options, before a run or an analysis.
  void FillTestParameters();
  // The selection: catalogue indices in run order (at most 64).
  void Select(const std::vector<int32_t>& indices);

  // The framed test signal of the selected tests at the output rate into
  // `signal`; sets gapSamples and testsLength.
  void ComposeTestSignal();
  // gapSamples and testsLength for a recording in `format`; runs each selected
  // generator once, without arrays, so the library rebuilds the tables its
  // analyzers read. The stimulus is made later, only where the check reads it.
  void PrepareForAnalysis(const StreamFormat& format);
  // The level-calibration signal at the output rate, once or ten times.
  Waveform MakeCalibrationSignal(bool tenfold);

  // Finds the test block in the recording, checks it against the stimulus
  // (into `integrity`) and analyses every selected test. False when the
  // recording is shorter than the expected signal or does not hold the
  // selected tests' signals (a notice says which; no results). Throws
  // RunFailure when the sync tone cannot be found (after its notice).
  bool AnalyzeRecording(Waveform recording);

  // Writes the calibration signal (tenfold) to a WAV file; false (after a notice) on failure.
  bool SaveCalibrationFile(const std::string& path);
  // Composes the signal of `selection` and writes it to a WAV file.
  bool WriteTestSignalFile(const std::vector<int32_t>& selection, const std::string& path);
  // Reads a WAV file recorded elsewhere and analyses it. A file of more than
  // two channels gives the `channels` chosen, or those the user is asked for.
  // A file that describes its signal is analysed with the selection and
  // options it was made with; when `selectionGiven`, a differing `selection`
  // is refused instead.
  AnalysisOutcome AnalyzeWavFileRun(const std::vector<int32_t>& selection, const std::string& path,
                                    std::optional<ChannelChoice> channels = std::nullopt,
                                    bool selectionGiven = false);
  // The description chunk of the selected tests' signal at the output format
  // (none for the calibration signal).
  std::optional<RiffChunk> SignalChunkOfSelection() const;

  void ClearResults();
  Test& test(int index) { return *tests[size_t(index)]; }

  // ---- State, in the order the controller keeps it ----
  std::array<std::unique_ptr<TestData>, kCatalogueSize> results;
  std::array<uint8_t, 2> polarityInverted{0, 0};
  int32_t adaptToRate = 1;
  std::string lastFolder;
  std::array<std::unique_ptr<Test>, kCatalogueSize> tests;
  // The testing mode the signal is composed for (the calibration entry reads it).
  int32_t mode = 0;
  std::vector<int32_t> selected;
  std::optional<Waveform> signal;
  SignalTiming timing;
  int32_t gapSamples = 0;
  int32_t testsLength = 0;
  // The generated test block (without its frame) the recording is checked
  // against, and what the last analysis found.
  std::optional<Waveform> stimulus;
  // Makes `stimulus` where the check reads it, when it was not made whole.
  std::unique_ptr<StimulusOnDemand> stimulusOnDemand;
  IntegrityReport integrity;
  // The description the last analysed file carried, if any.
  std::optional<SignalDescription> fileSignal;
  // Selected tests without a result after the last analysis.
  std::vector<int32_t> MissingResults() const;
  // The integrity check of a block cut from a recording.
  IntegrityReport CheckRecording(const ExtractedBlock& found) const;

  // The device manager's current formats (what the run plays and records).
  StreamFormat outputFormat;
  StreamFormat inputFormat;
  // Tests whose generator was missing at the last composition or preparation;
  // their stretch stays silent and they are not analysed.
  std::array<bool, kCatalogueSize> generatorMissing{};

  // Progress window of the current operation (none when closed).
  // Where OpenProgress gets its window; the user interaction's when empty.
  std::function<std::unique_ptr<ProgressDisplay>()> progressSource;
  void OpenProgress();
  void ProgressText(const std::string& text);
  // The line in the words of the run's listener.
  void ProgressText(const SaidText& text);
  void ProgressPercent(int percent);
  void CloseProgress();

  UserInteraction& ui() { return ui_; }

  // Hears every notice as it is found, in order: the session and tsaa-cli
  // put them into words (app/run/run_words.h). Without it they go unheard.
  std::function<void(const RunNotice&)> onNotice;
  void Notify(const RunNotice& notice);
  const GlobalOptions& options() const { return *active_; }

 private:
  const TestLibrary& library_;
  UserInteraction& ui_;
  const GlobalOptions& options_;
  // What the tests read: options_, or during the analysis of a file that
  // describes its signal, fileOptions_.
  const GlobalOptions* active_;
  GlobalOptions fileOptions_;
  TestEnvironment env_;
  std::unique_ptr<ProgressDisplay> progress_;

  // The selected tests' block at `rate`, each stretch generated in its place;
  // sets gapSamples, testsLength and generatorMissing.
  Waveform GenerateBlock(float rate, bool showProgress);
};

}  // namespace tsaa
