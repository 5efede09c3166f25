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

}  // namespace tsaa::check
