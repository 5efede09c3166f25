// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/audio/live_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

#include "app/audio/device_manager.h"
#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/graphs/graph_setup.h"
#include "app/graphs/spectrum_plot.h"
#include "app/windows/graphs/spectrum_plot_widget.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/graphs/vector/vector_export.h"
#include "app/report/curve_csv.h"
#include "app/run/live_session.h"
#include "app/run/live_texts.h"
#include "app/windows/base/text_bindings.h"

namespace tsaa {
namespace {

using ui::WindowText;
namespace texts = ui::texts;
using ui::Said;
using ui::SaidStd;

// Refresh polls the session this often; a poll that finds no new frames changes nothing.
constexpr int kRefreshMs = 100;
// Each readout row takes its label from kReadoutNames, so that list and kReadouts must agree in
// length.
static_assert(std::size(texts::kReadoutNames) == CLiveWindow::kReadouts);

// NaN means nothing measured and shows as a dash; otherwise fixed decimals and the unit in the
// interface language, e.g. 1000 with 2 decimals in Hz gives 1000.00 Hz.
QString Number(double v, int decimals, WindowText unit) {
  if (std::isnan(v)) return QStringLiteral("-");
  return QString::number(v, 'f', decimals) + QLatin1Char(' ') + unit.text();
}

// Both forms of one figure, e.g. 0.001 % and -100 dB give 0.0010 % (-100.0 dB); a NaN percent
// shows only a dash.
QString PercentAndDb(double percent, double db) {
  if (std::isnan(percent)) return QStringLiteral("-");
  return QString::number(percent, 'f', 4) + QStringLiteral(" % (") + QString::number(db, 'f', 1) + QLatin1Char(' ') +
         texts::kUnitDb.text() + QLatin1Char(')');
}

// " unit", as a spin box's suffix.
QString Suffix(WindowText unit) { return QLatin1Char(' ') + unit.text(); }

}  // namespace

CLiveWindow::CLiveWindow(QWidget* parent, AudioDeviceManager& devices, std::function<bool()> mayStart)
    : QWidget(parent, Qt::Window), devices_(devices), mayStart_(std::move(mayStart)) {
  // The window deletes itself when closed; closeEvent stops the session first.
  setAttribute(Qt::WA_DeleteOnClose);
  texts_.WindowTitle(this, texts::kLiveAnalyzer);
  if (parent) setWindowIcon(parent->windowIcon());
  session_ = std::make_unique<LiveSession>();
  BuildControls();
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CLiveWindow::Refresh);
  // The graph is set up for the default FFT size and the configured input rate, so empty axes show
  // before the first start.
  EnsureGraph(analysisSettings().fftSize, devices_.input.sampleRate);
}

// A window deleted while running stops the session before the session object itself is destroyed.
CLiveWindow::~CLiveWindow() { session_->Stop(); }

