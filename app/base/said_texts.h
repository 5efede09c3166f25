// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages, captions and file-type labels that the core and the words layer
// hand to a UserInteraction, each with its language slot. Who listens decides
// the language (UserInteraction::words): the desktop program shows the loaded
// language, tsaa-cli keeps the English, which scripts parse.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsaa {

struct SaidText {
  int slot = -1;
  const char* english = "";
};

// A text in the language of whoever listens; English without a listener.
using SayWords = std::function<std::string(const SaidText&)>;
inline std::string EnglishWords(const SaidText& t) { return t.english; }

// `text` with the first "%1", "%2", ... replaced by the `count` arguments in
// order, in one pass (an argument's own marks stay as they are); a translation
// without a mark gets that argument after it, so the detail is never lost.
inline std::string WithArgumentsOf(std::string_view text, const std::string_view* arguments, size_t count) {
  std::string out;
  std::vector<bool> used(count, false);
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t n = i + 1 < text.size() ? size_t(text[i + 1] - '1') : count;
    if (text[i] == '%' && n < count && !used[n]) {
      out += arguments[n];
      used[n] = true;
      ++i;
    } else {
      out += text[i];
    }
  }
  for (size_t n = 0; n < count; ++n)
    if (!used[n]) (out += " ") += arguments[n];
  return out;
}
inline std::string WithArguments(std::string_view text, std::initializer_list<std::string_view> arguments) {
  return WithArgumentsOf(text, arguments.begin(), arguments.size());
}
inline std::string WithArgument(std::string_view text, std::string_view argument) {
  return WithArguments(text, {argument});
}

// A text that names figures or words of its own ("%1" the first argument,
// "%2" the second), carried to whoever says it.
struct SaidLine {
  SaidText text;
  std::vector<std::string> arguments;
};

// `text` filled with a said line's arguments.
inline std::string Filled(std::string_view text, const std::vector<std::string>& arguments) {
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return WithArgumentsOf(text, views.data(), views.size());
}

inline std::string English(const SaidLine& line) { return Filled(line.text.english, line.arguments); }

