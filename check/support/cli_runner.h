// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the built tsaa-cli as a child process and collects what it printed.

#include <string>

#include <QProcessEnvironment>
#include <QStringList>

namespace tsaa::check {

struct CliRun {
  int exitCode = -1;  // -2: crashed, -1: did not finish in time (then killed)
  std::string out, err;
};

CliRun RunCli(const QStringList& args, int timeoutMs = 300000,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
// Any program (a wrapper such as pw-jack with tsaa-cli among its arguments).
CliRun RunProgram(const QString& program, const QStringList& args, int timeoutMs, const QProcessEnvironment& env);

// The index of the first entry of `list` ("Outputs" or "Inputs") in the text
// of `tsaa-cli devices` whose name starts with `prefix`; -1 when none does.
int ListedDeviceIndex(const std::string& devicesText, const std::string& list, const std::string& prefix);

}  // namespace tsaa::check
