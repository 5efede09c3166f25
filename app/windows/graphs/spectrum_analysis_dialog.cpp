// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/spectrum_analysis_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/background_job.h"
#include "app/base/global_options.h"
#include "app/base/slot_text.h"
#include "app/base/user_interaction.h"
#include "app/windows/base/thread_bound_interaction.h"
#include "app/windows/graphs/number_entry.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/run/wav_file.h"

namespace tsaa {

namespace {

constexpr int kFftSizes = 12;  // 128 .. 262144

QComboBox* MakeList(QWidget* parent, const QStringList& items, int selected, const char* tip) {
  auto* box = new QComboBox(parent);
  box->addItems(items);
  box->setCurrentIndex(selected);
  box->setToolTip(QString::fromUtf8(tip));
  return box;
}

}  // namespace

CSpectrumAnalysisOptions::CSpectrumAnalysisOptions(float sampleRate, QWidget* parent, UserInteraction* ui)
    : QDialog(parent), ui_(ui) {
  options_.sampleRate = sampleRate;
  setWindowTitle(SlotText(201, "Spectrum analysis options"));

  QStringList sizes;
  for (int i = 0; i < kFftSizes; ++i) sizes << QString::number(options_.baseSize << i);
  fftSize_ = MakeList(this, sizes, options_.fftSizeIndex, "Size of audio granules to analyze");
  overlap_ = MakeList(this, {"50%", "75%", "87.5%", "93.75%"}, options_.overlapIndex, "Time overlapping of FFT granules");
  window_ = MakeList(this, {"None", "Hamming", "Hann", "Kaiser"}, options_.windowType, "Weighting window");
  padding_ = MakeList(this, {"None", "2x", "4x", "8x"}, options_.zeroPaddingIndex, "Oversampling of magnitude spectrum");
  beta_ = new QLineEdit(QString::number(double(options_.kaiserBeta), 'g', 6), this);
  beta_->setToolTip(QStringLiteral("Suppression of spectral side lobes"));
  beta_->setMaximumWidth(70);
  resolution_ = new QLabel(this);
  resolution_->setToolTip(QStringLiteral("Width of frequency bins"));
  resolution_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  resolution_->setMinimumWidth(60);

  auto* grid = new QGridLayout;
  int row = 0;
  auto addRow = [&](QLabel* label, QWidget* field, QLabel* unit) {
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    if (unit) grid->addWidget(unit, row, 2);
    ++row;
  };
  addRow(new QLabel(SlotText(202, "FFT size:"), this), fftSize_, new QLabel(SlotText(203, "samples"), this));
  addRow(new QLabel(SlotText(204, "Resolution:"), this), resolution_, new QLabel(SlotText(205, "Hz"), this));
  addRow(new QLabel(SlotText(206, "Zero padding:"), this), padding_, nullptr);
  addRow(new QLabel(SlotText(207, "FFT overlap:"), this), overlap_, nullptr);
  addRow(new QLabel(SlotText(208, "FFT window:"), this), window_, nullptr);
  addRow(new QLabel(SlotText(209, "Kaiser window beta:"), this), beta_, new QLabel(SlotText(210, "(0 - 20)"), this));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(SlotText(211, "OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(SlotText(212, "Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addWidget(buttons);

  connect(fftSize_, &QComboBox::currentIndexChanged, this, [this] { UpdateResolution(); });
  connect(window_, &QComboBox::currentIndexChanged, this, [this] { UpdateBetaEnabled(); });
  UpdateBetaEnabled();
  UpdateResolution();
}

void CSpectrumAnalysisOptions::UpdateResolution() {
  const int size = options_.baseSize << std::max(fftSize_->currentIndex(), 0);
  resolution_->setText(QString::fromStdString(ResolutionText(options_.sampleRate, size)));
}

void CSpectrumAnalysisOptions::UpdateBetaEnabled() { beta_->setEnabled(window_->currentIndex() == kWindowKaiser); }

QString CSpectrumAnalysisOptions::resolutionText() const { return resolution_->text(); }

bool CSpectrumAnalysisOptions::TryAccept() {
  std::string message;
  const auto beta = ParseFloatInRange(beta_->text(), 0.0f, 20.0f, &message);
  if (!beta) {
    ShowEntryMessage(ui_, this, message);
    beta_->setFocus();
    beta_->selectAll();
    return false;
  }
  options_.fftSizeIndex = fftSize_->currentIndex();
  options_.overlapIndex = overlap_->currentIndex();
  options_.windowType = window_->currentIndex();
  options_.zeroPaddingIndex = padding_->currentIndex();
  options_.kaiserBeta = *beta;
  accept();
  return true;
}

std::optional<SpectrumAnalysisOptions> AskSpectrumOptionsDialog(QWidget* parent, UserInteraction* ui, float sampleRate) {
  CSpectrumAnalysisOptions dialog(sampleRate, parent, ui);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.options();
}

WavSpectrumOutcome AnalyzeWavSpectrum(QWidget* parent, UserInteraction& ui, const GlobalOptions& options,
                                      const AskSpectrumOptions& ask) {
  WavSpectrumOutcome outcome;
  outcome.path = ui.chooseOpenFile("Open", {{"WAV files (*.wav)", "*.wav"}, {kAudioFilesLabel, kAudioFilesPatterns}});
  if (!outcome.path) return outcome;

  AudioFileStream stream;
  try {
    const std::optional<ChannelChoice> channels = AskChannels(ui, *outcome.path);
    if (!channels) return outcome;
    stream.Open(*outcome.path, *channels);
  } catch (const WavError& e) {
    ui.message(FileErrorText(e.what(), *outcome.path), "Cannot load WAV file!", MessageIcon::Warning);
    return outcome;
  }

  const float rate = float(stream.info().sampleRate);
  const std::optional<SpectrumAnalysisOptions> chosen = ask ? ask(rate) : AskSpectrumOptionsDialog(parent, &ui, rate);
  if (!chosen) return outcome;

  std::string error;
  std::optional<SpectrumData> spectrum;
  // The file is read and transformed by a worker; Cancel drops the spectrum.
  ThreadBoundInteraction bound(ui);
  try {
    RunInBackground([&] {
      std::unique_ptr<ProgressDisplay> progress = bound.openProgress("Spectrum analysis");
      if (progress) {
        progress->setStatus("Spectrum analysis...");
        progress->setPercent(0);
      }
      spectrum = StreamSpectrum(stream, *chosen, ProgressTo(progress.get()), &error);
      if (progress) progress->close();
    });
  } catch (const WorkCancelled&) {
    return outcome;
  }
  if (!spectrum) {
    // A file shorter than one transform has no averaged spectrum.
    ui.message(error, "Error", MessageIcon::Warning);
    return outcome;
  }
  outcome.window = OpenSpectrumGraph(parent, *spectrum, options, chosen->padding());
  return outcome;
}

}  // namespace tsaa
