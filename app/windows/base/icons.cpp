// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/base/icons.h"

#include <QFile>

// Resources of a static library must be registered by name, outside any namespace.
static void RegisterIconResources() { Q_INIT_RESOURCE(icons); }

namespace tsaa::ui {

namespace {

// Each Picture value maps to one resource path; a value outside the enum gives an empty path and
// hence a null pixmap.
QString PathOf(Picture picture) {
  switch (picture) {
    case Picture::Loopback: return QStringLiteral(":/tsaa/icons/run_loopback.png");
    case Picture::PlaybackOnly: return QStringLiteral(":/tsaa/icons/run_playback.png");
    case Picture::RecordingOnly: return QStringLiteral(":/tsaa/icons/run_recording.png");
    case Picture::GenerateWav: return QStringLiteral(":/tsaa/icons/generate_wav.png");
    case Picture::AnalyzeWav: return QStringLiteral(":/tsaa/icons/analyze_wav.png");
    case Picture::LoadResults: return QStringLiteral(":/tsaa/icons/load_results.png");
    case Picture::WavSpectrum: return QStringLiteral(":/tsaa/icons/wav_spectrum.png");
    case Picture::Splash: return QStringLiteral(":/tsaa/icons/splash.png");
  }
  return {};
}

// The function-local static runs the registration once, and C++ makes its first initialization
// thread-safe, so every caller can invoke this freely.
void EnsureRegistered() {
  static const bool registered = [] {
    RegisterIconResources();
    return true;
  }();
  (void)registered;
}

}  // namespace

// Registration must come first, otherwise the ":/" path does not resolve and the pixmap is null.
QPixmap ProgramPixmap(Picture picture) {
  EnsureRegistered();
  return QPixmap(PathOf(picture));
}

QIcon ProgramIcon(Picture picture) { return QIcon(ProgramPixmap(picture)); }

QIcon WindowIcon() {
  EnsureRegistered();
  QIcon icon;
  // Six sizes from 16 to 256 go into one icon; QIcon then picks the closest file for each place it
  // is drawn.
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/tsaa/icons/tsaa_%1.png").arg(size));
  return icon;
}

}  // namespace tsaa::ui
