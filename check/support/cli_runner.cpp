// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cli_runner.h"

#include <QProcess>

#include "support/check_paths.h"

namespace tsaa::check {

CliRun RunCli(const QStringList& args, int timeoutMs, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(cliPath()), args);
  CliRun r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.err = "timed out";
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

}  // namespace tsaa::check
