// The limits reader of tsaa-cli on arbitrary bytes: every input is either a
// list of numeric bounds on known figures or refused with one message.

#include <cmath>

#include "app/cli/cli_command.h"
#include "app/cli/cli_limits.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const std::vector<cli::FigureLimit> limits = cli::ParseLimits({data, size}, "fuzz.json");
    for (const cli::FigureLimit& l : limits) {
      fuzz::Require(l.test >= 1 && l.test <= 9, "a known test");
      fuzz::Require(std::isfinite(l.bound), "a finite bound");
      fuzz::Require(l.channel == 0 || l.channel == 1, "a known channel");
      fuzz::Require(!l.figure.empty(), "a named figure");
    }
  } catch (const cli::UsageError& e) {
    fuzz::Require(*e.what() != '\0', "a refusal says why");
  }
  return 0;
}