void CLiveWindow::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  outer->addLayout(side);

  auto* generator = texts_.Title(new QGroupBox(this), texts::kGenerator);
  auto* g = new QFormLayout(generator);
  signal_ = texts_.Items(new QComboBox(generator), texts::kLiveSignals);
  frequency_ = new QDoubleSpinBox(generator);
  frequency_->setDecimals(2);
  frequency_->setRange(10.0, 0.45 * 192000.0);  // the rate itself limits it further at start
  frequency_->setValue(1000.0);
  texts_.Add([this] { frequency_->setSuffix(Suffix(texts::kUnitHz)); });
  level_ = new QDoubleSpinBox(generator);
  level_->setDecimals(2);
  level_->setRange(-200.0, 0.0);
  level_->setValue(-6.0);
  texts_.Add([this] { level_->setSuffix(Suffix(texts::kUnitDbFs)); });
  // generatorSettings casts the channel index straight to LiveChannels, so these items must keep
  // that enum's order; index 2 is both channels.
  const WindowText channelNames[] = {texts::kLeft, texts::kRight, texts::kBoth};
  channels_ = texts_.Items(new QComboBox(generator), channelNames);
  channels_->setCurrentIndex(2);
  invert_ = texts_.Text(new QCheckBox(generator), texts::kInvertRight);
  play_ = texts_.Text(new QCheckBox(generator), texts::kPlayGenerator);
  play_->setChecked(true);
  auto row = [this](QWidget* box, WindowText text) { return texts_.Text(new QLabel(box), text); };
  g->addRow(row(generator, texts::kSignalRow), signal_);
  g->addRow(row(generator, texts::kFrequencyRow), frequency_);
  g->addRow(row(generator, texts::kLevelRow), level_);
  g->addRow(row(generator, texts::kChannelsRow), channels_);
  g->addRow(invert_);
  g->addRow(play_);
  side->addWidget(generator);

  auto* analysis = texts_.Title(new QGroupBox(this), texts::kAnalysis);
  auto* a = new QFormLayout(analysis);
  fft_ = new QComboBox(analysis);
  // Each item carries its FFT size as data, which analysisSettings reads; sizes double from
  // kLiveMinFft up to kLiveMaxFft.
  for (int n = kLiveMinFft; n <= kLiveMaxFft; n *= 2) fft_->addItem(QString::number(n), n);
  fft_->setCurrentIndex(fft_->findData(65536));
  window_ = texts_.Items(new QComboBox(analysis), texts::kWindowNames);
  // The window index is passed on as the window type, and the averaging index below is cast to
  // LiveAveraging, so both lists must keep those orders.
  window_->setCurrentIndex(kWindowKaiser);
  const WindowText averagingNames[] = {texts::kNone, texts::kExponential, texts::kFramesAveraging};
  averaging_ = texts_.Items(new QComboBox(analysis), averagingNames);
  averageCount_ = new QSpinBox(analysis);
  averageCount_->setRange(1, 100);
  averageCount_->setValue(4);
  peakHold_ = texts_.Text(new QCheckBox(analysis), texts::kPeakHold);
  // Index 1 of the band list sets band22 in analysisSettings; any other index clears it.
  band_ = texts_.Items(new QComboBox(analysis), texts::kBands);
  a->addRow(row(analysis, texts::kFftSizeRow), fft_);
  a->addRow(row(analysis, texts::kWindowRow), window_);
  a->addRow(row(analysis, texts::kAveragingRow), averaging_);
  a->addRow(row(analysis, texts::kFramesRow), averageCount_);
  a->addRow(peakHold_);
  a->addRow(row(analysis, texts::kBandRow), band_);
  side->addWidget(analysis);

  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(this);
  texts_.Add([this] { start_->setText((running() ? texts::kStop : texts::kStart).text()); });
  save_ = texts_.Text(new QPushButton(this), texts::kSaveSpectrum);
  buttons->addWidget(start_);
  buttons->addWidget(save_);
  side->addLayout(buttons);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  side->addWidget(status_);
  side->addStretch(1);

  auto* right = new QVBoxLayout;
  outer->addLayout(right, 1);
  auto* figures = new QGridLayout;
  QFont big = font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  figures->addWidget(texts_.Text(new QLabel(this), texts::kLeft), 0, 1);
  figures->addWidget(texts_.Text(new QLabel(this), texts::kRight), 0, 2);
  // Row 0 holds the channel names and column 0 the readout names; readouts_[c][r] is channel c's
  // figure r, sized for the widest expected text so the layout holds still as figures change.
  for (int r = 0; r < kReadouts; ++r) {
    figures->addWidget(texts_.Text(new QLabel(this), texts::kReadoutNames[r]), r + 1, 0);
    for (int c = 0; c < 2; ++c) {
      readouts_[c][r] = new QLabel(QStringLiteral("-"), this);
      readouts_[c][r]->setFont(big);
      readouts_[c][r]->setMinimumWidth(QFontMetrics(big).horizontalAdvance(QStringLiteral("0.00000 % (-100.0 dB)")));
      figures->addWidget(readouts_[c][r], r + 1, c + 1);
    }
  }
  right->addLayout(figures);
  graph_ = new CSpectrumWindow(this);
  // The spectrum window is embedded as an ordinary child widget: the Widget flag puts it in the
  // layout, and it must not delete itself on close because this window owns it.
  graph_->setWindowFlags(Qt::Widget);
  graph_->setAttribute(Qt::WA_DeleteOnClose, false);
  graph_->setMinimumSize(600, 320);
  right->addWidget(graph_, 1);

  // One button both starts and stops; a failed start leaves its reason in the status line.
  connect(start_, &QPushButton::clicked, this, [this] { running() ? Stop() : (void)Start(); });
  connect(save_, &QPushButton::clicked, this, &CLiveWindow::SaveSpectrumAs);
  // Generator and analysis controls reach the session only while it runs (see GeneratorChanged and
  // AnalysisChanged); when stopped, their values are read afresh at Start.
  for (QComboBox* c : {signal_, channels_}) connect(c, &QComboBox::currentIndexChanged, this, [this] { GeneratorChanged(); });
  for (QDoubleSpinBox* s : {frequency_, level_})
    connect(s, &QDoubleSpinBox::valueChanged, this, [this] { GeneratorChanged(); });
  connect(invert_, &QCheckBox::toggled, this, [this] { GeneratorChanged(); });
  for (QComboBox* c : {fft_, window_, averaging_, band_})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { AnalysisChanged(); });
  connect(averageCount_, &QSpinBox::valueChanged, this, [this] { AnalysisChanged(); });
  connect(peakHold_, &QCheckBox::toggled, this, [this] { AnalysisChanged(); });
}

