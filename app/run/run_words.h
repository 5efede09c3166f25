// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's words for what a run or an analysis found: the session layer
// and tsaa-cli tell each notice the core reports, as it is found.

#include "app/run/run_notice.h"

namespace tsaa {

class UserInteraction;

void TellRunNotice(UserInteraction& ui, const RunNotice& notice);

}  // namespace tsaa
