// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/words/report_words.h"

#include "app/base/user_interaction.h"

namespace tsaa {

void TellReportOutcome(UserInteraction& ui, const ReportOutcome& outcome) {
  if (!outcome.ok()) ui.message("Cannot create HTML file.", "Error", MessageIcon::Warning);
}

}  // namespace tsaa
