// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two looks of the program ("Skin" in the options tree): 0 "Tsaa", a
// tinted look built on one base colour, 1 "XP", the plain classic look.

#include <QColor>
#include <QPalette>

namespace tsaa::ui {

inline constexpr int kSkinCount = 2;

// The base colour of the "Tsaa" look (0xB4D7CF as a Windows colour value),
// with its lightness lowered by 0.07 and its saturation by 0.1.
QColor TsaaBaseColour();
QPalette TsaaPalette();

// Installs the look at once for every window; an index beyond the list
// installs the first one.
void ApplySkin(int index);
// The index of the look installed last (-1 before the first).
int CurrentSkin();

}  // namespace tsaa::ui
