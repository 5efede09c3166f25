// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's words for what writing an HTML report came to.

#include "app/report/html_report.h"

namespace tsaa {

class UserInteraction;

// What each graph writer had to say, then for a report that could not be
// written "Cannot create HTML file." (caption "Error").
void TellReportOutcome(UserInteraction& ui, const ReportOutcome& outcome);

}  // namespace tsaa
