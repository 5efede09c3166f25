// tsaa-cli devices: both device lists with index, name, formats and rates.

#include <cstdio>
#include <string>

#include "app/cli/cli_audio.h"
#include "app/cli/cli_command.h"

namespace tsaa::cli {

namespace {

std::string Codes(const int32_t* values, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && values[i] != 0; ++i) out += (out.empty() ? "" : ",") + std::to_string(values[i]);
  return out;
}

void PrintList(const char* title, const std::vector<DeviceInfo>& list) {
  std::printf("%s:\n", title);
  if (list.empty()) std::printf("  (none)\n");
  for (size_t i = 0; i < list.size(); ++i) {
    const DeviceInfo& d = list[i];
    std::printf("  %zu  %s\n     formats: %s\n     rates:   %s\n", i, d.name, Codes(d.bits, 16).c_str(),
                Codes(d.rates, 16).c_str());
  }
}

int Devices(const Args& args) {
  if (!args.empty()) throw UsageError("unexpected argument '" + args[0] + "'");
  AudioRig rig;
  PrintList("Outputs", rig.manager.Outputs());
  PrintList("Inputs", rig.manager.Inputs());
  return kExitOk;
}

const Registrar kRegistrar({"devices", "", "list the playback and recording devices (use the index with --out / --in)",
                            &Devices});

}  // namespace

}  // namespace tsaa::cli
