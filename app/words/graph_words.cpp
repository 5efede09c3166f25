// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/words/graph_words.h"

#include "app/base/user_interaction.h"
#include "app/report/result_graphs.h"

namespace tsaa {

// The anti-aliasing warning is checked on its own, before the fault, so one set of notes can raise
// two messages in a row.
void TellGraphNotes(UserInteraction& ui, const GraphNotes& notes) {
  if (notes.antiAliasingFailed)
    ui.message(ui.words(said::kNoAntiAliasing), ui.words(said::kError), MessageIcon::Warning);
  switch (notes.fault) {
    case GraphWriteFault::None:
      break;
    case GraphWriteFault::PngNotWritten:
      ui.message(ui.words(said::kPngNotWritten), ui.words(said::kError), MessageIcon::Warning);
      break;
    case GraphWriteFault::FileNotWritten:
      ui.message(ui.words(said::kGraphNotWritten), ui.words(said::kError), MessageIcon::Warning);
      break;
    case GraphWriteFault::NoComparison:
      // Only this case takes its text from the notes themselves (comparisonError) instead of a
      // fixed text, and it uses the comparison caption instead of the error caption.
      ui.message(ui.words(notes.comparisonError), ui.words(said::kCompareCaption), MessageIcon::Warning);
      break;
  }
}

}  // namespace tsaa
