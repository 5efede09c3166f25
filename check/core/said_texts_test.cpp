// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the core and the words layer say: each constant's English is the
// English file's slot, the Russian file has its own, and the words layer says
// them in the language of whoever listens (English for tsaa-cli).

#include "app/base/said_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <span>
#include <vector>

#include "app/base/audio_file_reader.h"
#include "app/base/global_options.h"
#include "app/audio/device_texts.h"
#include "app/audio/modes_test.h"
#include "app/results/microphone_file.h"
#include "app/base/language.h"
#include "app/report/html_report.h"
#include "app/report/result_graphs.h"
#include "app/results/result_file.h"
#include "app/run/live_texts.h"
#include "app/run/run_texts.h"
#include "app/run/run_words.h"
#include "app/run/test_catalogue.h"
#include "app/words/graph_words.h"
#include "app/words/report_words.h"
#include "app/words/results_words.h"
#include "core/result_fixture.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// The main list of said texts, each pairing a language-file slot with its built-in English; the
// first test requires every slot in it to be distinct, to be matched exactly by the English file
// and to be translated in the Russian file.
const std::vector<SaidText> kAll = {said::kError,
                                    said::kWarning,
                                    said::kInfo,
                                    said::kPngNotWritten,
                                    said::kGraphNotWritten,
                                    said::kNoAntiAliasing,
                                    said::kHtmlNotCreated,
                                    said::kCsvNotWritten,
                                    said::kFrdNotWritten,
                                    said::kCannotOpenFile,
                                    said::kInvalidSaveFile,
                                    said::kSaveFileCorrupted,
                                    said::kCannotCreateFile,
                                    said::kCannotWriteFile,
                                    said::kSavedWithErrors,
                                    said::kSomeNotLoaded,
                                    said::kLoadQuestion,
                                    said::kDeviceLine,
                                    said::kConditionsLine,
                                    said::kCommentsLine,
                                    said::kSubtracted,
                                    said::kNothingToSubtract,
                                    said::kSubtractRates,
                                    said::kSubtractTests,
                                    said::kCannotOpenMdf,
                                    said::kCannotOpenCalibration,
                                    said::kNotRegular,
                                    said::kLargerThan16MB,
                                    said::kInvalidMdf,
                                    said::kNoResponseInSlot,
                                    said::kMdfNotLoaded,
                                    said::kSvgFiles,
                                    said::kPdfFiles,
                                    said::kSavFile,
                                    said::kSavFiles,
                                    said::kSacFile,
                                    said::kMdfFile,
                                    said::kCalibrationFiles,
                                    said::kAudioFiles,
                                    said::kWavFiles,
                                    said::kSelectTestsFirst,
                                    said::kAnalyzeWavTitle,
                                    said::kCompareCaption,
                                    said::kGeneratingHtml,
                                    said::kSavingGraph,
                                    said::kSavingDrawing,
                                    said::kSavingReading,
                                    said::kSavingEncoding,
                                    said::kSpectrumAnalysis,
                                    said::kSpectrumAnalysisStatus,
                                    said::kReportSummary,
                                    said::kReportResponse,
                                    said::kReportNoise,
                                    said::kReportRange,
                                    said::kReportThd,
                                    said::kReportImd,
                                    said::kReportCrosstalk,
                                    said::kReportSweptImd,
                                    said::kSensitivity,
                                    said::kNoResultsToCompare,
                                    said::kCompareNoCurve,
                                    said::kComparePoints,
                                    said::kCompareNoSpectrum,
                                    said::kCompareLengths,
                                    said::kCompareKinds,
                                    said::kNoTestsLibrary,
                                    said::kSpectrumSettings,
                                    said::kSpectrumTooShort,
                                    said::kSpectrumEndedEarly,
                                    said::kSpectrumNotNumbers,
                                    said::kPingCaption,
                                    said::kPingPlayback,
                                    said::kPingRecording,
                                    said::kPingDuplex,
                                    said::kPingOk,
                                    said::kPingFailed,
                                    said::kDuplexOpenFailed,
                                    said::kDuplexStartFailed,
                                    said::kDuplexRecordFailed,
                                    said::kDuplexPlayFailed,
                                    said::kPlaybackStartFailed,
                                    said::kRecordingStartFailed,
                                    said::kFinishPlaybackFailed,
                                    said::kFinishRecordingFailed,
                                    said::kCancelFailed,
                                    said::kStalled,
                                    said::kNoTestSelected,
                                    said::kFinishTestsFailed,
                                    said::kCalibrationStartFailed,
                                    said::kRunTestsFailed,
                                    said::kPressOkToPlay,
                                    said::kPressOkToRecord,
                                    said::kSaveCalibrationTitle,
                                    said::kSaveTestSignalTitle,
                                    said::kSaveRecordingTitle,
                                    said::kCalibrationSignalName,
                                    said::kTestSignalName,
                                    said::kNotRecorded,
                                    said::kNotRecordedCaption,
                                    said::kNoSync,
                                    said::kTooShort,
                                    said::kWrongSignal,
                                    said::kUntrusted,
                                    said::kSignalChunkDamaged,
                                    said::kWavCannotWrite,
                                    said::kFileErrorCaption,
                                    said::kOptionsRefusedCaption,
                                    said::kAnalysisError,
                                    said::kNonFinite,
                                    said::kClipping,
                                    said::kImpulseWritten,
                                    said::kTestResultCaption,
                                    said::kMissingExport,
                                    said::kLeftChannelEmpty,
                                    said::kRightChannelEmpty,
                                    said::kDropout,
                                    said::kTestClipped,
                                    said::kNoResult,
                                    said::kGeneratingSignals,
                                    said::kStartingDuplex,
                                    said::kPrepareToFeed,
                                    said::kStartingRecording,
                                    said::kRecording,
                                    said::kAdjustingLevels,
                                    said::kFeedNow,
                                    said::kPlayingCalibration,
                                    said::kPlayingTestSignal,
                                    said::kPlayingAndRecording,
                                    said::kFinishingDuplex,
                                    said::kCancelling,
                                    said::kWritingWav,
                                    said::kAnalyzingRecording,
                                    said::kReadingWav,
                                    said::kPreparingAnalysis};


