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

#include "app/base/global_options.h"
#include "app/audio/modes_test.h"
#include "app/base/language.h"
#include "app/report/html_report.h"
#include "app/report/result_graphs.h"
#include "app/results/result_file.h"
#include "app/words/graph_words.h"
#include "app/words/report_words.h"
#include "app/words/results_words.h"
#include "core/result_fixture.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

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
                                    said::kPingFailed};

// Every constant above and every result name, once.
std::vector<SaidText> AllTexts() {
  std::vector<SaidText> all = kAll;
  all.insert(all.end(), std::begin(said::kEntryNames), std::end(said::kEntryNames));
  return all;
}

class SaidTexts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ListLanguages(check::binDir() + "/Language")); }
  void TearDown() override { LoadLanguage(FindLanguage("English")); }
  void Load(const char* name) { ASSERT_TRUE(LoadLanguage(FindLanguage(name))); }
};

TEST_F(SaidTexts, EnglishIsTheEnglishFilesAndRussianHasItsOwn) {
  const std::vector<SaidText> all = AllTexts();
  // No two texts share a slot.
  std::set<int> taken;
  for (const SaidText& t : all) EXPECT_TRUE(taken.insert(t.slot).second) << "slot " << t.slot;
  Load("English");
  for (const SaidText& t : all) EXPECT_EQ(Lng(t.slot), t.english) << "slot " << t.slot;
  Load("Russian");
  for (const SaidText& t : all) {
    EXPECT_FALSE(Lng(t.slot).empty()) << "slot " << t.slot;
    EXPECT_NE(Lng(t.slot), t.english) << "slot " << t.slot;
  }
  // A file type keeps the patterns Qt reads from its label.
  for (const SaidText& t : {said::kSavFile, said::kCalibrationFiles, said::kAudioFiles, said::kWavFiles}) {
    const std::string english = t.english;
    const std::string patterns = english.substr(english.find('('));
    EXPECT_NE(Lng(t.slot).find(patterns), std::string::npos) << Lng(t.slot);
  }
  // Texts with an argument keep its mark.
  for (const SaidText& t : {said::kSomeNotLoaded, said::kSensitivity, said::kSpectrumTooShort, said::kSpectrumNotNumbers})
    EXPECT_NE(Lng(t.slot).find("%1"), std::string::npos) << Lng(t.slot);
  EXPECT_NE(Lng(said::kSpectrumTooShort.slot).find("%2"), std::string::npos);
}

TEST(WithArgument, FillsTheMarkOrAppends) {
  EXPECT_EQ(WithArgument("Lost: %1.", "noise level"), "Lost: noise level.");
  EXPECT_EQ(WithArgument("%1 and %1", "a"), "a and %1");
  EXPECT_EQ(WithArgument("Lost.", "noise level"), "Lost. noise level");
  // Several figures, in their marks' order whatever the text's order.
  EXPECT_EQ(Filled("needs %2, holds %1.", {"10", "16"}), "needs 16, holds 10.");
  EXPECT_EQ(Filled("holds %1.", {"10", "16"}), "holds 10. 16");
  EXPECT_EQ(English(SaidLine{said::kAsGiven, {"Unknown format"}}), "Unknown format");
  EXPECT_EQ(English(SaidLine{said::kSpectrumTooShort, {"100", "4096"}}),
            "The file is too short for this FFT size: it holds 100 samples per channel, the FFT needs 4096.");
}

// The ping's lines keep their columns in English and say the listener's words.
TEST_F(SaidTexts, PingLinesSpeakTheListenersLanguage) {
  Load("Russian");
  const PingResult mixed{true, false, false};
  EXPECT_EQ(PingText(mixed), "Playback:     OK\nRecording:    FAILED\nPlay+rec:     FAILED");
  check::RecordingInteraction cli, gui;
  gui.speaksLoadedLanguage = true;
  EXPECT_EQ(PingText(mixed, &cli), PingText(mixed));
  auto ru = [](const SaidText& t) { return Lng(t.slot); };
  // "Воспроизведение:" is longer than the column: one space after it.
  EXPECT_EQ(PingText(mixed, &gui), ru(said::kPingPlayback) + " " + ru(said::kPingOk) + "\n" + ru(said::kPingRecording) +
                                       "       " + ru(said::kPingFailed) + "\n" + ru(said::kPingDuplex) + " " +
                                       ru(said::kPingFailed));
}

