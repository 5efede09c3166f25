// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own pictures (drawn for it; see app/resources/icons), built
// into the program as resources.

#include <QIcon>
#include <QPixmap>

namespace tsaa::ui {

enum class Picture {
  Loopback,       // icon 179, button 1000
  PlaybackOnly,   // icon 180, button 1020
  RecordingOnly,  // icon 181, button 1022
  GenerateWav,    // icon 178, button 1024
  AnalyzeWav,     // icon 177, button 1041
  LoadResults,    // icon 184, button 1011
  WavSpectrum,    // icon 185, button 1012
  Splash,         // bitmap 133 of the start-up window
};

QPixmap ProgramPixmap(Picture picture);
QIcon ProgramIcon(Picture picture);
// The window icon (icon 176), in every size it comes in.
QIcon WindowIcon();

}  // namespace tsaa::ui