// Every constant above and every result name, once.
std::vector<SaidText> AllTexts() {
  // Starts from the fixed list and appends the result names, so a result name's slot is checked
  // against every other text's slot as well.
  std::vector<SaidText> all = kAll;
  // std::begin and std::end walk the whole kEntryNames array, so a name added there joins every
  // check below with no edit here.
  all.insert(all.end(), std::begin(said::kEntryNames), std::end(said::kEntryNames));
  // The file reader's reasons.
  for (const SaidText& t : {kWavCannotOpen, kWavNotRegular, kWavCannotRead, kWavNotRiff, kWavUnknownFormat, kWavNotPcm,
                            kWavChannels, kWavRate, kWavBits, kWavNoFormat, kWavNoData, kWavDamaged, kWavNoSuchChannel,
                            kWavTooLongToAnalyze, kWavTooLongToLoad})
    all.push_back(t);
  // Why the options or the live analyzer refuse.
  for (const SaidText& t : {kNoSamplingRate, kOptionNotAboveZero, kOptionAboveRate, kOptionNotBelow, kToneCountRange,
                            kThdAtTonesTooLong, said::kLiveNoInput, said::kLiveFftSize, said::kGeneratorRate,
                            said::kGeneratorLevel, said::kGeneratorFrequency, said::kGeneratorPairRate,
                            said::kGeneratorDither})
    all.push_back(t);
  // The file reader's and the options' reasons sit outside the said namespace, yet they are still
  // gathered here so that their slots take part in the same duplicate and translation checks.
  return all;
}

// The loaded language is global state shared by every test, so the fixture lists the language
// files before each test and puts English back afterwards.
class SaidTexts : public ::testing::Test {
 protected:
  // The language files are looked up in the Language folder beside the test binary; if that
  // listing fails, the ASSERT stops the test before any Lng call can read an empty table.
  void SetUp() override { ASSERT_TRUE(ListLanguages(check::binDir() + "/Language")); }
  // Reloading English here keeps a test that loads Russian from changing what the
  // English-expecting tests after it see.
  void TearDown() override { LoadLanguage(FindLanguage("English")); }
  // FindLanguage turns the display name into whatever LoadLanguage accepts, and the assertion
  // fails the test if that file cannot be loaded.
  void Load(const char* name) { ASSERT_TRUE(LoadLanguage(FindLanguage(name))); }
};