TEST_F(SaidTexts, TheWordsLayerSpeaksTheListenersLanguage) {
  Load("Russian");
  auto tell = [](check::RecordingInteraction& ui) {
    GraphNotes notes;
    notes.antiAliasingFailed = true;
    notes.fault = GraphWriteFault::PngNotWritten;
    TellGraphNotes(ui, notes);
    TellResultFileOutcome(ui, {ResultFileStatus::Done, {ResultKind::Noise}});
    TellSubtractOutcome(ui, SubtractOutcome::RateMismatch);
    TellMicrophoneFileOutcome(ui, {MicrophoneFileStatus::TooLarge, true, {}});
    TellReportOutcome(ui, ReportOutcome{ReportStatus::CannotCreate, 0, {}});
    ConfirmLoadWithQuestion(ui)(ResultFileHeader{kResultFileVersion, "Card", "Loop", "None"});
  };
  // tsaa-cli's way: English whatever language is loaded.
  check::RecordingInteraction cli;
  tell(cli);
  ASSERT_EQ(cli.messages.size(), 6u);
  EXPECT_EQ(cli.messages[0].text, "Can't perform anti-aliasing.\nTry to decrease image size.");
  EXPECT_EQ(cli.messages[1].text, "Error writing PNG file!");
  EXPECT_EQ(cli.messages[1].caption, "Error");
  EXPECT_EQ(cli.messages[2].text, "Some results could not be loaded: noise level.");
  EXPECT_EQ(cli.messages[2].caption, "Warning");
  EXPECT_EQ(cli.messages[3].text, "Sampling rates do not match.\nCannot subtract frequency responses.");
  EXPECT_EQ(cli.messages[3].caption, "Info");
  EXPECT_EQ(cli.messages[4].text, "Cannot open MDF file.\nIt is larger than 16 MB.");
  EXPECT_EQ(cli.messages[5].text, "Cannot create HTML file.");
  ASSERT_EQ(cli.questions.size(), 1u);
  EXPECT_EQ(cli.questions[0].text, "Soundcard/device name: Card\nTesting conditions: Loop\nComments: None");
  EXPECT_EQ(cli.questions[0].caption, "Load test results?");

  // The desktop program's way: the loaded file's texts.
  check::RecordingInteraction gui;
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
  EXPECT_EQ(gui.messages[4].text, ru(said::kCannotOpenMdf) + "\n" + ru(said::kLargerThan16MB));
  EXPECT_EQ(gui.messages[5].text, ru(said::kHtmlNotCreated));
  ASSERT_EQ(gui.questions.size(), 1u);
  EXPECT_EQ(gui.questions[0].text, ru(said::kDeviceLine) + " Card\n" + ru(said::kConditionsLine) + " Loop\n" +
                                       ru(said::kCommentsLine) + " None");
  EXPECT_EQ(gui.questions[0].caption, ru(said::kLoadQuestion));
  for (const auto& m : gui.messages) EXPECT_EQ(m.text.find("Error"), std::string::npos) << m.text;
}

