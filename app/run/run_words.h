// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's words for what a run or an analysis found: the session layer
// and tsaa-cli tell the notices the core recorded, in the order found.

#include <vector>

#include "app/run/run_notice.h"

namespace tsaa {

class UserInteraction;

void TellRunNotice(UserInteraction& ui, const RunNotice& notice);
void TellRunNotices(UserInteraction& ui, const std::vector<RunNotice>& notices);

}  // namespace tsaa
