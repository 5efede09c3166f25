// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages, captions and file-type labels that the core and the words layer
// hand to a UserInteraction, each with its language slot. Who listens decides
// the language (UserInteraction::words): the desktop program shows the loaded
// language, tsaa-cli keeps the English, which scripts parse.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tsaa {

struct SaidText {
  int slot = -1;
  const char* english = "";
};

// `text` with the first "%1", "%2", ... replaced by the arguments in order,
// in one pass (an argument's own marks stay as they are); a translation
// without a mark gets that argument after it, so the detail is never lost.
inline std::string WithArguments(std::string_view text, std::initializer_list<std::string_view> arguments) {
  std::string out;
  std::vector<bool> used(arguments.size(), false);
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t n = i + 1 < text.size() ? size_t(text[i + 1] - '1') : arguments.size();
    if (text[i] == '%' && n < arguments.size() && !used[n]) {
      out += arguments.begin()[n];
      used[n] = true;
      ++i;
    } else {
      out += text[i];
    }
  }
  for (size_t n = 0; n < arguments.size(); ++n)
    if (!used[n]) (out += " ") += arguments.begin()[n];
  return out;
}
inline std::string WithArgument(std::string_view text, std::string_view argument) {
  return WithArguments(text, {argument});
}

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

}  // namespace said
}  // namespace tsaa
