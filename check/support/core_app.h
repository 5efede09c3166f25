// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One QCoreApplication per test program that needs an event loop but no
// windows. Never destroyed: tearing Qt down among the other statics at exit
// is not safe.

#include <errno.h>

#include <QCoreApplication>

namespace tsaa::check {

inline QCoreApplication& CoreApp() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char* argv[] = {program_invocation_short_name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

}  // namespace tsaa::check