// Checks the whole gathered set in three passes: slots are unique, the English file reproduces the
// built-in English word for word, and the Russian file fills every slot with a different text that
// keeps the same placeholders.
TEST_F(SaidTexts, EnglishIsTheEnglishFilesAndRussianHasItsOwn) {
  // Built once and reused, so every pass below walks the same texts in the same order.
  const std::vector<SaidText> all = AllTexts();
  // No two texts share a slot.
  std::set<int> taken;
  // std::set::insert returns false in .second when the slot is already taken, so each duplicate
  // fails once, with its slot number in the message.
  for (const SaidText& t : all) EXPECT_TRUE(taken.insert(t.slot).second) << "slot " << t.slot;
  Load("English");
  // Lng reads the loaded file's text for a slot; with English loaded it has to equal the
  // constant's built-in English exactly, which keeps the file and the code from drifting apart.
  for (const SaidText& t : all) EXPECT_EQ(Lng(t.slot), t.english) << "slot " << t.slot;
  Load("Russian");
  for (const SaidText& t : all) {
    EXPECT_FALSE(Lng(t.slot).empty()) << "slot " << t.slot;
    // An empty Russian text, or one that is still the English, would show the user untranslated
    // words, so both cases fail here.
    EXPECT_NE(Lng(t.slot), t.english) << "slot " << t.slot;
  }
  // A file type keeps the patterns Qt reads from its label.
  for (const SaidText& t : {said::kSavFile, said::kCalibrationFiles, said::kAudioFiles, said::kWavFiles}) {
    // Each of these four file-type labels holds a pattern list in parentheses that the Qt file
    // dialog parses, so that part has to stay intact in every translation.
    const std::string english = t.english;
    // Takes everything from the first opening parenthesis to the end of the English label; the
    // translated label then has to contain that tail verbatim, though the words before it may
    // change.
    const std::string patterns = english.substr(english.find('('));
    // The failure message prints the whole Russian label, which makes a dropped or altered pattern
    // easy to spot.
    EXPECT_NE(Lng(t.slot).find(patterns), std::string::npos) << Lng(t.slot);
  }
  // Texts with arguments keep their marks, each once.
  for (const SaidText& t : all)
    for (const char* mark : {"%1", "%2", "%3"}) {
      // Records whether the English uses this placeholder; only %1 to %3 are checked, which covers
      // the texts that take up to three figures.
      const bool inEnglish = std::string(t.english).find(mark) != std::string::npos;
      // Fetched again on each placeholder pass; the cost is small in a test and keeps each check
      // self-contained.
      const std::string russian = Lng(t.slot);
      const size_t at = russian.find(mark);
      // The Russian text must hold the placeholder exactly when the English does: a missing one
      // would drop a figure, and an extra one would leave a raw placeholder in front of the user.
      EXPECT_EQ(at != std::string::npos, inEnglish) << "slot " << t.slot << " " << mark;
      // Searching again from just past the first hit catches a placeholder written twice, which
      // the filling functions would fill only once.
      if (inEnglish) EXPECT_EQ(russian.find(mark, at + 1), std::string::npos) << "slot " << t.slot << " " << mark;
    }
}

// The devices' and the calibration file's texts: the English file holds each
// one, but for an English with a double quote (which a language file cannot
// hold: it stays built in); Russian has its own with the same marks.
TEST_F(SaidTexts, DeviceAndCalibrationTextsHaveTheirSlots) {
  using namespace said;
  // The device and calibration texts are kept apart from AllTexts because eight of them have no
  // line in the English file, so the exact-match rule above cannot hold for them.
  const std::vector<SaidText> texts = {
      kCalibrationNotPair, kCalibrationOutOfRange, kCalibrationNotIncreasing, kCalibrationTooFew, kDriverReported,
      kNoSuchEntry, kDeviceNotOpened, kCannotOpenForPlayback, kCannotOpenForRecording, kCannotCloseDevice,
      kCannotPrepareBuffer, kCannotPlayBuffer, kCannotStopPlayback, kCannotUnprepareBuffer, kCannotQueueBuffer,
      kCannotStartRecording, kCannotGetPosition, kCannotStopRecording, kPlaybackStopped, kRecordingStopped,
      kDeviceNoAnswer, kNoJackServerListed, kNoJackPort, kJackNotRunning, kJackCommunication, kJackVersion,
      kJackSharedMemory, kJackInit, kJackNameTaken, kJackCannotConnect, kJackCannotRegister, kJackCannotActivate,
      kJackStopped, kJackOtherRate, kPreviousBufferPlaying, kPreviousRecordingRunning, kNoPlaybackLinks,
      kNoCaptureLinks, kOutOfMemory, kNegativeLength, kNothingRecorded, kTestingOneMode, kTestingModes,
      kCannotStream, kAlsaDeviceGone, kAlsaCannotOpen, kAlsaNoFormat, kAlsaNoChannels, kAlsaOtherRate,
      kAlsaCannotSetUp, kAlsaCannotPrepare, kJackCannotRegisterPorts, kPulseCannotPlay, kPulseCannotRecord,
      kReportDevice, kReportFeatures, kReportInputCount, kReportOutputCount, kReportInputLatency,
      kReportOutputLatency, kReportBufferSize, kReportRealtime, kReportOn, kReportOff, kReportRate, kReportRateLine,
      kReportSupported, kReportNotSupported, kReportInputs, kReportOutputs, kReportChannel, kReportChannelError};
  // Seeded with every slot from AllTexts, so a device slot that collides with a main text fails
  // here as well as one that collides with another device slot.
  std::set<int> taken;
  for (const SaidText& t : AllTexts()) taken.insert(t.slot);
  // Only the device texts are inserted with a check; the main set was already proven distinct by
  // the first test.
  for (const SaidText& t : texts) EXPECT_TRUE(taken.insert(t.slot).second) << "slot " << t.slot;
  Load("English");
  int builtIn = 0;
  for (const SaidText& t : texts) {
    // A double quote in the built-in English marks a text the language file cannot hold; such a
    // text keeps its built-in wording and its slot stays empty.
    const bool quoted = std::strchr(t.english, '"') != nullptr;
    // The bool adds 0 or 1, so the loop counts the quoted texts as it checks them.
    builtIn += quoted;
    // An empty English slot is expected exactly for the quoted texts; every other device text must
    // match its built-in English.
    EXPECT_EQ(Lng(t.slot), quoted ? std::string() : std::string(t.english)) << "slot " << t.slot;
  }
  // Pins the count of built-in texts at eight, so quoting or unquoting a text is noticed here as
  // well as in the per-slot check.
  EXPECT_EQ(builtIn, 8);
  // The Russian file has to fill every device slot, the quoted ones included, since a quote only
  // bars the English file.
  Load("Russian");
  for (const SaidText& t : texts) {
    const std::string russian = Lng(t.slot);
    EXPECT_FALSE(russian.empty()) << "slot " << t.slot;
    EXPECT_NE(russian, t.english) << "slot " << t.slot;
    for (const char* mark : {"%1", "%2", "%3"}) {
      const size_t at = russian.find(mark);
      // Presence has to match between English and Russian in both directions, as in the first
      // test; here std::strstr reads the C string directly.
      EXPECT_EQ(at != std::string::npos, std::strstr(t.english, mark) != nullptr) << "slot " << t.slot << " " << mark;
      // Checked whenever the Russian holds the placeholder; this agrees with the English-based
      // condition of the first test once the presence check above passes.
      if (at != std::string::npos) EXPECT_EQ(russian.find(mark, at + 1), std::string::npos) << "slot " << t.slot;
    }
  }
}

