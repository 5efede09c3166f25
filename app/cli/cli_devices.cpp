// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa-cli devices: both device lists with index, name, formats and rates,
// as text or as JSON for scripts that choose a device by name.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <string>

#include "app/cli/cli_audio.h"
#include "app/cli/cli_command.h"
#include "app/cli/cli_settings.h"

namespace tsaa::cli {

namespace {

// At most n values are joined, stopping at the first zero. For example, {16, 24, 0, 32} gives
// "16,24".
std::string Codes(const int32_t* values, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && values[i] != 0; ++i) out += (out.empty() ? "" : ",") + std::to_string(values[i]);
  return out;
}

// The same rule applies as in Codes: only values before the first zero, up to n, go into the
// array.
QJsonArray CodeArray(const int32_t* values, size_t n) {
  QJsonArray out;
  for (size_t i = 0; i < n && values[i] != 0; ++i) out.append(values[i]);
  return out;
}

void PrintList(const char* title, const std::vector<DeviceInfo>& list) {
  std::printf("%s:\n", title);
  if (list.empty()) std::printf("  (none)\n");
  for (size_t i = 0; i < list.size(); ++i) {
    const DeviceInfo& d = list[i];
    // The printed index i is the position in the list, which --out and --in accept in place of a
    // name.
    std::printf("  %zu  %s\n     formats: %s\n     rates:   %s\n", i, d.name, Codes(d.bits, 16).c_str(),
                Codes(d.rates, 16).c_str());
  }
}

QJsonArray JsonList(const std::vector<DeviceInfo>& list) {
  QJsonArray out;
  for (size_t i = 0; i < list.size(); ++i) {
    QJsonObject entry;
    entry["index"] = int(i);
    entry["name"] = QString::fromUtf8(list[i].name);
    entry["formats"] = CodeArray(list[i].bits, 16);
    entry["rates"] = CodeArray(list[i].rates, 16);
    out.append(entry);
  }
  return out;
}

int Devices(const Args& args) {
  bool json = false;
  SettingsFlags settingsFlags;
  for (size_t i = 0; i < args.size(); ++i) {
    // --json is a plain switch. Every other argument must be a settings flag or it is a usage
    // error, so no positional argument is accepted.
    if (args[i] == "--json") json = true;
    else if (!TakeSettingsFlag(args, i, settingsFlags)) throw UsageError("unexpected argument '" + args[i] + "'");
  }
  const Settings settings = LoadSettings(settingsFlags);
  // The lists come from the manager that AudioRig builds, with the allAlsaDevices setting passed
  // through.
  AudioRig rig(settings.allAlsaDevices);
  if (json) {
    QJsonObject root;
    root["outputs"] = JsonList(rig.manager.Outputs());
    root["inputs"] = JsonList(rig.manager.Inputs());
    // The whole document is written as indented JSON to stdout, and nothing is printed in text
    // form.
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
    return kExitOk;
  }
  PrintList("Outputs", rig.manager.Outputs());
  PrintList("Inputs", rig.manager.Inputs());
  return kExitOk;
}

const Registrar kRegistrar({"devices", "[--json] [--config FILE] [--set AllAlsaDevices=1]",
                            "list the playback and recording devices (give the index, the name or a unique part of "
                            "it to --out / --in)",
                            &Devices});

}  // namespace

}  // namespace tsaa::cli
