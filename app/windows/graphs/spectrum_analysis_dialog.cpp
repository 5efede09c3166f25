// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/spectrum_analysis_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/background_job.h"
#include "app/base/global_options.h"
#include "app/base/slot_text.h"
#include "app/base/user_interaction.h"
#include "app/windows/base/text_bindings.h"
#include "app/windows/base/thread_bound_interaction.h"
#include "app/windows/graphs/number_entry.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/run/wav_file.h"

namespace tsaa {

namespace {

// The size list holds twelve entries, each baseSize shifted left by its index.
constexpr int kFftSizes = 12;  // 128 .. 262144

using ui::WindowText;
namespace texts = ui::texts;

// Builds a combo box of fixed items with the given entry preselected.
QComboBox* MakeList(QWidget* parent, const QStringList& items, int selected) {
  auto* box = new QComboBox(parent);
  box->addItems(items);
  box->setCurrentIndex(selected);
  return box;
}

}  // namespace

CSpectrumAnalysisOptions::CSpectrumAnalysisOptions(float sampleRate, QWidget* parent, UserInteraction* ui)
    : QDialog(parent), ui_(ui) {
  // Only the sample rate comes from the caller; every other field keeps the
  // SpectrumAnalysisOptions defaults, which also preselect the lists below.
  options_.sampleRate = sampleRate;
  texts_.WindowTitle(this, {201, "Spectrum analysis options"});

  QStringList sizes;
  // Item i shows baseSize << i, so UpdateResolution turns a list index back into a size with the
  // same shift.
  for (int i = 0; i < kFftSizes; ++i) sizes << QString::number(options_.baseSize << i);
  fftSize_ = MakeList(this, sizes, options_.fftSizeIndex);
  texts_.Tip(fftSize_, texts::kTipFftSize);
  overlap_ = MakeList(this, {"50%", "75%", "87.5%", "93.75%"}, options_.overlapIndex);
  texts_.Tip(overlap_, texts::kTipOverlap);
  window_ = texts_.Items(new QComboBox(this), texts::kWindowNames);
  window_->setCurrentIndex(options_.windowType);
  texts_.Tip(window_, texts::kTipWindow);
  // The first padding item starts empty and gets its translated text through a binding, so a
  // language change relabels it too.
  padding_ = MakeList(this, {QString(), "2x", "4x", "8x"}, options_.zeroPaddingIndex);
  texts_.Add([this] { padding_->setItemText(0, texts::kNone.text()); });
  texts_.Tip(padding_, texts::kTipPadding);
  // Beta is shown with up to six significant digits and edited as free text; it is checked only in
  // TryAccept.
  beta_ = new QLineEdit(QString::number(double(options_.kaiserBeta), 'g', 6), this);
  texts_.Tip(beta_, texts::kTipBeta);
  beta_->setMaximumWidth(70);
  resolution_ = new QLabel(this);
  texts_.Tip(resolution_, texts::kTipResolution);
  resolution_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  resolution_->setMinimumWidth(60);

  auto* grid = new QGridLayout;
  int row = 0;
  // Lays out one row of label, field and optional unit label in column 2, then advances to the
  // next row.
  auto addRow = [&](QLabel* label, QWidget* field, QLabel* unit) {
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    if (unit) grid->addWidget(unit, row, 2);
    ++row;
  };
  auto label = [this](WindowText text) { return texts_.Text(new QLabel(this), text); };
  addRow(label({202, "FFT size:"}), fftSize_, label({203, "samples"}));
  addRow(label({204, "Resolution:"}), resolution_, label({205, "Hz"}));
  addRow(label({206, "Zero padding:"}), padding_, nullptr);
  addRow(label({207, "FFT overlap:"}), overlap_, nullptr);
  addRow(label({208, "FFT window:"}), window_, nullptr);
  addRow(label({209, "Kaiser window beta:"}), beta_, label({210, "(0 - 20)"}));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  texts_.Text(buttons->button(QDialogButtonBox::Ok), {211, "OK"});
  texts_.Text(buttons->button(QDialogButtonBox::Cancel), {212, "Cancel"});
  // OK goes through TryAccept rather than accept, so an invalid beta keeps the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addWidget(buttons);

  // Both updates also run once here, so the resolution label and the beta field's enabled state
  // match the preselected items before the dialog shows.
  connect(fftSize_, &QComboBox::currentIndexChanged, this, [this] { UpdateResolution(); });
  connect(window_, &QComboBox::currentIndexChanged, this, [this] { UpdateBetaEnabled(); });
  UpdateBetaEnabled();
  UpdateResolution();
}

void CSpectrumAnalysisOptions::UpdateResolution() {
  // A negative index (no current item) is clamped to 0, giving baseSize.
  const int size = options_.baseSize << std::max(fftSize_->currentIndex(), 0);
  resolution_->setText(QString::fromStdString(ResolutionText(options_.sampleRate, size)));
}

// The beta field is enabled only while the Kaiser window is chosen.
void CSpectrumAnalysisOptions::UpdateBetaEnabled() { beta_->setEnabled(window_->currentIndex() == kWindowKaiser); }

void CSpectrumAnalysisOptions::changeEvent(QEvent* event) {
  // Reapplies all bound texts, including the first padding item, before the base class handles the
  // event.
  if (event->type() == QEvent::LanguageChange) texts_.Apply();
  QDialog::changeEvent(event);
}

QString CSpectrumAnalysisOptions::resolutionText() const { return resolution_->text(); }

bool CSpectrumAnalysisOptions::TryAccept() {
  std::string message;
  // Beta is checked first; on failure nothing is stored, and focus returns to the field with its
  // text selected for retyping.
  const auto beta = ParseFloatInRange(beta_->text(), 0.0f, 20.0f, &message);
  if (!beta) {
    ShowEntryMessage(ui_, this, message);
    beta_->setFocus();
    beta_->selectAll();
    return false;
  }
  // Only after a valid beta are all choices copied into options_, so a rejected OK leaves the
  // stored options unchanged.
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
  // Cancel or closing the dialog yields no options.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.options();
}

WavSpectrumOutcome AnalyzeWavSpectrum(QWidget* parent, UserInteraction& ui, const GlobalOptions& options,
                                      const AskSpectrumOptions& ask) {
  WavSpectrumOutcome outcome;
  outcome.path = ui.chooseOpenFile(
      texts::kOpenTitle.text().toStdString(),
      {{texts::kWavFilter.text().toStdString(), "*.wav"}, {ui::SaidStd(said::kAudioFiles), kAudioFilesPatterns}});
  // With no file chosen, the outcome has neither a path nor a window.
  if (!outcome.path) return outcome;

  AudioFileStream stream;
  try {
    // The channel question comes before the file is opened; cancelling it returns with the path
    // set but no window.
    const std::optional<ChannelChoice> channels = AskChannels(ui, *outcome.path);
    if (!channels) return outcome;
    stream.Open(*outcome.path, *channels);
  } catch (const WavError& e) {
    // A WavError from the channel question or from opening is shown as a load failure naming the
    // file.
    ui.message(FileErrorText(Words(ui, e.reason()), *outcome.path), ui::Std(texts::kCannotLoadWav), MessageIcon::Warning);
    return outcome;
  }

  const float rate = float(stream.info().sampleRate);
  // A given ask callback replaces the modal dialog; either one receives the file's sample rate.
  const std::optional<SpectrumAnalysisOptions> chosen = ask ? ask(rate) : AskSpectrumOptionsDialog(parent, &ui, rate);
  if (!chosen) return outcome;

  SaidLine error;
  std::optional<SpectrumData> spectrum;
  // The file is read and transformed by a worker; Cancel drops the spectrum.
  ThreadBoundInteraction bound(ui);
  try {
    // The worker reaches the UI only through bound; the progress window may be null, and every use
    // of it checks for that.
    RunInBackground([&] {
      std::unique_ptr<ProgressDisplay> progress = bound.openProgress(bound.words(said::kSpectrumAnalysis));
      if (progress) {
        progress->setStatus(progress->words(said::kSpectrumAnalysisStatus));
        progress->setPercent(0);
      }
      // StreamSpectrum reports progress through ProgressTo and fills error when it returns no
      // spectrum.
      spectrum = StreamSpectrum(stream, *chosen, ProgressTo(progress.get()), &error);
      if (progress) progress->close();
    });
  } catch (const WorkCancelled&) {
    // A cancelled run shows no message and opens no window; the path stays set.
    return outcome;
  }
  if (!spectrum) {
    // A file shorter than one transform has no averaged spectrum.
    ui.message(Words(ui, error), ui::SaidStd(said::kError), MessageIcon::Warning);
    return outcome;
  }
  // The graph window gets the spectrum, the global options and the padding of the chosen options.
  outcome.window = OpenSpectrumGraph(parent, *spectrum, options, chosen->padding());
  return outcome;
}

}  // namespace tsaa