// Shows the filling rules on literal strings, so the expected outputs below can be traced by hand.
TEST(WithArgument, FillsTheMarkOrAppends) {
  // A %1 is replaced in place, so "Lost: %1." with "noise level" gives "Lost: noise level.".
  EXPECT_EQ(WithArgument("Lost: %1.", "noise level"), "Lost: noise level.");
  // Only the first %1 is filled; the second stays literal, which is one reason translations are
  // held to each placeholder once.
  EXPECT_EQ(WithArgument("%1 and %1", "a"), "a and %1");
  // When the text has no placeholder, the argument is appended after one space rather than
  // dropped.
  EXPECT_EQ(WithArgument("Lost.", "noise level"), "Lost. noise level");
  // Several figures, in their marks' order whatever the text's order.
  EXPECT_EQ(Filled("needs %2, holds %1.", {"10", "16"}), "needs 16, holds 10.");
  // A figure whose placeholder is absent is appended after a space, so "16" follows the sentence.
  EXPECT_EQ(Filled("holds %1.", {"10", "16"}), "holds 10. 16");
  // English renders a SaidLine from the constant's built-in English and its figures, whatever
  // language is loaded.
  EXPECT_EQ(English(SaidLine{kWavTooLongToLoad, {"3600.0"}}), "The file is too long to load: 3600.0 s");
  // Two figures fill %1 and %2 of the FFT-size text: 100 samples held and 4096 needed.
  EXPECT_EQ(English(SaidLine{said::kSpectrumTooShort, {"100", "4096"}}),
            "The file is too short for this FFT size: it holds 100 samples per channel, the FFT needs 4096.");
  // Substituted text is not scanned again, so "b%1" stays as given, and a % with no digit after
  // it, as in "%2%", is kept as a literal percent sign.
  EXPECT_EQ(WithArguments("%3 at %1: %2%", {"a", "b%1", "c"}), "c at a: b%1%");
  // "a" has no placeholder in the text, so it ends up after "b only".
  EXPECT_EQ(WithArguments("%2 only", {"a", "b"}), "b only a");
  // "50%" is followed by a space rather than a digit, so it is left alone and only %1 is filled.
  EXPECT_EQ(WithArguments("50% of %1", {"x"}), "50% of x");
}

// The ping's lines keep their columns in English and say the listener's words.
TEST_F(SaidTexts, PingLinesSpeakTheListenersLanguage) {
  // Russian is loaded first so that any output still in English shows the language was ignored
  // rather than never loaded.
  Load("Russian");
  // Playback succeeded while recording and play-plus-record failed, so both result words appear.
  const PingResult mixed{true, false, false};
  // With no listener the lines come out in English, each label padded to fourteen characters:
  // "Playback:" is nine long and gets five spaces, "Recording:" is ten and gets four.
  EXPECT_EQ(PingText(mixed), "Playback:     OK\nRecording:    FAILED\nPlay+rec:     FAILED");
  check::RecordingInteraction cli, gui;
  // speaksLoadedLanguage is the switch between the two ways of speaking: left false, the listener
  // hears English as tsaa-cli does; set true, it hears the loaded file's texts.
  gui.speaksLoadedLanguage = true;
  // A listener that does not speak the loaded language gets the same lines as no listener at all.
  EXPECT_EQ(PingText(mixed, &cli), PingText(mixed));
  // Reads a text's slot from the loaded Russian file.
  auto ru = [](const SaidText& t) { return Lng(t.slot); };
  // "Воспроизведение:" is longer than the column: one space after it.
  EXPECT_EQ(PingText(mixed, &gui), ru(said::kPingPlayback) + " " + ru(said::kPingOk) + "\n" + ru(said::kPingRecording) +
                                       "       " + ru(said::kPingFailed) + "\n" + ru(said::kPingDuplex) + " " +
                                       ru(said::kPingFailed));
}

