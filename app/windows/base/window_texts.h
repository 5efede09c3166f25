// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows' texts that have language slots of their own beyond the
// dialogs' original ranges, with their built-in English (shown when the
// loaded file leaves a slot empty). One place, so that the language files and
// the windows agree on the numbers.

#include <QKeySequence>
#include <QString>

#include "app/base/slot_text.h"

namespace tsaa::ui {

struct WindowText {
  int slot;
  const char* english;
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

}  // namespace texts

// "text (Ctrl+O)": a tooltip that names its key.
inline QString WithShortcut(const QString& text, const QKeySequence& keys) {
  return text + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

}  // namespace tsaa::ui
