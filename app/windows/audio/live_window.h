// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Live analyzer" window: generator controls, the analysis settings, the
// live spectrum in the program's graph (log frequency, zoom, scale list),
// the figures of both channels in large type, Start/Stop and "Save spectrum"
// (PNG and CSV). It streams on the devices chosen in the main window and
// shares nothing with a batch run; the analysis runs on its own thread and
// the window reads it ten times a second.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/graphs/live_analysis.h"
#include "app/run/live_session.h"
#include "app/windows/base/text_bindings.h"
#include "signal/live_generator.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace tsaa {

class AudioDeviceManager;
class CSpectrumWindow;
class LiveSession;

class CLiveWindow : public QWidget {
  Q_OBJECT

 public:
  // The figures shown for each channel, in row order.
  enum Readout { kFrequency, kLevel, kRms, kPeak, kDc, kThd, kThdN, kThdNA, kSinad, kEnob, kNoise, kImd, kReadouts };

  // `mayStart` is asked before each start (false: a batch run is active; it
  // also brings the manager's selection up to date).
  CLiveWindow(QWidget* parent, AudioDeviceManager& devices, std::function<bool()> mayStart);
  ~CLiveWindow() override;

  bool Start();
  void Stop();
  bool running() const;

  // The spectrum as shown, to `pngPath` and to the same name with ".csv".
  bool SaveSpectrum(const std::string& pngPath);

  GeneratorSettings generatorSettings() const;
  LiveAnalysisSettings analysisSettings() const;

  QComboBox* signalList() const { return signal_; }
  QDoubleSpinBox* frequencyBox() const { return frequency_; }
  QDoubleSpinBox* levelBox() const { return level_; }
  QComboBox* fftList() const { return fft_; }
  QCheckBox* playBox() const { return play_; }
  QPushButton* startButton() const { return start_; }
  QLabel* readout(int channel, Readout r) const { return readouts_[channel][r]; }
  QLabel* statusLabel() const { return status_; }
  CSpectrumWindow* graph() const { return graph_; }

  // Reads the analysis now (the timer does it ten times a second).
  void Refresh();

 signals:
  void runningChanged(bool running);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A language change relabels the open window.
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  void GeneratorChanged();
  void AnalysisChanged();
  void SaveSpectrumAs();
  void ShowFigures(int channel, const ChannelFigures& f);
  // The figures of both channels and the title's counts.
  void ShowSnapshot(const LiveSnapshot& s);
  void EnsureGraph(int fftSize, int rate);

  AudioDeviceManager& devices_;
  std::function<bool()> mayStart_;
  std::unique_ptr<LiveSession> session_;
  QTimer* timer_ = nullptr;
  int64_t shownFrames_ = -1;  // display frames
  LiveSnapshot shown_;
  int graphFft_ = 0;
  int graphRate_ = 0;

  QComboBox* signal_ = nullptr;
  QDoubleSpinBox* frequency_ = nullptr;
  QDoubleSpinBox* level_ = nullptr;
  QComboBox* channels_ = nullptr;
  QCheckBox* invert_ = nullptr;
  QCheckBox* play_ = nullptr;
  QComboBox* fft_ = nullptr;
  QComboBox* window_ = nullptr;
  QComboBox* averaging_ = nullptr;
  QSpinBox* averageCount_ = nullptr;
  QCheckBox* peakHold_ = nullptr;
  QComboBox* band_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* readouts_[2][kReadouts] = {};
  CSpectrumWindow* graph_ = nullptr;
  ui::TextBindings texts_;
};

// Opens the window (shown); it deletes itself when closed.
CLiveWindow* OpenLiveWindow(QWidget* parent, AudioDeviceManager& devices, std::function<bool()> mayStart);

}  // namespace tsaa