// Sends one notice through each words-layer entry point to two listeners, then checks that the
// English listener hears the built-in English and the Russian listener hears the file's texts,
// with the captions changing along with the texts.
TEST_F(SaidTexts, TheWordsLayerSpeaksTheListenersLanguage) {
  Load("Russian");
  // The same sequence of calls is given to both listeners, so the messages' order and count can be
  // compared index by index.
  auto tell = [](check::RecordingInteraction& ui) {
    GraphNotes notes;
    notes.antiAliasingFailed = true;
    notes.fault = GraphWriteFault::PngNotWritten;
    // A graph note with both anti-aliasing failure and a PNG fault yields two messages, the
    // anti-aliasing one first.
    TellGraphNotes(ui, notes);
    // A finished load that dropped only the noise result still warns, naming that result.
    TellResultFileOutcome(ui, {ResultFileStatus::Done, {ResultKind::Noise}});
    TellSubtractOutcome(ui, SubtractOutcome::RateMismatch);
    // A microphone file that is too large yields one message made of two lines.
    TellMicrophoneFileOutcome(ui, {MicrophoneFileStatus::TooLarge, true, {}});
    TellReportOutcome(ui, ReportOutcome{ReportStatus::CannotCreate, 0, {}});
    // ConfirmLoadWithQuestion returns a callable, and calling it with a header asks the question
    // whose text is the header's device, conditions and comments.
    ConfirmLoadWithQuestion(ui)(ResultFileHeader{kResultFileVersion, "Card", "Loop", "None"});
  };
  // tsaa-cli's way: English whatever language is loaded.
  check::RecordingInteraction cli;
  tell(cli);
  // The five tell calls give six messages, because the graph notes contribute two.
  ASSERT_EQ(cli.messages.size(), 6u);
  EXPECT_EQ(cli.messages[0].text, "Can't perform anti-aliasing.\nTry to decrease image size.");
  EXPECT_EQ(cli.messages[1].text, "Error writing PNG file!");
  EXPECT_EQ(cli.messages[1].caption, "Error");
  // This shows the result name filling the %1 of the warning text.
  EXPECT_EQ(cli.messages[2].text, "Some results could not be loaded: noise level.");
  EXPECT_EQ(cli.messages[2].caption, "Warning");
  EXPECT_EQ(cli.messages[3].text, "Sampling rates do not match.\nCannot subtract frequency responses.");
  EXPECT_EQ(cli.messages[3].caption, "Info");
  EXPECT_EQ(cli.messages[4].text, "Cannot open MDF file.\nIt is larger than 16 MB.");
  EXPECT_EQ(cli.messages[5].text, "Cannot create HTML file.");
  ASSERT_EQ(cli.questions.size(), 1u);
  // Each header field follows its label after a space, one field per line.
  EXPECT_EQ(cli.questions[0].text, "Soundcard/device name: Card\nTesting conditions: Loop\nComments: None");
  EXPECT_EQ(cli.questions[0].caption, "Load test results?");

  // The desktop program's way: the loaded file's texts.
  check::RecordingInteraction gui;
  // The same calls, now to a listener that speaks the loaded language.
  gui.speaksLoadedLanguage = true;
  tell(gui);
  auto ru = [](const SaidText& t) { return Lng(t.slot); };
  ASSERT_EQ(gui.messages.size(), 6u);
  EXPECT_EQ(gui.messages[0].text, ru(said::kNoAntiAliasing));
  EXPECT_EQ(gui.messages[0].caption, ru(said::kError));
  EXPECT_EQ(gui.messages[1].text, ru(said::kPngNotWritten));
  // The result's name too is the listener's.
  EXPECT_EQ(gui.messages[2].text, WithArgument(ru(said::kSomeNotLoaded), ru(said::kEntryNames[1])));
  EXPECT_EQ(gui.messages[2].caption, ru(said::kWarning));
  EXPECT_EQ(gui.messages[3].text, ru(said::kSubtractRates));
  EXPECT_EQ(gui.messages[3].caption, ru(said::kInfo));
  // Two texts joined by a newline, just as in the English message, but each taken from the Russian
  // file.
  EXPECT_EQ(gui.messages[4].text, ru(said::kCannotOpenMdf) + "\n" + ru(said::kLargerThan16MB));
  EXPECT_EQ(gui.messages[5].text, ru(said::kHtmlNotCreated));
  ASSERT_EQ(gui.questions.size(), 1u);
  // The question keeps the English layout of label, space and value, with Russian labels and the
  // header values left as given.
  EXPECT_EQ(gui.questions[0].text, ru(said::kDeviceLine) + " Card\n" + ru(said::kConditionsLine) + " Loop\n" +
                                       ru(said::kCommentsLine) + " None");
  EXPECT_EQ(gui.questions[0].caption, ru(said::kLoadQuestion));
  // Guards against any built-in English caption or text slipping into the Russian listener's
  // messages.
  for (const auto& m : gui.messages) EXPECT_EQ(m.text.find("Error"), std::string::npos) << m.text;
}

