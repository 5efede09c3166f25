// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/words/graph_words.h"

#include "app/base/user_interaction.h"
#include "app/report/result_graphs.h"

namespace tsaa {

void TellGraphNotes(UserInteraction& ui, const GraphNotes& notes) {
  if (notes.antiAliasingFailed)
    ui.message("Can't perform anti-aliasing.\nTry to decrease image size.", "Error", MessageIcon::Warning);
  switch (notes.fault) {
    case GraphWriteFault::None:
      break;
    case GraphWriteFault::PngNotWritten:
      ui.message("Error writing PNG file!", "Error", MessageIcon::Warning);
      break;
    case GraphWriteFault::FileNotWritten:
      ui.message("Error writing graph file!", "Error", MessageIcon::Warning);
      break;
    case GraphWriteFault::NoComparison:
      ui.message(notes.comparisonError, kCompareCaption, MessageIcon::Warning);
      break;
  }
}

}  // namespace tsaa
