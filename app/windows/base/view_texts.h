// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts of the graph and results windows that came after the first language
// slots: each with its slot (350 .. 389) and its built-in English text.

#include <QString>

#include "app/base/slot_text.h"

namespace tsaa::ui {

struct ViewText {
  int slot;
  const char* english;
  QString text() const { return SlotText(slot, english); }
};

inline constexpr ViewText kTipFit{350, "Fit the curves into the window (or double-click the graph)"};
inline constexpr ViewText kTipFreqZoomIn{351, "Zoom in: frequency (mouse wheel)"};
inline constexpr ViewText kTipFreqZoomOut{352, "Zoom out: frequency (mouse wheel)"};
inline constexpr ViewText kTipDbZoomIn{353, "Zoom in: level (Ctrl + mouse wheel)"};
inline constexpr ViewText kTipDbZoomOut{354, "Zoom out: level (Ctrl + mouse wheel)"};
inline constexpr ViewText kImageSizeTitle{355, "Picture size"};
inline constexpr ViewText kImageWidth{356, "Width:"};
inline constexpr ViewText kImageHeight{357, "Height:"};
inline constexpr ViewText kFrdLeftFilter{358, "FRD file, left channel (*.frd)"};
inline constexpr ViewText kFrdRightFilter{359, "FRD file, right channel (*.frd)"};
inline constexpr ViewText kCsvFilter{360, "CSV files (*.csv)"};
// The six ratings, "Excellent" (0) to "Very poor" (5).
inline constexpr ViewText kRatingWords[6] = {{361, "Excellent"}, {362, "Very good"}, {363, "Good"},
                                             {364, "Average"},   {365, "Poor"},      {366, "Very poor"}};

}  // namespace tsaa::ui
