// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's words for what writing an HTML report came to.

#include "app/report/html_report.h"

namespace tsaa {

class UserInteraction;

// A report that could not be written: "Cannot create HTML file." (caption
// "Error"); a written one: nothing.
void TellReportOutcome(UserInteraction& ui, const ReportOutcome& outcome);

}  // namespace tsaa
