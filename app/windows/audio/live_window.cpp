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

namespace tsaa {
namespace {

constexpr int kRefreshMs = 100;
const char* const kReadoutNames[CLiveWindow::kReadouts] = {
    "Frequency", "Level", "RMS", "Peak", "DC", "THD", "THD+N", "THD+N (A)", "SINAD", "ENOB", "Noise", "IMD"};

QString Number(double v, int decimals, const char* unit) {
  if (std::isnan(v)) return QStringLiteral("-");
  return QString::number(v, 'f', decimals) + QLatin1Char(' ') + QString::fromLatin1(unit);
}

QString PercentAndDb(double percent, double db) {
  if (std::isnan(percent)) return QStringLiteral("-");
  return QString::number(percent, 'f', 4) + QStringLiteral(" % (") + QString::number(db, 'f', 1) +
         QStringLiteral(" dB)");
}

}  // namespace

CLiveWindow::CLiveWindow(QWidget* parent, AudioDeviceManager& devices, std::function<bool()> mayStart)
    : QWidget(parent, Qt::Window), devices_(devices), mayStart_(std::move(mayStart)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Live analyzer"));
  if (parent) setWindowIcon(parent->windowIcon());
  session_ = std::make_unique<LiveSession>();
  BuildControls();
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CLiveWindow::Refresh);
  EnsureGraph(analysisSettings().fftSize, devices_.input.sampleRate);
}

CLiveWindow::~CLiveWindow() { session_->Stop(); }

void CLiveWindow::BuildControls() {
  auto* outer = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  outer->addLayout(side);

  auto* generator = new QGroupBox(QStringLiteral("Generator"), this);
  auto* g = new QFormLayout(generator);
  signal_ = new QComboBox(generator);
  signal_->addItems({QStringLiteral("Sine"), QStringLiteral("SMPTE 60 Hz + 7 kHz, 4:1"),
                     QStringLiteral("CCIF 19 kHz + 20 kHz, 1:1"), QStringLiteral("White noise"),
                     QStringLiteral("Pink noise"), QStringLiteral("Silence")});
  frequency_ = new QDoubleSpinBox(generator);
  frequency_->setDecimals(2);
  frequency_->setRange(10.0, 0.45 * 192000.0);  // the rate itself limits it further at start
  frequency_->setValue(1000.0);
  frequency_->setSuffix(QStringLiteral(" Hz"));
  level_ = new QDoubleSpinBox(generator);
  level_->setDecimals(2);
  level_->setRange(-200.0, 0.0);
  level_->setValue(-6.0);
  level_->setSuffix(QStringLiteral(" dBFS"));
  channels_ = new QComboBox(generator);
  channels_->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Both")});
  channels_->setCurrentIndex(2);
  invert_ = new QCheckBox(QStringLiteral("Invert the right channel"), generator);
  play_ = new QCheckBox(QStringLiteral("Play the generator"), generator);
  play_->setChecked(true);
  g->addRow(QStringLiteral("Signal:"), signal_);
  g->addRow(QStringLiteral("Frequency:"), frequency_);
  g->addRow(QStringLiteral("Level:"), level_);
  g->addRow(QStringLiteral("Channels:"), channels_);
  g->addRow(invert_);
  g->addRow(play_);
  side->addWidget(generator);

  auto* analysis = new QGroupBox(QStringLiteral("Analysis"), this);
  auto* a = new QFormLayout(analysis);
  fft_ = new QComboBox(analysis);
  for (int n = kLiveMinFft; n <= kLiveMaxFft; n *= 2) fft_->addItem(QString::number(n), n);
  fft_->setCurrentIndex(fft_->findData(65536));
  window_ = new QComboBox(analysis);
  window_->addItems({QStringLiteral("None"), QStringLiteral("Hamming"), QStringLiteral("Hann"),
                     QStringLiteral("Kaiser")});
  window_->setCurrentIndex(kWindowKaiser);
  averaging_ = new QComboBox(analysis);
  averaging_->addItems({QStringLiteral("None"), QStringLiteral("Exponential"), QStringLiteral("Frames")});
  averageCount_ = new QSpinBox(analysis);
  averageCount_->setRange(1, 100);
  averageCount_->setValue(4);
  peakHold_ = new QCheckBox(QStringLiteral("Peak hold"), analysis);
  band_ = new QComboBox(analysis);
  band_->addItems({QStringLiteral("20 Hz - 20 kHz"), QStringLiteral("22 Hz - 22 kHz")});
  a->addRow(QStringLiteral("FFT size:"), fft_);
  a->addRow(QStringLiteral("Window:"), window_);
  a->addRow(QStringLiteral("Averaging:"), averaging_);
  a->addRow(QStringLiteral("Frames:"), averageCount_);
  a->addRow(peakHold_);
  a->addRow(QStringLiteral("THD+N band:"), band_);
  side->addWidget(analysis);

  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(QStringLiteral("Start"), this);
  save_ = new QPushButton(QStringLiteral("Save spectrum"), this);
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
  figures->addWidget(new QLabel(QStringLiteral("Left"), this), 0, 1);
  figures->addWidget(new QLabel(QStringLiteral("Right"), this), 0, 2);
  for (int r = 0; r < kReadouts; ++r) {
    figures->addWidget(new QLabel(QString::fromLatin1(kReadoutNames[r]), this), r + 1, 0);
    for (int c = 0; c < 2; ++c) {
      readouts_[c][r] = new QLabel(QStringLiteral("-"), this);
      readouts_[c][r]->setFont(big);
      readouts_[c][r]->setMinimumWidth(QFontMetrics(big).horizontalAdvance(QStringLiteral("0.00000 % (-100.0 dB)")));
      figures->addWidget(readouts_[c][r], r + 1, c + 1);
    }
  }
  right->addLayout(figures);
  graph_ = new CSpectrumWindow(this);
  graph_->setWindowFlags(Qt::Widget);
  graph_->setAttribute(Qt::WA_DeleteOnClose, false);
  graph_->setMinimumSize(600, 320);
  right->addWidget(graph_, 1);

  connect(start_, &QPushButton::clicked, this, [this] { running() ? Stop() : (void)Start(); });
  connect(save_, &QPushButton::clicked, this, &CLiveWindow::SaveSpectrumAs);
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
  if (mayStart_ && !mayStart_()) {
    status_->setText(QStringLiteral("The live analyzer cannot start while a measurement runs."));
    return false;
  }
  const auto& outputs = devices_.Outputs();
  const auto& inputs = devices_.Inputs();
  const size_t in = size_t(devices_.input.deviceIndex), out = size_t(devices_.output.deviceIndex);
  if (in >= inputs.size()) {
    status_->setText(QStringLiteral("No input device is chosen."));
    return false;
  }
  LiveSessionOptions options;
  options.input = &inputs[in];
  options.output = play_->isChecked() && out < outputs.size() ? &outputs[out] : nullptr;
  options.rate = devices_.input.sampleRate;
  options.generator = generatorSettings();
  options.analysis = analysisSettings();
  std::string error;
  if (!session_->Start(options, error)) {
    status_->setText(QString::fromStdString(error));
    return false;
  }
  EnsureGraph(options.analysis.fftSize, session_->rate());
  shownFrames_ = -1;
  status_->setText(QStringLiteral("Input: %1").arg(QString::fromUtf8(inputs[in].name)) +
                   (options.output ? QStringLiteral("\nOutput: %1").arg(QString::fromUtf8(options.output->name))
                                   : QString()));
  start_->setText(QStringLiteral("Stop"));
  play_->setEnabled(false);
  timer_->start(kRefreshMs);
  emit runningChanged(true);
  return true;
}

