// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop program's side of the level adjustment: the level dialog, the
// live spectrum of the calibration tones beside it, and the window that waits
// while a playback-only run repeats the calibration signal. Hand one to
// RunController::setLevelDisplay.

#include <QPointer>

#include "app/windows/audio/level_dialogs.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/run/calibration.h"

class QWidget;

namespace tsaa {

struct GlobalOptions;

class GuiLevelDisplay : public LevelAdjustmentDisplay {
 public:
  // Windows open over `parent`; the spectrum uses the display options of `options`.
  GuiLevelDisplay(QWidget* parent, const GlobalOptions& options);
  ~GuiLevelDisplay() override;

  void OpenLevelDialog(std::function<void(int button)> onClose) override;
  void ShowLevels(const CalibrationReading& reading) override;
  void ShowCalibrationSpectrum(const SpectrumData& spectraDb, const std::string& title) override;
  void EndAdjustment() override;
  void OpenPlaybackLevelWindow(std::function<void()> onDone) override;
  void ClosePlaybackLevelWindow() override;

  CStatCalDlg* levelDialog() const { return dialog_; }
  CSpectrumWindow* spectrumWindow() const { return spectrum_; }
  CStatCalExt* playbackWindow() const { return playback_; }

 private:
  QWidget* parent_;
  const GlobalOptions& options_;
  QPointer<CStatCalDlg> dialog_;
  QPointer<CSpectrumWindow> spectrum_;
  QPointer<CStatCalExt> playback_;
  // The user closed the live spectrum during this adjustment: it stays closed.
  bool spectrumDismissed_ = false;
};

}  // namespace tsaa
