// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run, its session and an analysis say, each with its language slot:
// failures of the devices (the device's own words fill "%1"), notices,
// problems of a recording, prompts, save dialogs' titles and progress lines.
// Numbers are formatted before they fill a mark, so the figures read the
// same in every language.

#include <string>

#include "app/base/said_texts.h"
#include "app/results/test_data.h"

namespace tsaa {

namespace said {

// Failures of the devices during a run.
inline constexpr SaidText kDuplexOpenFailed{600, "Cannot open audio devices in a full-duplex mode.\nAUDIO ERROR: %1"};
inline constexpr SaidText kDuplexStartFailed{601, "Cannot start a full-duplex operation.\n%1"};
inline constexpr SaidText kDuplexRecordFailed{602, "Cannot start recording.\nAUDIO ERROR: %1"};
inline constexpr SaidText kDuplexPlayFailed{603, "Cannot start playback (recording started OK).\nAUDIO ERROR: %1"};
inline constexpr SaidText kPlaybackStartFailed{604, "Cannot start playback.\n%1"};
inline constexpr SaidText kRecordingStartFailed{605, "Cannot start recording.\n%1"};
inline constexpr SaidText kFinishPlaybackFailed{606, "Cannot finish playback.\nAUDIO ERROR: %1"};
inline constexpr SaidText kFinishRecordingFailed{607, "Cannot finish recording.\nAUDIO ERROR: %1"};
inline constexpr SaidText kCancelFailed{608, "Cannot cancel tests.\n%1"};
inline constexpr SaidText kStalled{609, "The audio devices have delivered no data for 5 s beyond the expected end."};
inline constexpr SaidText kNoTestSelected{610, "No test selected"};

// The session's failures, prompts and save dialogs.
inline constexpr SaidText kFinishTestsFailed{611, "Cannot finish tests.\nAUDIO ERROR: %1"};
inline constexpr SaidText kCalibrationStartFailed{612, "Cannot start calibration.\nAUDIO ERROR: %1"};
inline constexpr SaidText kRunTestsFailed{613, "Cannot run tests.\n%1"};
inline constexpr SaidText kPressOkToPlay{614, "Press OK for starting the playback of test signal."};
inline constexpr SaidText kPressOkToRecord{615, "Press OK to start the recording of test signal."};
inline constexpr SaidText kSaveCalibrationTitle{616, "Save the Levels Calibration signal as (can be skipped)"};
inline constexpr SaidText kSaveTestSignalTitle{617, "Save the test signal as"};
inline constexpr SaidText kSaveRecordingTitle{618, "Save the recorded signal as"};
// The names the save dialogs propose; %1: kHz, %2: bits.
inline constexpr SaidText kCalibrationSignalName{656, "Calibration signal"};
inline constexpr SaidText kTestSignalName{657, "Test signal (%1 kHz %2-bit)"};

// Notices of a run or an analysis.
inline constexpr SaidText kNotRecorded{619, "Test waveform was not recorded properly."};
inline constexpr SaidText kNotRecordedCaption{620, "Audio device error"};
inline constexpr SaidText kNoSync{
    621, "Cannot find sync signal at the recorded waveform.\nTry to adjust playback/recording levels."};
inline constexpr SaidText kTooShort{622,
                                    "The input wave is too short.\nNot all of the tests were successfully analyzed."};
inline constexpr SaidText kWrongSignal{623, "The recording does not hold the test signal of the selected tests."};
inline constexpr SaidText kUntrusted{624, kUntrustedText};
inline constexpr SaidText kSignalChunkDamaged{
    625, "The description of the test signal in this file cannot be read; the selected tests are analysed."};
inline constexpr SaidText kWavCannotWrite{626, "Cannot write WAV file!"};
inline constexpr SaidText kFileErrorCaption{627, "File error"};
inline constexpr SaidText kOptionsRefusedCaption{628, "Invalid option"};
inline constexpr SaidText kAnalysisError{629, "Error in analysis"};
// %1: the count of such samples.
inline constexpr SaidText kNonFinite{630,
                                     "The recorded test signal contains %1 samples that are not numbers (NaN or "
                                     "infinity).\nThe recording cannot be analyzed."};
// %1: the clipped share in per cent, three decimals.
inline constexpr SaidText kClipping{631,
                                    "The CLIPPING has occurred in the recorded test signal.\n%1% of the samples are "
                                    "clipped.\nThe test results can be inaccurate.\nIt is recommended to run the test "
                                    "again with lower levels."};
inline constexpr SaidText kImpulseWritten{
    632, "Impulse.wav file with impulse response has been created.\nSee left channel of the WAV file."};
inline constexpr SaidText kTestResultCaption{633, "Test result"};
inline constexpr SaidText kMissingExport{634, "TESTS.DLL library does not contain specified test"};

// Problems of a recording; %1 names a test by its key.
inline constexpr SaidText kLeftChannelEmpty{
    635, "The left channel of the recording holds no test signal (silent or not connected)."};
inline constexpr SaidText kRightChannelEmpty{
    636, "The right channel of the recording holds no test signal (silent or not connected)."};
// %2: seconds from the start, three decimals; %3: samples.
inline constexpr SaidText kDropout{637, "Dropout in the recording of %1 at %2 s: %3 samples."};
inline constexpr SaidText kTestClipped{638, "The recording of %1 is clipped."};
inline constexpr SaidText kNoResult{639, "%1 has no result."};

// Progress lines.
inline constexpr SaidText kGeneratingSignals{640, "Generating test signals..."};
inline constexpr SaidText kStartingDuplex{641, "Starting playback/recording..."};
inline constexpr SaidText kPrepareToFeed{642, "Prepare to feed the test signal..."};
inline constexpr SaidText kStartingRecording{643, "Starting recording..."};
inline constexpr SaidText kRecording{644, "Recording..."};
inline constexpr SaidText kAdjustingLevels{645, "Adjusting levels..."};
inline constexpr SaidText kFeedNow{646, "Recording...  Feed the test signal now (start before 40%)"};
inline constexpr SaidText kPlayingCalibration{647, "Playing calibration signal..."};
inline constexpr SaidText kPlayingTestSignal{648, "Playback of the test signal..."};
inline constexpr SaidText kPlayingAndRecording{649, "Playback and recording..."};
inline constexpr SaidText kFinishingDuplex{650, "Finishing playback/recording..."};
inline constexpr SaidText kCancelling{651, "Canceling tests..."};
inline constexpr SaidText kWritingWav{652, "Writing WAV file..."};
inline constexpr SaidText kAnalyzingRecording{653, "Analyzing recorded test data..."};
inline constexpr SaidText kReadingWav{654, "Reading WAV file..."};
inline constexpr SaidText kPreparingAnalysis{655, "Preparing to analyze results..."};

}  // namespace said
}  // namespace tsaa