// A file cut after its first result: the warning names the other eight in
// the listener's language, in file order.
TEST_F(SaidTexts, ACutFileNamesTheLostResultsInTheListenersLanguage) {
  // Builds a valid result file, cuts it after its first record, and checks that the eight lost
  // names reach the listener in file order and in the listener's language.
  Load("Russian");
  // A full slot from the fixture holds nine results, and the file is encoded with no further data.
  const std::vector<uint8_t> valid =
      EncodeResultFile(ResultFileHeader{kResultFileVersion, "Card", "Loop", "None"}, fixture::FullSlot("Card"), {});
  int32_t first = 0;
  // The four bytes just after the header are read as the first record's length, using the host's
  // byte order.
  std::memcpy(&first, valid.data() + kResultFileHeaderSize, 4);
  // Keeps the header, the four-byte length and exactly that many bytes, so the first record stays
  // whole and every later one is lost.
  const auto cut = std::span(valid).first(kResultFileHeaderSize + 4 + size_t(first));
  ResultSet back;
  PolarityFlags flags;
  // A truncated file is expected to read successfully, keeping what was whole and listing the rest
  // in outcome.dropped.
  const ResultFileOutcome outcome = ReadResultBytes(cut, back, flags, nullptr, nullptr);
  ASSERT_TRUE(outcome.ok());
  // Nine results minus the one kept leaves eight.
  ASSERT_EQ(outcome.dropped.size(), 8u);
  check::RecordingInteraction cli, gui;
  gui.speaksLoadedLanguage = true;
  TellResultFileOutcome(cli, outcome);
  TellResultFileOutcome(gui, outcome);
  std::string english, russian;
  // Names 1 to 8 are the lost ones, joined with ", " to match how the warning lists them.
  for (int i = 1; i < 9; ++i) {
    english += (i > 1 ? ", " : "") + std::string(said::kEntryNames[i].english);
    russian += (i > 1 ? ", " : "") + Lng(said::kEntryNames[i].slot);
  }
  ASSERT_EQ(cli.messages.size(), 1u);
  EXPECT_EQ(cli.messages[0].text, "Some results could not be loaded: " + english + ".");
  ASSERT_EQ(gui.messages.size(), 1u);
  // The whole Russian list, not each name separately, fills the single %1 of the warning.
  EXPECT_EQ(gui.messages[0].text, WithArgument(Lng(said::kSomeNotLoaded.slot), russian));
  // A name from the middle of the list must also be present in the Russian message.
  EXPECT_NE(gui.messages[0].text.find(Lng(said::kEntryNames[5].slot)), std::string::npos);
}

// A refused comparison, as the report and the windows hand it on.
TEST_F(SaidTexts, AComparisonRefusalSpeaksTheListenersLanguage) {
  // Drives a real export with results of two different kinds and checks that the recorded refusal
  // reaches each listener with its own text and caption.
  Load("Russian");
  ResultSet slot = fixture::FullSlot("Card");
  // A frequency response and a noise result are different tests, which the comparison refuses to
  // combine.
  TestData* mixed[] = {slot.get(ResultKind::FR), slot.get(ResultKind::Noise)};
  const std::string png = check::tempDir("said_refusal") + "/refused.png";
  GraphNotes notes;
  // A refused export returns an empty ImageSize and records why in the notes, without writing a
  // message itself.
  EXPECT_EQ(ExportComparisonGraph(mixed, png, GlobalOptions{}, &notes), ImageSize{});
  // NoComparison is the fault the words layer turns into the caption and text checked below.
  ASSERT_EQ(notes.fault, GraphWriteFault::NoComparison);
  check::RecordingInteraction cli, gui;
  gui.speaksLoadedLanguage = true;
  TellGraphNotes(cli, notes);
  TellGraphNotes(gui, notes);
  ASSERT_EQ(cli.messages.size(), 1u);
  EXPECT_EQ(cli.messages[0].text, "Results of different tests cannot be compared.");
  EXPECT_EQ(cli.messages[0].caption, "Cannot compare results");
  ASSERT_EQ(gui.messages.size(), 1u);
  // Both the text and the caption come from the Russian file, so neither stays in English for this
  // listener.
  EXPECT_EQ(gui.messages[0].text, Lng(said::kCompareKinds.slot));
  EXPECT_EQ(gui.messages[0].caption, Lng(said::kCompareCaption.slot));
}

