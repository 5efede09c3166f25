// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One QApplication per GUI test program, on the offscreen platform unless
// the environment chose another.

#include <errno.h>

#include <QApplication>
#include <QtGlobal>

namespace tsaa::check {

inline QApplication& GuiApp() {
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing Qt down among the other statics at exit is not safe.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace tsaa::check
