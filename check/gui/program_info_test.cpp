// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa answers --version and --help like any Linux program, without a display.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "support/check_paths.h"

namespace tsaa {
namespace {

// Captured result of one run: exitCode stays -1 when the process does not finish in time, and
// becomes -2 when it ends abnormally instead of exiting.
struct Answer {
  int exitCode = -1;
  std::string out, err;
};

// Runs the tsaa binary from the build's bin directory with one flag and collects its exit code,
// standard output and standard error.
Answer RunTsaa(const QString& flag) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed so the child has no display to fall
  // back on, and a flag that still needed one would show up here.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(check::binDir() + "/tsaa"), {flag});
  Answer a;
  // On a timeout the process is killed and waited for once more, so it is reaped before the
  // default Answer is returned.
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return a;
  }
  a.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  a.out = p.readAllStandardOutput().toStdString();
  a.err = p.readAllStandardError().toStdString();
  return a;
}

TEST(ProgramInfo, VersionAndHelpNeedNoDisplay) {
  for (const char* flag : {"--version", "-V"}) {
    const Answer a = RunTsaa(flag);
    EXPECT_EQ(a.exitCode, 0) << flag << a.err;
    EXPECT_EQ(a.out, "tsaa 6.0.4\n");
  }
  const Answer help = RunTsaa("--help");
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: tsaa ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_NE(help.out.find("tsaa-cli(1)"), std::string::npos);
}

}  // namespace
}  // namespace tsaa
