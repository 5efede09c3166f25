// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/audio/level_display.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/windows/audio/level_dialogs.h"
#include "app/base/global_options.h"
#include "app/graphs/graph_setup.h"
#include "app/windows/graphs/spectrum_window.h"

namespace tsaa {

namespace {

QRect ScreenArea(QWidget* w) {
  QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

constexpr int kSpectrumWidth = 500;
// Half the progress window's height and a margin.
constexpr int kBelowProgress = 70;

}  // namespace

GuiLevelDisplay::GuiLevelDisplay(QWidget* parent, const GlobalOptions& options) : parent_(parent), options_(options) {}

GuiLevelDisplay::~GuiLevelDisplay() {
  // The windows may outlive this object only without their callbacks.
  if (dialog_) {
    dialog_->Detach();
    dialog_->close();
  }
  if (playback_) {
    playback_->Detach();
    playback_->close();
  }
  if (spectrum_) {
    QObject::disconnect(spectrum_, &CSpectrumWindow::closed, nullptr, nullptr);
    spectrum_->close();
  }
}

void GuiLevelDisplay::OpenLevelDialog(std::function<void(int button)> onClose) {
  if (dialog_) {
    dialog_->Detach();
    dialog_->close();
  }
  spectrumDismissed_ = false;
  dialog_ = new CStatCalDlg(parent_, std::move(onClose));
  // Centred, then 250 pixels to the left to leave room for the spectrum.
  const QRect area = ScreenArea(parent_);
  dialog_->move(area.center() - QPoint(dialog_->width() / 2 + 250, dialog_->height() / 2));
  dialog_->show();
}

void GuiLevelDisplay::ShowLevels(const CalibrationReading& reading) {
  if (dialog_) dialog_->ShowReading(reading);
}

void GuiLevelDisplay::ShowCalibrationSpectrum(const SpectrumData& spectraDb, const std::string& title) {
  if (spectrum_) {
    spectrum_->UpdateSpectrum(spectraDb);
    return;
  }
  if (spectrumDismissed_) return;
  GraphSetup g = StereoSpectrumGraph(spectraDb, title, StereoSpectrumUse::LevelAdjustment, options_);
  auto* w = new CSpectrumWindow(parent_);
  // As high as the level dialog, right of it, centred vertically.
  const QRect area = ScreenArea(parent_);
  const int height = dialog_ ? dialog_->frameGeometry().height() : 345;
  const int x = dialog_ ? dialog_->frameGeometry().right() + 1 : area.center().x();
  w->resize(kSpectrumWidth, std::max(height, w->minimumHeight()));
  w->move(x, area.center().y() - w->height() / 2);
  w->SetGraph(std::move(g), options_);
  spectrum_ = w;
  QObject::connect(w, &CSpectrumWindow::closed, w, [this] { spectrumDismissed_ = true; });
  w->show();
  if (dialog_) dialog_->activateWindow();
}

void GuiLevelDisplay::EndAdjustment() {
  if (spectrum_) {
    QObject::disconnect(spectrum_, &CSpectrumWindow::closed, nullptr, nullptr);
    spectrum_->close();
  }
  spectrum_ = nullptr;
  // A dialog still open here (the recording came back short) is closed
  // without reporting a button: the adjustment is over already.
  if (dialog_) {
    dialog_->Detach();
    dialog_->close();
  }
  dialog_ = nullptr;
  spectrumDismissed_ = false;
}

void GuiLevelDisplay::OpenPlaybackLevelWindow(std::function<void()> onDone) {
  if (playback_) {
    playback_->Detach();
    playback_->close();
  }
  playback_ = new CStatCalExt(parent_, std::move(onDone));
  // The progress window stays on top at the centre of the main window and
  // would hide "Done": this window goes just below it.
  playback_->adjustSize();
  if (parent_) {
    const QRect area = parent_->window()->frameGeometry();
    playback_->move(area.center().x() - playback_->width() / 2, area.center().y() + kBelowProgress);
  }
  playback_->show();
}

void GuiLevelDisplay::ClosePlaybackLevelWindow() {
  if (playback_) {
    playback_->Detach();
    playback_->close();
  }
  playback_ = nullptr;
}

}  // namespace tsaa
