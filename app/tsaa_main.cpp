// SPDX-License-Identifier: GPL-3.0-or-later
// tsaa, the desktop program: one main window for the life of the process.
// A start-up that cannot find its language files or its measurement library
// ends with exit code 1 after telling the user.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/windows/base/icons.h"
#include "app/base/version.h"
#include "app/windows/shell/main_window.h"

namespace {

// Answered before Qt starts, so that they work without a display.
bool AnswerInfoOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-V")) {
      std::printf("tsaa %s\n", tsaa::kProgramVersion);
      return true;
    }
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf(
          "Usage: tsaa [QT-OPTIONS]\n\n"
          "The desktop program of %s: measures the quality of an audio path\n"
          "(frequency response, noise, dynamic range, THD, THD+N, IMD+N, crosstalk,\n"
          "swept IMD, swept sine, THD at a set of tones) through a loopback, playback\n"
          "only, recording only, or WAV files.\n\n"
          "Options:\n"
          "  -h, --help       show this help and exit\n"
          "  -V, --version    show the version and exit\n\n"
          "Qt's own options (-platform, -style, ...) are accepted as well.\n"
          "Settings: ~/.config/Tessaro/Tsaa.conf. Command-line use: tsaa-cli(1).\n",
          tsaa::kProgramTitle);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv)) return 0;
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