void CLiveWindow::Stop() {
  if (!running()) return;
  Refresh();
  timer_->stop();
  session_->Stop();
  start_->setText(QStringLiteral("Start"));
  play_->setEnabled(true);
  emit runningChanged(false);
}

void CLiveWindow::GeneratorChanged() {
  const GeneratorSettings s = generatorSettings();
  frequency_->setEnabled(s.signal == LiveSignal::Sine);
  if (!running()) return;
  const std::string problem = GeneratorSettingsProblem(s, session_->rate());
  if (!problem.empty()) {
    status_->setText(QString::fromStdString(problem));
    return;
  }
  session_->ChangeGenerator(s);
}

void CLiveWindow::AnalysisChanged() {
  averageCount_->setEnabled(averaging_->currentIndex() != int(LiveAveraging::None));
  if (running()) session_->ChangeAnalysis(analysisSettings());
}

void CLiveWindow::EnsureGraph(int fftSize, int rate) {
  if (fftSize == graphFft_ && rate == graphRate_) return;
  SpectrumData empty(2, fftSize, float(rate));
  for (auto& row : empty.spectra) std::fill(row.begin(), row.end(), -400.0f);
  graph_->SetGraph(StereoSpectrumGraph(empty, "Live spectrum", StereoSpectrumUse::WavFile, Options()), Options());
  graphFft_ = fftSize;
  graphRate_ = rate;
}