// The report's progress window: each section's status in the watcher's language.
TEST_F(SaidTexts, ReportProgressSpeaksTheWatchersLanguage) {
  Load("Russian");
  const ResultSet slot = fixture::FullSlot("Card");
  const std::string dir = check::tempDir("said_report_progress");
  // Each call makes its own listener and writes to its own file name, so the two runs do not
  // overwrite each other's output.
  auto statuses = [&](bool speaks) {
    check::RecordingInteraction ui;
    ui.speaksLoadedLanguage = speaks;
    ReportOptions options;
    options.deviceName = "Card";
    EXPECT_TRUE(WriteSlotReport(dir + (speaks ? "/ru.htm" : "/en.htm"), {&slot, {}, "Card"}, options,
                                GlobalOptions{}, ui)
                    .ok());
    // A report opens exactly one progress window; the empty check after this keeps the lambda from
    // indexing past the end when that expectation fails.
    EXPECT_EQ(ui.progress.size(), 1u);
    return ui.progress.empty() ? std::vector<std::string>{} : ui.progress[0]->statuses;
  };
  // The expected statuses in order: the generating line first, then one line per report section.
  const std::vector<SaidText> steps = {said::kGeneratingHtml, said::kReportSummary, said::kReportResponse,
                                       said::kReportNoise,    said::kReportRange,   said::kReportThd,
                                       said::kReportImd,      said::kReportCrosstalk, said::kReportSweptImd};
  std::vector<std::string> english, russian;
  for (const SaidText& t : steps) {
    english.push_back(t.english);
    russian.push_back(Lng(t.slot));
  }
  // The statuses have to match in both content and order, so a skipped or reordered section fails.
  EXPECT_EQ(statuses(false), english);
  EXPECT_EQ(statuses(true), russian);
}

