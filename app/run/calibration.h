// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The level-adjustment loop's measurement: each recorded calibration block is
// searched for the left tone, the peak levels of both tones, the leakage
// between the channels and the distortion are measured, a verdict is chosen,
// and all of it goes to the level display (dialog and live spectrum in the
// desktop program, printed lines in tsaa-cli).

#include <cstdint>
#include <functional>
#include <string>

#include "app/results/spectrum_data.h"
#include "signal/waveform.h"

namespace tsaa {

class TestCalibrat;

// Language slots of the verdicts and of the live spectrum's title.
inline constexpr int kSlotTooLow = 97;
inline constexpr int kSlotTooHigh = 98;
inline constexpr int kSlotDistortion = 99;
inline constexpr int kSlotCrosstalk = 100;
inline constexpr int kSlotGood = 101;
inline constexpr int kSlotMonoTooLow = 102;
inline constexpr int kSlotMonoTooHigh = 103;
inline constexpr int kSlotMonoGood = 104;
inline constexpr int kSlotCalibrationSpectrum = 105;

// Everything one analysed block shows.
struct CalibrationReading {
  int32_t toneStart = 0;  // b: where the left tone was found
  float leftLevel = -400.0f;
  float rightLevel = -400.0f;
  float leftDuringRight = -400.0f;
  float rightDuringLeft = -400.0f;
  std::string leftText;   // "%+1.1f"
  std::string rightText;
  int32_t leakLeft = 0;   // shown under "L <-- R"
  int32_t leakRight = 0;  // shown under "L --> R"
  float distortionDbLeft = -400.0f;  // band level 1900 .. 5500 Hz
  float distortionDbRight = -400.0f;
  int32_t distortionLeft = 0;
  int32_t distortionRight = 0;
  int32_t levelsOk = 0;
  int verdictSlot = 0;
  std::string summaryText;  // the verdict's text in the loaded language
  SpectrumData spectra;     // both tones' spectra, dB
};

// N of the calibration spectra: 4096; 8192 above 60000 Hz; 16384 above 120000 Hz.
int32_t CalibrationFftSize(float sampleRate);

// Where the left tone of a calibration block starts (block searches of 1000
// samples at -30 dB): mode 2 looks for a pause from sample 2000, then for the
// tone after it (the other machine plays the tenfold signal); every other mode
// looks from rounded(0.1 p), falling back to rounded(0.1 p).
int32_t FindCalibrationTone(Waveform& recording, int32_t p, int32_t mode);

// Levels, flags, spectra and verdict of one block whose left tone starts at
// `b`. Samples the blocks would need from outside the recording count as silence.
CalibrationReading MeasureCalibration(Waveform& recording, int32_t p, int32_t b, bool mono);

// The verdict slot: stereo 97 .. 101, mono 102 .. 104.
int CalibrationVerdict(const CalibrationReading& reading, bool mono);

// What shows the adjustment to the user.
class LevelAdjustmentDisplay {
 public:
  virtual ~LevelAdjustmentDisplay() = default;
  // The level dialog opens with the first analysed block. The display calls
  // `onClose` once when the user closes it: 1 "Start test", 2 "Cancel".
  virtual void OpenLevelDialog(std::function<void(int button)> onClose) = 0;
  // New figures for the open level dialog.
  virtual void ShowLevels(const CalibrationReading& reading) = 0;
  // The live spectrum window: opened with `title` the first time, later only
  // its data is replaced.
  virtual void ShowCalibrationSpectrum(const SpectrumData& spectraDb, const std::string& title) = 0;
  // The adjustment is over: the spectrum window closes; the level dialog is
  // already gone (or is let go).
  virtual void EndAdjustment() = 0;
  // Playback only: the window that waits while the calibration signal repeats;
  // the display calls `onDone` once when the user presses Done.
  virtual void OpenPlaybackLevelWindow(std::function<void()> onDone) = 0;
  virtual void ClosePlaybackLevelWindow() = 0;
  // The calibration signal has been played once more (playback only).
  virtual void CalibrationSignalPlayed() {}
};

// The calibration entry's side of the loop: one call per recorded block.
class LevelCalibration {
 public:
  LevelCalibration(TestCalibrat& cal, LevelAdjustmentDisplay* display) : cal_(cal), display_(display) {}

  void setDisplay(LevelAdjustmentDisplay* display) { display_ = display; }
  // A new adjustment: done = 0, nothing open.
  void Begin();
  // `Analyze` of the calibration entry. Ends the adjustment (done = 1) when
  // the dialog was closed or the block is shorter than p - 5000 samples.
  void Analyze(Waveform& recording, bool mono);
  // The dialog was closed with `button` (what the display's onClose does).
  void DialogClosed(int button);

  const CalibrationReading& lastReading() const { return last_; }
  int passes() const { return passes_; }
  bool levelDialogOpen() const { return dialogOpen_; }
  bool spectrumOpen() const { return spectrumOpen_; }

 private:
  TestCalibrat& cal_;
  LevelAdjustmentDisplay* display_;
  CalibrationReading last_;
  int passes_ = 0;
  bool dialogOpen_ = false;
  bool spectrumOpen_ = false;
};

}  // namespace tsaa
