#pragma once
// One QApplication per GUI test program, on the offscreen platform unless
// the environment chose another.

#include <QApplication>
#include <QtGlobal>

namespace tsaa::check {

inline QApplication& GuiApp() {
  static int argc = 1;
  static char name[] = "gui_test";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace tsaa::check
