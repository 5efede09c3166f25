// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's words for what drawing or saving a graph came to.

#include "app/graphs/graph_notes.h"

namespace tsaa {

class UserInteraction;

// "Can't perform anti-aliasing. Try to decrease image size." when the curves
// went without it, then the write failure: "Error writing PNG file!", "Error
// writing graph file!" or the reason a comparison was refused (caption
// "Cannot compare results"). Nothing for empty notes.
void TellGraphNotes(UserInteraction& ui, const GraphNotes& notes);

}  // namespace tsaa