namespace said {

// Message captions.
inline constexpr SaidText kError{541, "Error"};
inline constexpr SaidText kWarning{542, "Warning"};
inline constexpr SaidText kInfo{543, "Info"};

// Writing graphs, reports and tables.
inline constexpr SaidText kPngNotWritten{544, "Error writing PNG file!"};
inline constexpr SaidText kGraphNotWritten{545, "Error writing graph file!"};
inline constexpr SaidText kNoAntiAliasing{546, "Can't perform anti-aliasing.\nTry to decrease image size."};
inline constexpr SaidText kHtmlNotCreated{547, "Cannot create HTML file."};
inline constexpr SaidText kCsvNotWritten{548, "Error writing CSV file!"};
inline constexpr SaidText kFrdNotWritten{549, "Error writing FRD file!"};

// Result files.
inline constexpr SaidText kCannotOpenFile{550, "Cannot open file."};
inline constexpr SaidText kInvalidSaveFile{551, "Cannot read file or invalid save file."};
inline constexpr SaidText kSaveFileCorrupted{552, "Save file is corrupted"};
inline constexpr SaidText kCannotCreateFile{553, "Cannot create file."};
inline constexpr SaidText kCannotWriteFile{554, "Cannot write file."};
inline constexpr SaidText kSavedWithErrors{555,
                                           "There were errors during saving results.\nSaved file can be corrupted."};
// %1: the names of the results that were dropped.
inline constexpr SaidText kSomeNotLoaded{556, "Some results could not be loaded: %1."};
// The question before a load, and its three lines (the results window's own captions).
inline constexpr SaidText kLoadQuestion{112, "Load test results?"};
inline constexpr SaidText kDeviceLine{113, "Soundcard/device name:"};
inline constexpr SaidText kConditionsLine{114, "Testing conditions:"};
inline constexpr SaidText kCommentsLine{115, "Comments:"};

// Subtraction.
inline constexpr SaidText kSubtracted{
    557, "Frequency responses were subtracted successfully.\nDo not apply this operation more than once!"};
inline constexpr SaidText kNothingToSubtract{558, "No frequency response data to subtract."};
inline constexpr SaidText kSubtractRates{559, "Sampling rates do not match.\nCannot subtract frequency responses."};
inline constexpr SaidText kSubtractTests{
    560, "Tests do not match (different number of channels?).\nCannot subtract frequency responses."};

// Microphone and calibration files.
inline constexpr SaidText kCannotOpenMdf{561, "Cannot open MDF file."};
inline constexpr SaidText kCannotOpenCalibration{562, "Cannot open calibration file."};
inline constexpr SaidText kNotRegular{563, "It is not a regular file."};
inline constexpr SaidText kLargerThan16MB{564, "It is larger than 16 MB."};
inline constexpr SaidText kInvalidMdf{565, "Cannot read file or invalid MDF file."};
inline constexpr SaidText kNoResponseInSlot{566, "There is no Frequency Response test in the selected slot."};
inline constexpr SaidText kMdfNotLoaded{567, "MDF file not loaded."};

// File types: the label is translated, the patterns in it stay.
inline constexpr SaidText kSvgFiles{568, "SVG files (*.svg)"};
inline constexpr SaidText kPdfFiles{569, "PDF files (*.pdf)"};
inline constexpr SaidText kSavFile{570, "SAV file (*.sav)"};
inline constexpr SaidText kSavFiles{571, "SAV files (*.sav)"};
inline constexpr SaidText kSacFile{572, "SAC (acoustic test) file (*.sac)"};
inline constexpr SaidText kMdfFile{573, "Microphone Data File (*.mdf)"};
inline constexpr SaidText kCalibrationFiles{574, "Calibration files (*.txt *.cal *.frd)"};
inline constexpr SaidText kAudioFiles{575, "Audio files (*.wav *.rf64 *.w64 *.flac *.aif *.aiff)"};
inline constexpr SaidText kWavFiles{510, "WAV files (*.wav)"};

// Running tests.
inline constexpr SaidText kSelectTestsFirst{589, "Please select some tests first."};
inline constexpr SaidText kAnalyzeWavTitle{72, "Analyze WAV file with test signal"};

// Comparing results.
inline constexpr SaidText kCompareCaption{588, "Cannot compare results"};

// Progress windows.
inline constexpr SaidText kGeneratingHtml{599, "Generating HTML file..."};
inline constexpr SaidText kSavingGraph{670, "Saving graph"};
inline constexpr SaidText kSavingDrawing{671, "Saving graph: Drawing..."};
inline constexpr SaidText kSavingReading{672, "Saving graph: Reading..."};
inline constexpr SaidText kSavingEncoding{673, "Saving graph: Encoding PNG file..."};
inline constexpr SaidText kSpectrumAnalysis{674, "Spectrum analysis"};
inline constexpr SaidText kSpectrumAnalysisStatus{675, "Spectrum analysis..."};
// The report's steps, by the section it writes.
inline constexpr SaidText kReportSummary{694, "Generating HTML file (summary report)..."};
inline constexpr SaidText kReportResponse{695, "Generating HTML file (frequency response test)..."};
inline constexpr SaidText kReportNoise{696, "Generating HTML file (noise level test)..."};
inline constexpr SaidText kReportRange{697, "Generating HTML file (dynamic range test)..."};
inline constexpr SaidText kReportThd{698, "Generating HTML file (THD test)..."};
inline constexpr SaidText kReportImd{699, "Generating HTML file (IMD test)..."};
inline constexpr SaidText kReportCrosstalk{700, "Generating HTML file (stereo crosstalk test)..."};
inline constexpr SaidText kReportSweptImd{701, "Generating HTML file (swept IMD test)..."};

// Microphone correction. %1: the sensitivity the file states.
inline constexpr SaidText kSensitivity{676, "Sensitivity: %1\nThe sensitivity is not applied to the response."};

// The results' names in a load warning, in file order (the calibration last).
inline constexpr SaidText kEntryNames[10] = {
    {677, "frequency response"},    {678, "noise level"},      {679, "dynamic range"}, {680, "THD"},
    {681, "IMD + noise"},           {682, "stereo crosstalk"}, {683, "swept IMD"},     {684, "swept-sine response"},
    {685, "THD at a set of tones"}, {686, "calibration"}};

// Why results cannot be drawn together.
inline constexpr SaidText kNoResultsToCompare{687, "No results to compare."};
inline constexpr SaidText kCompareNoCurve{688, "A result to compare holds no curve."};
inline constexpr SaidText kComparePoints{689, "Results cannot be compared: they hold different numbers of points."};
inline constexpr SaidText kCompareNoSpectrum{690, "A result to compare holds no spectrum."};
inline constexpr SaidText kCompareLengths{
    691, "Results cannot be compared: their spectra have different transform lengths."};
inline constexpr SaidText kCompareKinds{692, "Results of different tests cannot be compared."};

// Analysing the spectrum of a file. %1, %2: figures.
inline constexpr SaidText kSpectrumSettings{706, "Invalid spectrum analysis settings."};
inline constexpr SaidText kSpectrumTooShort{
    707, "The file is too short for this FFT size: it holds %1 samples per channel, the FFT needs %2."};
inline constexpr SaidText kSpectrumEndedEarly{708, "The file ended before its announced length."};
inline constexpr SaidText kSpectrumNotNumbers{
    709, "The file contains %1 samples that are not numbers (NaN or infinity).\nIts spectrum cannot be computed."};

// The sound card's ping: the caption, the three lines and the two answers.
inline constexpr SaidText kPingCaption{710, "Sound card ping results"};
inline constexpr SaidText kPingPlayback{711, "Playback:"};
inline constexpr SaidText kPingRecording{712, "Recording:"};
inline constexpr SaidText kPingDuplex{713, "Play+rec:"};
inline constexpr SaidText kPingOk{714, "OK"};
inline constexpr SaidText kPingFailed{715, "FAILED"};

// Starting the program.
inline constexpr SaidText kNoTestsLibrary{693, "Cannot load TESTS.DLL library.\nTests will be disabled."};

}  // namespace said
}  // namespace tsaa