GeneratorSettings CLiveWindow::generatorSettings() const {
  GeneratorSettings s;
  s.signal = LiveSignal(signal_->currentIndex());
  s.frequency = frequency_->value();
  s.levelDbfs = level_->value();
  s.channels = LiveChannels(channels_->currentIndex());
  s.invertRight = invert_->isChecked();
  s.ditherBits = devices_.output.bits;  // the dither the test signals carry
  return s;
}

LiveAnalysisSettings CLiveWindow::analysisSettings() const {
  LiveAnalysisSettings s;
  s.fftSize = fft_->currentData().toInt();
  s.windowType = window_->currentIndex();
  s.averaging = LiveAveraging(averaging_->currentIndex());
  s.averageCount = averageCount_->value();
  s.peakHold = peakHold_->isChecked();
  s.band22 = band_->currentIndex() == 1;
  return s;
}

bool CLiveWindow::running() const { return session_->running(); }

bool CLiveWindow::Start() {
  if (running()) return true;
  // An empty mayStart_ always allows a start; a refusal leaves the busy text in the status line.
  if (mayStart_ && !mayStart_()) {
    status_->setText(texts::kLiveBusy.text());
    return false;
  }
  const auto& outputs = devices_.Outputs();
  const auto& inputs = devices_.Inputs();
  // A stored device index out of range passes a null device, and an unchecked Play box passes no
  // output device at all.
  const size_t in = size_t(devices_.input.deviceIndex), out = size_t(devices_.output.deviceIndex);
  LiveSessionOptions options;
  options.input = in < inputs.size() ? &inputs[in] : nullptr;
  options.output = play_->isChecked() && out < outputs.size() ? &outputs[out] : nullptr;
  options.rate = devices_.input.sampleRate;
  options.generator = generatorSettings();
  options.analysis = analysisSettings();
  SaidLine why;
  if (!session_->Start(options, why)) {
    status_->setText(Said(why));
    return false;
  }
  // The graph is rebuilt for the session's own rate, not the requested one.
  EnsureGraph(options.analysis.fftSize, session_->rate());
  // -1 lets the next Refresh show the first snapshot of this run and, until then, keeps
  // changeEvent from redrawing the previous run's figures.
  shownFrames_ = -1;
  status_->setText(texts::kInputIs.text().arg(QString::fromUtf8(inputs[in].name)) +
                   (options.output ? QLatin1Char('\n') + texts::kOutputIs.text().arg(QString::fromUtf8(options.output->name))
                                   : QString()));
  start_->setText(texts::kStop.text());
  // The output device is chosen only at start, so the Play box stays locked while running.
  play_->setEnabled(false);
  timer_->start(kRefreshMs);
  emit runningChanged(true);
  return true;
}

void CLiveWindow::Stop() {
  if (!running()) return;
  // A last Refresh shows the figures gathered since the previous tick before the session stops.
  Refresh();
  timer_->stop();
  session_->Stop();
  start_->setText(texts::kStart.text());
  play_->setEnabled(true);
  emit runningChanged(false);
}

