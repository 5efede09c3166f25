// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts at the end of long jobs and of a sound server that converts the rate,
// with their language slots (a slot the language file leaves empty shows the
// English text given here).

namespace tsaa {

inline constexpr int kReportSavedSlot = 390;
inline constexpr const char* kReportSaved = "The HTML report is saved:";
inline constexpr int kWavSavedSlot = 391;
inline constexpr const char* kWavSaved = "The WAV file with the test signal is saved:";
inline constexpr int kOpenReportSlot = 392;
inline constexpr const char* kOpenReport = "Open report";
inline constexpr int kOpenFolderSlot = 393;
inline constexpr const char* kOpenFolder = "Open folder";
inline constexpr int kCloseSlot = 394;
inline constexpr const char* kClose = "Close";
inline constexpr int kDoneCaptionSlot = 395;
inline constexpr const char* kDoneCaption = "Done";
// %1 the entry's name, %2 the server's rate, %3 the measurement's rate (Hz).
inline constexpr int kServerConvertsRateSlot = 396;
inline constexpr const char* kServerConvertsRate =
    "The sound server runs \"%1\" at %2 Hz, not at the %3 Hz of the measurement: it converts the rate, and its "
    "converter is part of every figure";
inline constexpr int kServerConvertsRateCaptionSlot = 397;
inline constexpr const char* kServerConvertsRateCaption = "Sound server";
inline constexpr int kModesResampledLegendSlot = 398;
inline constexpr const char* kModesResampledLegend = "D~ - full duplex, but the sound server converts the rate";
inline constexpr int kFirstJobTextSlot = 390;
inline constexpr int kLastJobTextSlot = 398;

}  // namespace tsaa
