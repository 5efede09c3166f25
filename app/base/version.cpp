#include "app/base/version.h"

namespace tsaa {
const char* ProgramTitle() { return kProgramTitle; }
}  // namespace tsaa