void CLiveWindow::GeneratorChanged() {
  const GeneratorSettings s = generatorSettings();
  // The frequency applies only to the sine signal.
  frequency_->setEnabled(s.signal == LiveSignal::Sine);
  if (!running()) return;
  // A setting the current rate cannot play is reported and not sent, so the session keeps its
  // previous generator.
  if (const std::optional<GeneratorProblem> problem = GeneratorSettingsProblem(s, session_->rate())) {
    status_->setText(Said(GeneratorProblemLine(*problem)));
    return;
  }
  session_->ChangeGenerator(s);
}

void CLiveWindow::AnalysisChanged() {
  // The frame count matters only when some averaging is on.
  averageCount_->setEnabled(averaging_->currentIndex() != int(LiveAveraging::None));
  if (running()) session_->ChangeAnalysis(analysisSettings());
}

void CLiveWindow::EnsureGraph(int fftSize, int rate) {
  // Rebuilding resets the graph, so it happens only when the FFT size or rate changes; the
  // placeholder spectrum holds -400 dB in every bin of both channels.
  if (fftSize == graphFft_ && rate == graphRate_) return;
  SpectrumData empty(2, fftSize, float(rate));
  for (auto& row : empty.spectra) std::fill(row.begin(), row.end(), -400.0f);
  graph_->SetGraph(StereoSpectrumGraph(empty, texts::kLiveSpectrum.english, StereoSpectrumUse::WavFile, Options()),
                   Options());
  graphFft_ = fftSize;
  graphRate_ = rate;
}

// c is 0 for left and 1 for right, the column order set in BuildControls.
void CLiveWindow::ShowFigures(int c, const ChannelFigures& f) {
  QLabel* const* r = readouts_[c];
  r[kFrequency]->setText(Number(f.frequencyHz, 2, texts::kUnitHz));
  r[kLevel]->setText(Number(f.levelDbfs, 2, texts::kUnitDbFs));
  r[kRms]->setText(Number(f.rmsDbfs, 2, texts::kUnitDbFs));
  r[kPeak]->setText(Number(f.peakDbfs, 2, texts::kUnitDbFs) +
                    (f.clipped ? QLatin1Char(' ') + texts::kClipped.text() : QString()));
  r[kDc]->setText(Number(f.dcPercent, 4, texts::kUnitPercent));
  r[kThd]->setText(PercentAndDb(f.thdPercent, f.thdDb));
  r[kThdN]->setText(PercentAndDb(f.thdnPercent, f.thdnDb));
  r[kThdNA]->setText(PercentAndDb(f.thdnAPercent, f.thdnADb));
  r[kSinad]->setText(Number(f.sinadDb, 2, texts::kUnitDb));
  r[kEnob]->setText(Number(f.enob, 2, texts::kUnitBits));
  r[kNoise]->setText(Number(f.noiseDbfs, 1, texts::kUnitDbFs));
  r[kImd]->setText(PercentAndDb(f.imdPercent, f.imdDb));
  // A clipped frame's figures are not to be trusted: shown greyed.
  for (int i = 0; i < kReadouts; ++i) r[i]->setEnabled(!f.clipped);
}

void CLiveWindow::Refresh() {
  const LiveSnapshot s = session_->Latest();
  // An unchanged displayFrames means no new analysis since the last tick, so labels and graph stay
  // as they are.
  if (s.displayFrames == shownFrames_) return;
  shownFrames_ = s.displayFrames;
  // The snapshot is kept so a language change can redraw its figures with the new units.
  shown_ = s;
  ShowSnapshot(s);
  const SpectrumData spectrum = session_->Spectrum(peakHold_->isChecked());
  // A spectrum with fftSize 0 has nothing to show yet; otherwise the graph is first rebuilt if the
  // analysis size or rate changed meanwhile.
  if (spectrum.fftSize > 0) {
    EnsureGraph(spectrum.fftSize, int(spectrum.sampleRate));
    graph_->UpdateSpectrum(spectrum);
  }
}

