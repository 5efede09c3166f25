// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows' texts that have language slots of their own beyond the
// dialogs' original ranges, with their built-in English (shown when the
// loaded file leaves a slot empty). One place, so that the language files and
// the windows agree on the numbers.

#include <QKeySequence>
#include <QString>

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/base/said_texts.h"
#include "app/base/slot_text.h"

namespace tsaa::ui {

// A said text (slot and built-in English) that a window shows as a QString.
struct WindowText : SaidText {
  QString text() const { return SlotText(slot, english); }
};

namespace texts {

// Quitting with results that were not saved.
inline constexpr WindowText kQuitCaption{266, "Quit"};
inline constexpr WindowText kQuitQuestion{267, "Some results in the results window were not saved. Save them before quitting?"};
inline constexpr WindowText kSave{268, "Save"};
inline constexpr WindowText kDiscard{269, "Discard"};
inline constexpr WindowText kCancel{270, "Cancel"};

// The results window.
inline constexpr WindowText kUndo{271, "Undo"};
inline constexpr WindowText kUndoTip{272, "Undo the last subtraction or microphone correction"};
inline constexpr WindowText kEmptySlot{273, "[Empty]"};
inline constexpr WindowText kResultsHint{274, " HINT: Right-click on result boxes to view the detailed reports..."};
inline constexpr WindowText kShowGraph{275, "Show graph..."};
inline constexpr WindowText kShowDetails{276, "Show details..."};
inline constexpr WindowText kShowGraphAndDetails{277, "Show graph and details..."};
inline constexpr WindowText kShowSpectrumGraph{278, "Show spectrum graph"};
inline constexpr WindowText kLoadResultsTip{279, "Load test results from SAV-file"};
inline constexpr WindowText kSaveResultsTip{280, "Save test results to SAV file"};
inline constexpr WindowText kReportTip{281, "Make HTML report"};
inline constexpr WindowText kSubtractTip{282, "Subtract two frequency responses"};

// The main window and the About box.
inline constexpr WindowText kLiveAnalyzer{283, "Live analyzer"};
inline constexpr WindowText kAboutTitle{284, "About Tessaro Audio Analyzer"};
inline constexpr WindowText kPingTip{285, "Ping sound card in the selected mode"};
inline constexpr WindowText kModesTip{286, "Test supported modes for this sound card"};
inline constexpr WindowText kAdjustTip{287, "Adjust levels before running tests?"};
inline constexpr WindowText kRepeatRunTip{288, "repeats the last run"};
inline constexpr WindowText kQuitTip{289, "Close the program"};

// The graph window.
inline constexpr WindowText kSpectrumTitle{290, "Spectrum"};
inline constexpr WindowText kAntiAliasTip{291, "Anti-aliasing"};
inline constexpr WindowText kSavePngTip{292, "Save graph to PNG file"};
inline constexpr WindowText kSaveCsvTip{293, "Save as CSV"};
inline constexpr WindowText kSettingsTip{294, "Settings"};
inline constexpr WindowText kSwapTip{295, "Swap channels"};
inline constexpr WindowText kScale{296, "Scale"};
inline constexpr WindowText kScaleLinear{297, "Linear"};
inline constexpr WindowText kScaleLog{298, "Log"};
inline constexpr WindowText kScaleMel{299, "Mel"};
inline constexpr WindowText kSaveAs{300, "Save As"};

// The detail dialogs.
inline constexpr WindowText kLeft{301, "Left"};
inline constexpr WindowText kRight{302, "Right"};
inline constexpr WindowText kLeftToRight{303, "L -> R"};
inline constexpr WindowText kRightToLeft{304, "R -> L"};

// File dialogs of the results window.
inline constexpr WindowText kLoadResultsTitle{305, "Load test results"};
inline constexpr WindowText kSaveResultsTitle{306, "Save test results"};

// The graph window's legend of the two channels.
inline constexpr WindowText kLeftChannel{307, "Left channel"};
inline constexpr WindowText kRightChannel{308, "Right channel"};

// The first and the last slot of this block.
inline constexpr int kFirstSlot = 266;
inline constexpr int kLastSlot = 308;

// The graph window and the results window's cells (their own range, 350 .. 389).
inline constexpr WindowText kTipFit{350, "Fit the curves into the window (or double-click the graph)"};
inline constexpr WindowText kTipFreqZoomIn{351, "Zoom in: frequency (mouse wheel)"};
inline constexpr WindowText kTipFreqZoomOut{352, "Zoom out: frequency (mouse wheel)"};
inline constexpr WindowText kTipDbZoomIn{353, "Zoom in: level (Ctrl + mouse wheel)"};
inline constexpr WindowText kTipDbZoomOut{354, "Zoom out: level (Ctrl + mouse wheel)"};
inline constexpr WindowText kImageSizeTitle{355, "Picture size"};
inline constexpr WindowText kImageWidth{356, "Width:"};
inline constexpr WindowText kImageHeight{357, "Height:"};
inline constexpr WindowText kFrdLeftFilter{358, "FRD file, left channel (*.frd)"};
inline constexpr WindowText kFrdRightFilter{359, "FRD file, right channel (*.frd)"};
inline constexpr WindowText kCsvFilter{360, "CSV files (*.csv)"};
// The six ratings, "Excellent" (0) to "Very poor" (5).
inline constexpr WindowText kRatingWords[6] = {{361, "Excellent"}, {362, "Very good"}, {363, "Good"},
                                             {364, "Average"},   {365, "Poor"},      {366, "Very poor"}};
inline constexpr int kFirstGraphSlot = 350;
inline constexpr int kLastGraphSlot = 366;

// The detail dialogs (420 ..).
inline constexpr WindowText kFrCaption{420, "Frequency response"};
inline constexpr WindowText kDeviationsBand{421, "Deviations in 40 Hz - 15 kHz range:"};
inline constexpr WindowText kDeviationsFull{422, "Deviations in 20 Hz - 20 kHz range:"};
inline constexpr WindowText kNoiseCaption{423, "Noise level"};
inline constexpr WindowText kNoiseRms{424, "Noise RMS:"};
inline constexpr WindowText kNoiseRmsA{425, "Noise RMS (A):"};
inline constexpr WindowText kPeakValue{426, "Peak value:"};
inline constexpr WindowText kDcOffset{427, "DC offset:"};
inline constexpr WindowText kDrCaption{428, "Dynamic range"};
inline constexpr WindowText kDr{429, "Dynamic range:"};
inline constexpr WindowText kDrA{430, "Dynamic range (A):"};
inline constexpr WindowText kThdCaption{431, "Total harmonic distortion"};
inline constexpr WindowText kThd{432, "THD:"};
inline constexpr WindowText kThdN{433, "THD + noise:"};
inline constexpr WindowText kThdNA{434, "THD + noise (A):"};
inline constexpr WindowText kImdCaption{435, "Intermodulation distortion"};
inline constexpr WindowText kImdN{436, "IMD + noise:"};
inline constexpr WindowText kImdNA{437, "IMD + noise (A):"};
inline constexpr WindowText kCtCaption{438, "Stereo crosstalk"};
inline constexpr WindowText kCt100{439, "Crosstalk at 100 Hz:"};
inline constexpr WindowText kCt1k{440, "Crosstalk at 1 kHz:"};
inline constexpr WindowText kCt10k{441, "Crosstalk at 10 kHz:"};
inline constexpr WindowText kImdSweptCaption{442, "IMD (swept frequency)"};
inline constexpr WindowText kImd5k{443, "IMD at 5 kHz:"};
inline constexpr WindowText kImd10k{444, "IMD at 10 kHz:"};
inline constexpr WindowText kImd15k{445, "IMD at 15 kHz:"};
inline constexpr WindowText kUnitDb{446, "dB"};
inline constexpr WindowText kUnitDbA{447, "dBA"};
inline constexpr WindowText kUnitDbFs{448, "dBFS"};
// A text every language writes alike (no slot of its own).
inline constexpr WindowText kUnitPercent{-1, "%"};

// The file dialogs' row of recent folders.
inline constexpr WindowText kRecentFolders{450, "Recent folders:"};

// The live analyzer.
inline constexpr WindowText kLiveTitleStatus{451, "%1 - %2 Hz, FFT %3, %4 frames, overruns %5, xruns %6"};
inline constexpr WindowText kGenerator{452, "Generator"};
inline constexpr WindowText kLiveSignals[6] = {{453, "Sine"},        {454, "SMPTE 60 Hz + 7 kHz, 4:1"},
                                               {455, "CCIF 19 kHz + 20 kHz, 1:1"}, {456, "White noise"},
                                               {457, "Pink noise"},  {458, "Silence"}};
inline constexpr WindowText kUnitHz{459, "Hz"};
inline constexpr WindowText kBoth{460, "Both"};
inline constexpr WindowText kInvertRight{461, "Invert the right channel"};
inline constexpr WindowText kPlayGenerator{462, "Play the generator"};
inline constexpr WindowText kSignalRow{463, "Signal:"};
inline constexpr WindowText kFrequencyRow{464, "Frequency:"};
inline constexpr WindowText kLevelRow{465, "Level:"};
inline constexpr WindowText kChannelsRow{466, "Channels:"};
inline constexpr WindowText kAnalysis{467, "Analysis"};
// The weighting windows, in the order of their numbers.
inline constexpr WindowText kWindowNames[4] = {{468, "None"}, {469, "Hamming"}, {470, "Hann"}, {471, "Kaiser"}};
inline constexpr WindowText kNone = kWindowNames[0];
inline constexpr WindowText kExponential{472, "Exponential"};
inline constexpr WindowText kFramesAveraging{473, "Frames"};
inline constexpr WindowText kPeakHold{474, "Peak hold"};
inline constexpr WindowText kFftSizeRow{475, "FFT size:"};
inline constexpr WindowText kWindowRow{476, "Window:"};
inline constexpr WindowText kAveragingRow{477, "Averaging:"};
inline constexpr WindowText kFramesRow{478, "Frames:"};
inline constexpr WindowText kBandRow{479, "THD+N band:"};
// The figures' names, in the order of CLiveWindow::Readout.
inline constexpr WindowText kReadoutNames[12] = {
    {480, "Frequency"}, {481, "Level"}, {482, "RMS"},   {483, "Peak"},  {484, "DC"},    {485, "THD"},
    {486, "THD+N"},     {487, "THD+N (A)"}, {488, "SINAD"}, {489, "ENOB"}, {490, "Noise"}, {491, "IMD"}};
inline constexpr WindowText kStart{492, "Start"};
inline constexpr WindowText kStop{493, "Stop"};
inline constexpr WindowText kSaveSpectrum{494, "Save spectrum"};
inline constexpr WindowText kClipped{495, "CLIPPED"};
inline constexpr WindowText kUnitBits{496, "bits"};
inline constexpr WindowText kLiveBusy{497, "The live analyzer cannot start while a measurement runs."};
// 498: the live session's (app/run/live_texts.h).
inline constexpr WindowText kInputIs{499, "Input: %1"};
inline constexpr WindowText kOutputIs{500, "Output: %1"};
inline constexpr WindowText kLiveSpectrum{501, "Live spectrum"};
inline constexpr WindowText kPngFilter{502, "PNG files (*.png)"};

// The spectrum analysis options' tooltips and the file it opens.
inline constexpr WindowText kTipFftSize{503, "Size of audio granules to analyze"};
inline constexpr WindowText kTipOverlap{504, "Time overlapping of FFT granules"};
inline constexpr WindowText kTipWindow{505, "Weighting window"};
inline constexpr WindowText kTipPadding{506, "Oversampling of magnitude spectrum"};
inline constexpr WindowText kTipBeta{507, "Suppression of spectral side lobes"};
inline constexpr WindowText kTipResolution{508, "Width of frequency bins"};
inline constexpr WindowText kOpenTitle{509, "Open"};
inline constexpr WindowText kWavFilter{510, "WAV files (*.wav)"};

// The report options: languages, styles and the file.
inline constexpr WindowText kReportLanguages[2] = {{511, "English"}, {512, "Russian"}};
inline constexpr WindowText kReportStyles[2] = {{513, "Tessaro style"}, {514, "White background"}};
inline constexpr WindowText kSaveReportTitle{515, "Save HTML report"};
inline constexpr WindowText kHtmFilter{516, "HTML files (*.htm)"};
inline constexpr WindowText kHtmlFilter{517, "HTML files (*.html)"};
inline constexpr WindowText kShtmlFilter{518, "SHTML files (*.shtml)"};

// The graph window's cursor readout: frequency, left and right level.
inline constexpr WindowText kCursorReadout{519, "Cursor:  %1 Hz,  left = %2 dB,  right = %3 dB"};

// Questions of the windows: a slot, a pair of channels, the slots to subtract.
inline constexpr WindowText kSlotRow{449, "Slot:"};
inline constexpr WindowText kSlotNumber{520, "Slot %1"};
inline constexpr WindowText kHoldsResults{521, " (holds results)"};
inline constexpr WindowText kFileChannels{522, "The file holds %1 channels."};
inline constexpr WindowText kChannelNumber{523, "Channel %1"};
inline constexpr WindowText kLeftChannelRow{524, "Left channel:"};
inline constexpr WindowText kRightChannelRow{525, "Right channel:"};
inline constexpr WindowText kSlotToCorrect{526, "Select the slot to be corrected"};
inline constexpr WindowText kReferenceSlot{527, "Select the reference slot"};

// The live analyzer's bands of THD+N.
inline constexpr WindowText kBands[2] = {{528, "20 Hz - 20 kHz"}, {529, "22 Hz - 22 kHz"}};

// The main window's lists of sample formats (by format code) and rates.
inline constexpr std::pair<int, WindowText> kFormatTexts[] = {
    {8, {530, "8 bit"}}, {16, {531, "16 bit"}}, {24, {532, "24 bit"}}, {32, {533, "32 bit (int)"}},
    {33, {534, "32 bit (float)"}}};
inline constexpr std::pair<int, WindowText> kRateTexts[] = {
    {44100, {535, "44.1 kHz"}}, {48000, {536, "48 kHz"}},   {88200, {537, "88.2 kHz"}},
    {96000, {538, "96 kHz"}},   {176400, {539, "176.4 kHz"}}, {192000, {540, "192 kHz"}}};

inline constexpr int kFirstLangSlot = 420;
inline constexpr int kLastLangSlot = 540;

// Graph window titles, by the English name the graphs layer gives a graph
// (which files keep); the window shows the language's.
inline constexpr WindowText kGraphTitles[] = {
    kFrCaption,
    {576, "Frequency response & THD"},
    {577, "THD levels"},
    kCtCaption,
    kImdSweptCaption,
    {578, "Dynamic range test"},
    kNoiseCaption,
    {579, "Intermodulation distortion test"},
    {580, "THD test"},
    kSpectrumTitle,
    kLiveSpectrum,
};

// Messages of the windows (with the core's own in app/base/said_texts.h).
inline constexpr WindowText kNoDataToSave{581, "No data to save."};
inline constexpr WindowText kNoTestData{582, "No test data available."};
inline constexpr WindowText kLiveRunning{583, "The live analyzer is running. Stop it before a measurement."};
inline constexpr WindowText kNotStored{584, "Results were NOT stored."};
inline constexpr WindowText kNoDataForTest{585, "No data for this test available."};
inline constexpr WindowText kRatesIncompatible{586, "Sampling rates of selected results are incompatible."};
inline constexpr WindowText kClickAResult{587, "Please click at one of the result-boxes to call the context menu."};
inline constexpr WindowText kCannotLoadWav{590, "Cannot load WAV file!"};
inline constexpr WindowText kSelectTheSlot{591, "Please select the slot."};
inline constexpr WindowText kSelectSomeSlots{592, "Please select some slots."};
inline constexpr WindowText kNoResultsLoaded{593, "No results loaded."};
inline constexpr WindowText kNotSaved{594, "Results has not been saved."};
inline constexpr WindowText kMdfFirstSelect{
    595,
    "Before loading MDF file, please select the slot with the results.\nMDF data will be loaded in a form "
    "compatible with selected results."};
inline constexpr WindowText kTwoSlotsNeeded{
    596, "At least 2 slots must be loaded.\nOne slot will be corrected.\nThe second one will be the reference slot."};
inline constexpr WindowText kEnterNumber{597, "Please enter a number."};
inline constexpr WindowText kEnterNumberBetween{598, "Please enter a number between %1 and %2."};

inline constexpr int kFirstMessageSlot = 541;
inline constexpr int kLastMessageSlot = 599;

// The level dialog's summary before the first reading.
inline constexpr WindowText kLevelHint{705, "HINT: Adjust your recording/playback levels"};
// Legend entries the graphs layer names in English ("%1": the figure the
// name carries, kept as written).
inline constexpr WindowText kLegendTexts[] = {
    kLeftChannel, kRightChannel, {703, "Frequency response"}, kReadoutNames[5], {704, "THD level at %1 dB"}};

}  // namespace texts

// A text the core says, as the windows show it.
inline QString Said(const SaidText& t) { return SlotText(t.slot, t.english); }
inline std::string SaidStd(const SaidText& t) { return Said(t).toStdString(); }
// A said line, its figures filled in.
inline QString Said(const SaidLine& l) { return QString::fromStdString(Filled(SaidStd(l.text), l.arguments)); }
inline std::string Std(const WindowText& t) { return t.text().toStdString(); }

// The title a window shows for a graph the graphs layer named `english`: the
// language's when the name is one of kGraphTitles, else the name as given.
inline QString GraphTitleText(const std::string& english) {
  for (const WindowText& t : texts::kGraphTitles)
    if (english == t.english) return t.text();
  return QString::fromStdString(english);
}

// The legend entry a window shows for a curve the graphs layer named
// `english`: the language's when the name is one of kLegendTexts, else empty.
inline QString LegendText(const std::string& english) {
  for (const WindowText& t : texts::kLegendTexts) {
    const std::string_view pattern = t.english;
    const size_t mark = pattern.find("%1");
    if (mark == std::string_view::npos) {
      if (english == pattern) return t.text();
      continue;
    }
    const std::string_view before = pattern.substr(0, mark), after = pattern.substr(mark + 2);
    if (english.size() > before.size() + after.size() && english.starts_with(before) && english.ends_with(after))
      return t.text().replace(QStringLiteral("%1"),
                              QString::fromStdString(english.substr(before.size(), english.size() - before.size() -
                                                                                       after.size())));
  }
  return {};
}

// The text listed for `key` in `table`; empty when it is not listed.
inline QString ListedText(std::span<const std::pair<int, WindowText>> table, int key) {
  for (const auto& [k, t] : table)
    if (k == key) return t.text();
  return {};
}

// "text (Ctrl+O)": a tooltip that names its key.
inline QString WithShortcut(const QString& text, const QKeySequence& keys) {
  return text + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

}  // namespace tsaa::ui
