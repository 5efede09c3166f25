// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum of a WAV file: "Spectrum analysis options" (transform size,
// overlap, window, Kaiser beta, zero padding, with the resulting bin width)
// and the command that reads a file, asks for the options, computes the
// averaged spectrum under a progress window and opens it in a graph window.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "app/graphs/spectrum_engine.h"
#include "app/windows/base/text_bindings.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace tsaa {

struct GlobalOptions;
class CSpectrumWindow;
class UserInteraction;

class CSpectrumAnalysisOptions : public QDialog {
  Q_OBJECT

 public:
  // Starts from the defaults with the file's rate. `ui` shows a rejected
  // entry (null: a Qt message box).
  explicit CSpectrumAnalysisOptions(float sampleRate, QWidget* parent = nullptr, UserInteraction* ui = nullptr);

  // OK: every choice by its index and beta, which must lie in 0 .. 20;
  // otherwise the dialog stays open. True when accepted.
  bool TryAccept();
  // The choices (valid after an accepted dialog; the defaults before).
  const SpectrumAnalysisOptions& options() const { return options_; }

  QComboBox* fftSizeList() const { return fftSize_; }
  QComboBox* overlapList() const { return overlap_; }
  QComboBox* windowList() const { return window_; }
  QComboBox* zeroPaddingList() const { return padding_; }
  QLineEdit* betaEdit() const { return beta_; }
  QString resolutionText() const;

 protected:
  // A language change relabels the open dialog.
  void changeEvent(QEvent* event) override;

 private:
  void UpdateResolution();
  void UpdateBetaEnabled();

  SpectrumAnalysisOptions options_;
  UserInteraction* ui_;
  QComboBox* fftSize_;
  QComboBox* overlap_;
  QComboBox* window_;
  QComboBox* padding_;
  QLineEdit* beta_;
  QLabel* resolution_;
  ui::TextBindings texts_;
};

// What one spectrum command did.
struct WavSpectrumOutcome {
  std::optional<std::string> path;   // the file chosen (the caller's last folder follows it)
  CSpectrumWindow* window = nullptr; // the graph window opened, or null
};

// Asks for the analysis options of a file at `sampleRate`; empty on Cancel.
using AskSpectrumOptions = std::function<std::optional<SpectrumAnalysisOptions>(float sampleRate)>;

// The dialog, modal over `parent`.
std::optional<SpectrumAnalysisOptions> AskSpectrumOptionsDialog(QWidget* parent, UserInteraction* ui, float sampleRate);

// The whole command: open dialog, read the file ("Cannot load WAV file!" on
// failure), the options (`ask`, or the dialog when not given), the averaged
// spectrum under the progress window "Spectrum analysis...", then the graph window.
WavSpectrumOutcome AnalyzeWavSpectrum(QWidget* parent, UserInteraction& ui, const GlobalOptions& options,
                                      const AskSpectrumOptions& ask = {});

}  // namespace tsaa
