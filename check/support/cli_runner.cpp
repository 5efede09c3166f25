// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cli_runner.h"

#include <sstream>

#include <QProcess>

#include "support/check_paths.h"

namespace tsaa::check {

CliRun RunCli(const QStringList& args, int timeoutMs, const QProcessEnvironment& env) {
  return RunProgram(QString::fromStdString(cliPath()), args, timeoutMs, env);
}

CliRun RunProgram(const QString& program, const QStringList& args, int timeoutMs, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  CliRun r;
  // On timeout the child is killed and reaped, exitCode keeps its default -1 and out stays empty.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.err = "timed out";
    return r;
  }
  // A crash or a signal gives -2, because exitCode() means nothing then.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

int ListedDeviceIndex(const std::string& devicesText, const std::string& list, const std::string& prefix) {
  std::istringstream lines(devicesText);
  bool inList = false;
  for (std::string line; std::getline(lines, line);) {
    // Only these two header lines switch lists, so entries under the other header are passed over.
    if (line == "Outputs:" || line == "Inputs:") inList = line == list + ":";
    const size_t at = line.find("  " + prefix);
    // The prefix must follow two spaces after the line's first character; std::stoi then reads the
    // integer at the start of that line, skipping leading blanks.
    if (inList && at != std::string::npos && at > 0) return std::stoi(line);
  }
  return -1;
}

}  // namespace tsaa::check