void CLiveWindow::ShowSnapshot(const LiveSnapshot& s) {
  for (int c = 0; c < 2; ++c) ShowFigures(c, s.latest.channels[c]);
  // The title carries the window name, rate, FFT size, frame count, overruns and the input and
  // output xruns summed.
  setWindowTitle(texts::kLiveTitleStatus.text()
                     .arg(texts::kLiveAnalyzer.text())
                     .arg(s.rate)
                     .arg(s.fft)
                     .arg(s.frames)
                     .arg(s.overruns)
                     .arg(s.inputXruns + s.outputXruns));
}

bool CLiveWindow::SaveSpectrum(const std::string& pngPath) {
  SpectrumPlot& p = graph_->plot();
  // The plot is drawn whole, at the on-screen widget's size, for the export; Invalidate afterwards
  // makes the widget repaint itself from scratch.
  p.partialRedraw = false;
  SetPlotSize(p, graph_->plotWidget()->width(), graph_->plotWidget()->height());
  // Its failure is told once, below, with the CSV's.
  const bool png = ExportGraphFile(p, pngPath) != ImageSize{};
  graph_->plotWidget()->Invalidate();
  // The CSV is built from the spectrum and labels now on the plot, not from the session, so it
  // matches the PNG.
  GraphSetup shown;
  if (p.spectrum) shown.spectrum = *p.spectrum;
  shown.labels.assign(p.labels.begin(), p.labels.end());
  const std::optional<CsvTable> table = GraphCsv(shown);
  std::string csvPath = pngPath;
  const size_t dot = csvPath.rfind('.');
  // The last extension is cut only if no slash follows its dot: /a/b.c/spec.png gives
  // /a/b.c/spec.csv, and /a/b.c/spec gives /a/b.c/spec.csv rather than /a/b.csv.
  if (dot != std::string::npos && csvPath.find('/', dot) == std::string::npos) csvPath.resize(dot);
  csvPath += ".csv";
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any earlier CSV in place.
  QSaveFile file(QString::fromStdString(csvPath));
  const bool csv = table && file.open(QIODevice::WriteOnly) &&
                   file.write(table->text.data(), qint64(table->text.size())) == qint64(table->text.size()) &&
                   file.commit();
  // One message covers both files; when both failed it names the PNG.
  if (!png || !csv) {
    const QString text = Said(!png ? said::kPngNotWritten : said::kCsvNotWritten);
    if (UserInteraction* ui = GraphWindowInteraction())
      ui->message(text.toStdString(), SaidStd(said::kError), MessageIcon::Warning);
    else
      status_->setText(text);
  }
  return png && csv;
}

void CLiveWindow::SaveSpectrumAs() {
  std::optional<std::string> path;
  const QString proposed = texts::kSpectrumTitle.text() + QStringLiteral(".png");
  // A GraphWindowInteraction, when present, chooses the file; without one a plain Qt file dialog
  // asks, and a cancelled dialog gives an empty name and so no save.
  if (UserInteraction* ui = GraphWindowInteraction())
    path = ui->chooseSaveFile(texts::kSaveSpectrum.text().toStdString(), proposed.toStdString(),
                              {{texts::kPngFilter.text().toStdString(), "*.png"}});
  else if (const QString p = QFileDialog::getSaveFileName(this, texts::kSaveSpectrum.text(), proposed,
                                                          texts::kPngFilter.text());
           !p.isEmpty())
    path = p.toStdString();
  if (path) SaveSpectrum(*path);
}

void CLiveWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    texts_.Apply();
    // The figures on show keep their values and take the new units.
    if (shownFrames_ >= 0) ShowSnapshot(shown_);
  }
  QWidget::changeEvent(event);
}

void CLiveWindow::closeEvent(QCloseEvent* event) {
  // Closing stops any run before the window deletes itself.
  Stop();
  event->accept();
}

CLiveWindow* OpenLiveWindow(QWidget* parent, AudioDeviceManager& devices, std::function<bool()> mayStart) {
  // The window deletes itself when closed, so the returned pointer is good only until then.
  auto* w = new CLiveWindow(parent, devices, std::move(mayStart));
  w->resize(1200, 760);
  w->show();
  return w;
}

}  // namespace tsaa