// A file cut after its first result: the warning names the other eight in
// the listener's language, in file order.
TEST_F(SaidTexts, ACutFileNamesTheLostResultsInTheListenersLanguage) {
  Load("Russian");
  const std::vector<uint8_t> valid =
      EncodeResultFile(ResultFileHeader{kResultFileVersion, "Card", "Loop", "None"}, fixture::FullSlot("Card"), {});
  int32_t first = 0;
  std::memcpy(&first, valid.data() + kResultFileHeaderSize, 4);
  const auto cut = std::span(valid).first(kResultFileHeaderSize + 4 + size_t(first));
  ResultSet back;
  PolarityFlags flags;
  const ResultFileOutcome outcome = ReadResultBytes(cut, back, flags, nullptr, nullptr);
  ASSERT_TRUE(outcome.ok());
  ASSERT_EQ(outcome.dropped.size(), 8u);
  check::RecordingInteraction cli, gui;
  gui.speaksLoadedLanguage = true;
  TellResultFileOutcome(cli, outcome);
  TellResultFileOutcome(gui, outcome);
  std::string english, russian;
  for (int i = 1; i < 9; ++i) {
    english += (i > 1 ? ", " : "") + std::string(said::kEntryNames[i].english);
    russian += (i > 1 ? ", " : "") + Lng(said::kEntryNames[i].slot);
  }
  ASSERT_EQ(cli.messages.size(), 1u);
  EXPECT_EQ(cli.messages[0].text, "Some results could not be loaded: " + english + ".");
  ASSERT_EQ(gui.messages.size(), 1u);
  EXPECT_EQ(gui.messages[0].text, WithArgument(Lng(said::kSomeNotLoaded.slot), russian));
  EXPECT_NE(gui.messages[0].text.find(Lng(said::kEntryNames[5].slot)), std::string::npos);
}

// A refused comparison, as the report and the windows hand it on.
TEST_F(SaidTexts, AComparisonRefusalSpeaksTheListenersLanguage) {
  Load("Russian");
  ResultSet slot = fixture::FullSlot("Card");
  TestData* mixed[] = {slot.get(ResultKind::FR), slot.get(ResultKind::Noise)};
  const std::string png = check::tempDir("said_refusal") + "/refused.png";
  GraphNotes notes;
  EXPECT_EQ(ExportComparisonGraph(mixed, png, GlobalOptions{}, &notes), ImageSize{});
  ASSERT_EQ(notes.fault, GraphWriteFault::NoComparison);
  check::RecordingInteraction cli, gui;
  gui.speaksLoadedLanguage = true;
  TellGraphNotes(cli, notes);
  TellGraphNotes(gui, notes);
  ASSERT_EQ(cli.messages.size(), 1u);
  EXPECT_EQ(cli.messages[0].text, "Results of different tests cannot be compared.");
  EXPECT_EQ(cli.messages[0].caption, "Cannot compare results");
  ASSERT_EQ(gui.messages.size(), 1u);
  EXPECT_EQ(gui.messages[0].text, Lng(said::kCompareKinds.slot));
  EXPECT_EQ(gui.messages[0].caption, Lng(said::kCompareCaption.slot));
}

// The report's progress window: each section's status in the watcher's language.
TEST_F(SaidTexts, ReportProgressSpeaksTheWatchersLanguage) {
  Load("Russian");
  const ResultSet slot = fixture::FullSlot("Card");
  const std::string dir = check::tempDir("said_report_progress");
  auto statuses = [&](bool speaks) {
    check::RecordingInteraction ui;
    ui.speaksLoadedLanguage = speaks;
    ReportOptions options;
    options.deviceName = "Card";
    EXPECT_TRUE(WriteSlotReport(dir + (speaks ? "/ru.htm" : "/en.htm"), {&slot, {}, "Card"}, options,
                                GlobalOptions{}, ui)
                    .ok());
    EXPECT_EQ(ui.progress.size(), 1u);
    return ui.progress.empty() ? std::vector<std::string>{} : ui.progress[0]->statuses;
  };
  const std::vector<SaidText> steps = {said::kGeneratingHtml, said::kReportSummary, said::kReportResponse,
                                       said::kReportNoise,    said::kReportRange,   said::kReportThd,
                                       said::kReportImd,      said::kReportCrosstalk, said::kReportSweptImd};
  std::vector<std::string> english, russian;
  for (const SaidText& t : steps) {
    english.push_back(t.english);
    russian.push_back(Lng(t.slot));
  }
  EXPECT_EQ(statuses(false), english);
  EXPECT_EQ(statuses(true), russian);
}

}  // namespace
}  // namespace tsaa
