// tsaa, the desktop program: one main window for the life of the process.
// A start-up that cannot find its language files or its measurement library
// ends with exit code 1 after telling the user.

#include <QApplication>

#include "app/shell/ui/icons.h"
#include "app/shell/ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tessaro"));
  QApplication::setApplicationName(QStringLiteral("Tsaa"));
  QApplication::setDesktopFileName(QStringLiteral("org.tessaro.Tsaa"));
  QApplication::setWindowIcon(tsaa::ui::WindowIcon());

  tsaa::ui::CTsaaDlg window;
  if (!window.Initialize()) return 1;
  tsaa::ui::EndWithMainWindow(window);
  window.show();
  app.exec();
  return 0;
}
