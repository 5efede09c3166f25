// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/version.h"

namespace tsaa {
const char* ProgramTitle() { return kProgramTitle; }
}  // namespace tsaa
