// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/words/report_words.h"

#include "app/base/user_interaction.h"
#include "app/words/graph_words.h"

namespace tsaa {

void TellReportOutcome(UserInteraction& ui, const ReportOutcome& outcome) {
  // Each graph's notes are told first, in their order, so per-graph warnings always come before
  // the report failure message.
  for (const GraphNotes& notes : outcome.graphNotes) TellGraphNotes(ui, notes);
  if (!outcome.ok()) ui.message(ui.words(said::kHtmlNotCreated), ui.words(said::kError), MessageIcon::Warning);
}

}  // namespace tsaa