// Every notice of a run: tsaa-cli's listener hears today's English, the
// desktop program's the loaded language with the same numbers in it.
TEST_F(SaidTexts, TheRunLayerSpeaksTheListenersLanguage) {
  // Sends every kind of run notice to both listeners: the English messages are pinned word for
  // word, and the Russian ones are rebuilt from the file's texts filled with the same figures.
  Load("Russian");
  std::vector<RunNotice> notices;
  // These notices carry no figures, so a notice of each kind is built from its kind alone.
  for (RunNoticeKind k : {RunNoticeKind::SignalChunkDamaged, RunNoticeKind::WavNotWritten, RunNoticeKind::AnalysisFailed,
                          RunNoticeKind::NoSync, RunNoticeKind::NotRecorded, RunNoticeKind::WrongSignal,
                          RunNoticeKind::TooShort, RunNoticeKind::ImpulseWritten, RunNoticeKind::MissingExport})
    notices.emplace_back(k);
  RunNotice nan{RunNoticeKind::NonFiniteSamples};
  // A count with seven digits shows that the figure goes into the text as written, with no
  // rounding.
  nan.count = 1234567;
  RunNotice clip{RunNoticeKind::Clipping};
  clip.count = 2;
  // 2 clipped samples out of 3000 is 0.0667 percent, which the text shows rounded to 0.067.
  clip.total = 3000;
  RunNotice untrusted{RunNoticeKind::Untrusted};
  // Channel index 1 is reported as the right channel.
  untrusted.integrity.emptyChannels = {1};
  // A dropout in the THD recording at 12.34567 s lasting 1024 samples; the time is shown as 12.346
  // s.
  untrusted.integrity.dropouts = {{kTestTHD, 12.34567, 1024}};
  untrusted.integrity.clipped = {kTestFR};
  untrusted.missing = {kTestThdAc};
  GlobalOptions high;
  high.thdFrequency = 30000;
  // A THD frequency of 30000 Hz is above 0.45 times 44100 Hz, which is 19845 Hz, so the check
  // returns the reason it refuses.
  const std::optional<SaidLine> why = CheckTestOptions(high, 44100, {4});
  ASSERT_TRUE(why);
  // The refusal's SaidLine becomes a notice, so it is spoken through the same path as the others.
  const RunNotice refused = OptionsRefusedNotice(*why);
  for (const RunNotice& n : {nan, clip, untrusted, refused}) notices.push_back(n);

  check::RecordingInteraction cli;
  check::RecordingInteraction gui;
  gui.speaksLoadedLanguage = true;
  // Both listeners get every notice in the same order, so message i answers notice i.
  for (const RunNotice& n : notices) {
    TellRunNotice(cli, n);
    TellRunNotice(gui, n);
  }
  ASSERT_EQ(cli.messages.size(), notices.size());
  ASSERT_EQ(gui.messages.size(), notices.size());
  // The expected English pairs each text with its caption, in notice order.
  const std::vector<std::pair<std::string, std::string>> english = {
      {"The description of the test signal in this file cannot be read; the selected tests are analysed.", "Warning"},
      {"Cannot write WAV file!", "File error"},
      {"Error in analysis", "Error"},
      {"Cannot find sync signal at the recorded waveform.\nTry to adjust playback/recording levels.", "Error"},
      {"Test waveform was not recorded properly.", "Audio device error"},
      {"The recording does not hold the test signal of the selected tests.", "Error"},
      {"The input wave is too short.\nNot all of the tests were successfully analyzed.", "Error"},
      {"Impulse.wav file with impulse response has been created.\nSee left channel of the WAV file.", "Test result"},
      {"TESTS.DLL library does not contain specified test", "Error"},
      {"The recorded test signal contains 1234567 samples that are not numbers (NaN or infinity).\n"
       "The recording cannot be analyzed.",
       "Error"},
      {"The CLIPPING has occurred in the recorded test signal.\n0.067% of the samples are clipped.\nThe test results "
       "can be inaccurate.\nIt is recommended to run the test again with lower levels.",
       "Warning"},
      {"The results of this recording cannot be trusted:\nThe right channel of the recording holds no test signal "
       "(silent or not connected).\nDropout in the recording of THD at 12.346 s: 1024 samples.\nThe recording of FR "
       "is clipped.\nTHDAC has no result.",
       "Warning"},
      {"option THDF (30000 Hz) is above 0.45 x the sampling rate: at most 19845 Hz at 44100 Hz", "Invalid option"},
  };
  for (size_t i = 0; i < english.size(); ++i) {
    EXPECT_EQ(cli.messages[i].text, english[i].first) << i;
    EXPECT_EQ(cli.messages[i].caption, english[i].second) << i;
  }

  // Reads a slot's Russian text for building the expected messages.
  auto ru = [](const SaidText& t) { return Lng(t.slot); };
  // The untrusted notice joins its lead line and one line per finding with newlines, each finding
  // filled with the same untranslated test names and figures.
  const std::vector<std::pair<std::string, std::string>> russian = {
      {ru(said::kSignalChunkDamaged), ru(said::kWarning)},
      {ru(said::kWavCannotWrite), ru(said::kFileErrorCaption)},
      {ru(said::kAnalysisError), ru(said::kError)},
      {ru(said::kNoSync), ru(said::kError)},
      {ru(said::kNotRecorded), ru(said::kNotRecordedCaption)},
      {ru(said::kWrongSignal), ru(said::kError)},
      {ru(said::kTooShort), ru(said::kError)},
      {ru(said::kImpulseWritten), ru(said::kTestResultCaption)},
      {ru(said::kMissingExport), ru(said::kError)},
      {WithArgument(ru(said::kNonFinite), "1234567"), ru(said::kError)},
      {WithArgument(ru(said::kClipping), "0.067"), ru(said::kWarning)},
      {ru(said::kUntrusted) + "\n" + ru(said::kRightChannelEmpty) + "\n" +
           WithArguments(ru(said::kDropout), {"THD", "12.346", "1024"}) + "\n" + WithArgument(ru(said::kTestClipped), "FR") +
           "\n" + WithArgument(ru(said::kNoResult), "THDAC"),
       ru(said::kWarning)},
      {Filled(ru(kOptionAboveRate), {"THDF", "30000", "19845", "44100"}), ru(said::kOptionsRefusedCaption)},
  };
  for (size_t i = 0; i < russian.size(); ++i) {
    EXPECT_EQ(gui.messages[i].text, russian[i].first) << i;
    EXPECT_EQ(gui.messages[i].caption, russian[i].second) << i;
    // The icon does not depend on the language, only on the notice.
    EXPECT_EQ(gui.messages[i].icon, cli.messages[i].icon) << i;
  }
  // The numbers sit where the translation's marks were.
  EXPECT_NE(gui.messages[9].text.find("1234567"), std::string::npos);
  // The Russian clipping text has to keep a literal percent sign right after its placeholder.
  EXPECT_NE(gui.messages[10].text.find("0.067%"), std::string::npos);
  for (const char* figure : {"THD", "12.346", "1024", "FR", "THDAC"})
    EXPECT_NE(gui.messages[11].text.find(figure), std::string::npos) << figure;
  // No % may remain in the untrusted message, which shows that all of its placeholders were
  // filled.
  EXPECT_EQ(gui.messages[11].text.find('%'), std::string::npos);
  // The option's key and figures, untranslated, in the Russian sentence.
  for (const char* figure : {"THDF", "30000", "19845", "44100"})
    EXPECT_NE(gui.messages[12].text.find(figure), std::string::npos) << figure;
}

}  // namespace
}  // namespace tsaa