void CLiveWindow::ShowFigures(int c, const ChannelFigures& f) {
  QLabel* const* r = readouts_[c];
  r[kFrequency]->setText(Number(f.frequencyHz, 2, "Hz"));
  r[kLevel]->setText(Number(f.levelDbfs, 2, "dBFS"));
  r[kRms]->setText(Number(f.rmsDbfs, 2, "dBFS"));
  r[kPeak]->setText(Number(f.peakDbfs, 2, "dBFS") + (f.clipped ? QStringLiteral(" CLIPPED") : QString()));
  r[kDc]->setText(Number(f.dcPercent, 4, "%"));
  r[kThd]->setText(PercentAndDb(f.thdPercent, f.thdDb));
  r[kThdN]->setText(PercentAndDb(f.thdnPercent, f.thdnDb));
  r[kThdNA]->setText(PercentAndDb(f.thdnAPercent, f.thdnADb));
  r[kSinad]->setText(Number(f.sinadDb, 2, "dB"));
  r[kEnob]->setText(Number(f.enob, 2, "bits"));
  r[kNoise]->setText(Number(f.noiseDbfs, 1, "dBFS"));
  r[kImd]->setText(PercentAndDb(f.imdPercent, f.imdDb));
  // A clipped frame's figures are not to be trusted: shown greyed.
  for (int i = 0; i < kReadouts; ++i) r[i]->setEnabled(!f.clipped);
}

void CLiveWindow::Refresh() {
  const LiveSnapshot s = session_->Latest();
  if (s.displayFrames == shownFrames_) return;
  shownFrames_ = s.displayFrames;
  for (int c = 0; c < 2; ++c) ShowFigures(c, s.latest.channels[c]);
  const SpectrumData spectrum = session_->Spectrum(peakHold_->isChecked());
  if (spectrum.fftSize > 0) {
    EnsureGraph(spectrum.fftSize, int(spectrum.sampleRate));
    graph_->UpdateSpectrum(spectrum);
  }
  setWindowTitle(QStringLiteral("Live analyzer - %1 Hz, FFT %2, %3 frames, overruns %4, xruns %5")
                     .arg(s.rate)
                     .arg(s.fft)
                     .arg(s.frames)
                     .arg(s.overruns)
                     .arg(s.inputXruns + s.outputXruns));
}

bool CLiveWindow::SaveSpectrum(const std::string& pngPath) {
  SpectrumPlot& p = graph_->plot();
  p.partialRedraw = false;
  SetPlotSize(p, graph_->plotWidget()->width(), graph_->plotWidget()->height());
  // Its failure is told once, below, with the CSV's.
  const bool png = ExportGraphFile(p, pngPath) != ImageSize{};
  graph_->plotWidget()->Invalidate();
  GraphSetup shown;
  if (p.spectrum) shown.spectrum = *p.spectrum;
  shown.labels.assign(p.labels.begin(), p.labels.end());
  const std::optional<CsvTable> table = GraphCsv(shown);
  std::string csvPath = pngPath;
  const size_t dot = csvPath.rfind('.');
  if (dot != std::string::npos && csvPath.find('/', dot) == std::string::npos) csvPath.resize(dot);
  csvPath += ".csv";
  QSaveFile file(QString::fromStdString(csvPath));
  const bool csv = table && file.open(QIODevice::WriteOnly) &&
                   file.write(table->text.data(), qint64(table->text.size())) == qint64(table->text.size()) &&
                   file.commit();
  if (!png || !csv) {
    const char* text = !png ? "Error writing PNG file!" : "Error writing CSV file!";
    if (UserInteraction* ui = GraphWindowInteraction())
      ui->message(text, "Error", MessageIcon::Warning);
    else
      status_->setText(QString::fromLatin1(text));
  }
  return png && csv;
}

void CLiveWindow::SaveSpectrumAs() {
  std::optional<std::string> path;
  if (UserInteraction* ui = GraphWindowInteraction())
    path = ui->chooseSaveFile("Save spectrum", "spectrum.png", {{"PNG files (*.png)", "*.png"}});
  else if (const QString p = QFileDialog::getSaveFileName(this, QStringLiteral("Save spectrum"),
                                                          QStringLiteral("spectrum.png"),
                                                          QStringLiteral("PNG files (*.png)"));
           !p.isEmpty())
    path = p.toStdString();
  if (path) SaveSpectrum(*path);
}

void CLiveWindow::closeEvent(QCloseEvent* event) {
  Stop();
  event->accept();
}

CLiveWindow* OpenLiveWindow(QWidget* parent, AudioDeviceManager& devices, std::function<bool()> mayStart) {
  auto* w = new CLiveWindow(parent, devices, std::move(mayStart));
  w->resize(1200, 760);
  w->show();
  return w;
}

}  // namespace tsaa
