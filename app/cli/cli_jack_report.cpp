// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli jack-report: what the JACK server tells about itself, as the JACK
// entry's properties dialog shows it.

#include <cstdio>
#include <string>

#include "app/audio/jack_device.h"
#include "app/cli/cli_command.h"

namespace tsaa::cli {

namespace {

int JackReport(const Args& args) {
  std::string server = DefaultJackServer();
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (TakeValue(args, i, "--server", value)) {
      if (value.empty()) throw UsageError("--server needs a name");
      server = value;
    } else {
      throw UsageError("unexpected argument '" + args[i] + "'");
    }
  }
  const JackServerInfo info = ProbeJackServer(server);
  if (!info.reached) throw Failure(info.error);
  std::fputs(JackDriverReport(info).c_str(), stdout);
  return kExitOk;
}

const Registrar kRegistrar({"jack-report", "[--server NAME]",
                            "the JACK server's report: rate, buffer size, latencies and ports "
                            "(default server: $JACK_DEFAULT_SERVER, else \"default\")",
                            &JackReport});

}  // namespace

}  // namespace tsaa::cli
