// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/graphs/spectrum_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <cmath>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/graphs/plot_fit.h"
#include "app/graphs/spectrum_plot.h"
#include "app/results/frd_text.h"
#include "app/windows/base/image_size_dialog.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/graphs/glyph_button.h"
#include "app/windows/graphs/spectrum_options_dialog.h"
#include "app/windows/graphs/spectrum_plot_widget.h"
#include "app/graphs/vector/vector_export.h"
#include "app/report/curve_csv.h"
#include "app/words/graph_words.h"

namespace tsaa {

namespace texts = ui::texts;
using ui::GraphTitleText;
using ui::Said;
using ui::SaidStd;
using ui::Std;

namespace {

// When set, file dialogs, messages, image-size questions and progress go through this object. When
// null, Qt dialogs are used directly.
UserInteraction* g_interaction = nullptr;

// The windows still alive, in creation order. The constructor appends each window and the
// destructor removes it.
std::vector<CSpectrumWindow*>& Registry() {
  static std::vector<CSpectrumWindow*> windows;
  return windows;
}

// The folder of the last graph saved while the program runs.
std::string& LastGraphFolder() {
  // Empty until the first graph is saved. While it is empty, ChooseGraphFile proposes a bare file
  // name.
  static std::string folder;
  return folder;
}

// Clamping before lround keeps huge values inside int. For example, 3e9 becomes 2000000000.
int Round(double v) { return int(std::lround(std::clamp(v, -2e9, 2e9))); }

constexpr int kMinWidth = 410;
constexpr int kMinHeight = 200;
// Width of the readout box in pixels. FitReadoutFont makes the longest readout fit in this width
// less 10.
constexpr int kReadoutWidth = 282;
// Pictures are proposed at the plot size of the default graph window.
constexpr int kPictureWidth = 520;
constexpr int kPictureHeight = 353;
// Each new graph window opens this far below and right of the last one.
constexpr int kCascadeStep = 28;

}  // namespace

// Shared by every graph window. SavePng, AntiAlias, OpenSettings and the save helpers read it when
// they run.
void SetGraphWindowInteraction(UserInteraction* ui) { g_interaction = ui; }
UserInteraction* GraphWindowInteraction() { return g_interaction; }

QString CursorReadoutText(float frequency, float left, float right) {
  // Below 100 Hz the frequency keeps one decimal (43.07 shows "43.1"). From 100 Hz up it is
  // rounded to an integer (1234.6 shows "1235").
  const QString hz = frequency < 100.0f ? QString::asprintf("%1.1f", double(frequency))
                                        : QString::asprintf("%d", Round(frequency));
  const auto level = [](float v) {
    // NaN marks a channel without a measurement. Other levels show two decimals, so -6.5 shows
    // "-6.50".
    return std::isnan(v) ? QString::fromLatin1(kNoMeasurementText) : QString::asprintf("%1.2f", double(v));
  };
  // The frequency and the two levels fill the readout template's three arguments in this order.
  return texts::kCursorReadout.text().arg(hz, level(left), level(right));
}

CSpectrumWindow::CSpectrumWindow(QWidget* parent, int* openerFlag)
    : QWidget(parent, Qt::Window), openerFlag_(openerFlag) {
  // Closing deletes the window. The destructor then removes it from the registry and clears the
  // opener's flag.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(texts::kSpectrumTitle.text());
  setMinimumSize(kMinWidth, kMinHeight);
  if (parent) setWindowIcon(parent->windowIcon());

  plot_ = new CSpectrumPlot(this);
  readout_ = new QLineEdit(this);
  readout_->setReadOnly(true);
  // The read-only readout never takes keyboard focus.
  readout_->setFocusPolicy(Qt::NoFocus);
  FitReadoutFont();
  hScroll_ = new QScrollBar(Qt::Horizontal, this);
  vScroll_ = new QScrollBar(Qt::Vertical, this);
  freqIn_ = new CGlyphButton(kGlyphZoomIn, this);
  freqOut_ = new CGlyphButton(kGlyphZoomOut, this);
  dbIn_ = new CGlyphButton(kGlyphZoomIn, this);
  dbOut_ = new CGlyphButton(kGlyphZoomOut, this);
  antiAlias_ = new CGlyphButton(kGlyphAntiAlias, this);
  savePng_ = new CGlyphButton(kGlyphSavePng, this);
  saveCsv_ = new CGlyphButton(kGlyphSaveCsv, this);
  settings_ = new CGlyphButton(kGlyphSettings, this);
  swap_ = new CGlyphButton(kGlyphSwap, this);
  fit_ = new CGlyphButton(kGlyphFit, this);
  scaleText_ = new QLabel(this);
  scaleText_->setObjectName(QStringLiteral("scaleCaption"));
  scale_ = new QComboBox(this);
  // Three placeholder items: ApplyTexts names them linear, log and mel, in the interface language,
  // at indices 0 to 2.
  scale_->addItems({QString(), QString(), QString()});
  scale_->setCurrentIndex(scaleIndex_);
  // ApplyTexts needs every control created above, since it sets their tooltips and texts.
  ApplyTexts();

  connect(freqIn_, &QPushButton::clicked, this, &CSpectrumWindow::ZoomFreqIn);
  connect(freqOut_, &QPushButton::clicked, this, &CSpectrumWindow::ZoomFreqOut);
  connect(dbIn_, &QPushButton::clicked, this, &CSpectrumWindow::ZoomDbIn);
  connect(dbOut_, &QPushButton::clicked, this, &CSpectrumWindow::ZoomDbOut);
  connect(antiAlias_, &QPushButton::clicked, this, &CSpectrumWindow::AntiAlias);
  connect(savePng_, &QPushButton::clicked, this, &CSpectrumWindow::SavePng);
  connect(saveCsv_, &QPushButton::clicked, this, &CSpectrumWindow::SaveCsv);
  connect(settings_, &QPushButton::clicked, this, &CSpectrumWindow::OpenSettings);
  connect(swap_, &QPushButton::clicked, this, &CSpectrumWindow::SwapChannels);
  connect(fit_, &QPushButton::clicked, this, &CSpectrumWindow::Fit);
  // activated fires only on a user choice, not on setCurrentIndex, so SetScaleIndex calling
  // setCurrentIndex does not loop.
  connect(scale_, &QComboBox::activated, this, &CSpectrumWindow::SetScaleIndex);
  // The window turns each slider action into a new view itself, then resets the bar from that view
  // through ShowExtent.
  connect(hScroll_, &QAbstractSlider::actionTriggered, this,
          [this](int action) { ScrollFreq(action, hScroll_->sliderPosition()); });
  connect(vScroll_, &QAbstractSlider::actionTriggered, this,
          [this](int action) { ScrollDb(action, vScroll_->sliderPosition()); });
  connect(plot_, &CSpectrumPlot::cursorMoved, this, &CSpectrumWindow::ShowCursor);
  // After a drag or wheel zoom in the plot, both bars are set again from the new views.
  connect(plot_, &CSpectrumPlot::viewZoomed, this, [this] {
    UpdateFreqScrollBar();
    UpdateDbScrollBar();
  });
  connect(plot_, &CSpectrumPlot::fitRequested, this, &CSpectrumWindow::Fit);
  // Escape and Ctrl+W both close the window.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);

  // The controls are laid out now, so the plot widget has a size before SetGraph sizes the plot
  // from it.
  resize(544, 406);
  LayoutControls();
  SetScale(plot(), scaleIndex_);
  UpdateFreqScrollBar();
  UpdateDbScrollBar();
  Registry().push_back(this);
}

CSpectrumWindow::~CSpectrumWindow() {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  // Zeroing the flag tells the opener that this window no longer exists.
  if (openerFlag_) *openerFlag_ = 0;
  // The plot widget is destroyed with its parent, after this; it must not
  // keep pointing at the data copy that goes first.
  plot().spectrum = nullptr;
  plot().response = nullptr;
}

SpectrumPlot& CSpectrumWindow::plot() { return plot_->plot(); }

// PlotStyleFromOptions replaces the whole style. The two palette colours that the plot widget took
// from the desktop are saved and put back.
void CSpectrumWindow::ApplyOptions(const GlobalOptions& options) {
  SpectrumPlot& p = plot();
  const uint32_t face = p.style.buttonFace, shadow = p.style.buttonShadow;
  p.style = PlotStyleFromOptions(options);
  p.style.buttonFace = face;
  p.style.buttonShadow = shadow;
}

void CSpectrumWindow::SetGraph(GraphSetup graph, const GlobalOptions& options) {
  graph_ = std::move(graph);
  // A first frequency below 0.001 Hz becomes 0.3 times the second. For example, frequencies 0, 10,
  // 20 start at 3 Hz instead, so the first point has a positive frequency.
  if (graph_.response && graph_.response->points >= 2 && graph_.response->frequencies.size() >= 2 &&
      graph_.response->frequencies[0] < 0.001f)
    graph_.response->frequencies[0] = 0.3f * graph_.response->frequencies[1];
  // Without a title the window keeps its default one.
  if (!graph_.title.empty()) setWindowTitle(GraphTitleText(graph_.title));

  SpectrumPlot& p = plot();
  ApplyOptions(options);
  SetPlotSize(p, plot_->width(), plot_->height());
  ApplyGraph(p, graph_);
  // The untranslated labels are kept so TranslateLegend can rebuild them after each language
  // change. TranslateLegend itself overwrites p.labels.
  legendEnglish_.assign(p.labels.begin(), p.labels.end());
  TranslateLegend();
  SetScale(p, scaleIndex_);
  // With fitWhenHidden the view is fitted only when it would hide a curve; otherwise the current
  // view stays.
  if (graph_.fitWhenHidden && !ViewShowsEveryCurve(p)) FitPlot(p);
  UpdateFreqScrollBar();
  UpdateDbScrollBar();
  plot_->Invalidate();
}

void CSpectrumWindow::UpdateSpectrum(const SpectrumData& data) {
  SpectrumPlot& p = plot();
  // The shape counts as the same when the channel count, the bin count and the number of spectra
  // all match.
  if (graph_.spectrum && graph_.spectrum->channels == data.channels && graph_.spectrum->bins == data.bins &&
      graph_.spectrum->spectra.size() == data.spectra.size()) {
    // Same shape: only the values change, the views stay.
    for (size_t c = 0; c < data.spectra.size(); ++c)
      std::copy(data.spectra[c].begin(), data.spectra[c].end(), graph_.spectrum->spectra[c].begin());
    // The next render paints over the previous picture instead of drawing everything.
    p.partialRedraw = true;
  } else {
    // A different shape (another rate or length) replaces the copy whole,
    // keeping the views as far as the new limits allow.
    const LevelAxis level = p.level;
    const double low = p.freq.viewLow, high = p.freq.viewHigh;
    graph_.spectrum = data;
    // A spectrum of a new shape replaces any response curve in the stored graph.
    graph_.response.reset();
    SetSpectrum(p, &*graph_.spectrum);
    p.level = level;
    SetFreqView(p, low, high);
    UpdateFreqScrollBar();
  }
  plot_->Invalidate();
}

void CSpectrumWindow::SetZeroPadFactor(int factor) {
  // A factor of 0 or below becomes 1.
  plot().zeroPadFactor = std::max(factor, 1);
  plot_->Invalidate();
}

void CSpectrumWindow::PlaceCentred(const GlobalOptions& options) {
  // The saved size is used, but never below the minimum window size.
  resize(std::max<int>(options.specWindowWidth, kMinWidth), std::max<int>(options.specWindowHeight, kMinHeight));
  // The parent's screen is used if there is a parent, else the primary screen. With no screen, the
  // window keeps its position after the resize.
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // For an available area of 1920x1040 at (0,0), center() is (959,519), so a 544x406 window moves
  // to (687,316).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void CSpectrumWindow::PlaceCascaded(const GlobalOptions& options) {
  // This finds the last visible window in creation order, other than this one.
  CSpectrumWindow* last = nullptr;
  for (CSpectrumWindow* w : Registry())
    if (w != this && w->isVisible()) last = w;
  if (!last) {
    PlaceCentred(options);
    return;
  }
  resize(std::max<int>(options.specWindowWidth, kMinWidth), std::max<int>(options.specWindowHeight, kMinHeight));
  QScreen* screen = last->screen() ? last->screen() : QGuiApplication::primaryScreen();
  // For example, a last window at (100,100) puts this one at (128,128).
  QPoint at = last->pos() + QPoint(kCascadeStep, kCascadeStep);
  if (screen) {
    const QRect area = screen->availableGeometry();
    const QRect frame = last->frameGeometry();
    // The frame (title bar and borders) counts: the whole window stays on screen.
    const QSize outer = size() + (frame.size() - last->size());
    // QRect's right() and bottom() are inclusive, hence the +1. With an area 1920 wide at x 0, an
    // outer width of 560 and at.x() 1400, the window would reach 1960, so x wraps to 0.
    if (at.x() + outer.width() > area.right() + 1) at.setX(area.left());
    if (at.y() + outer.height() > area.bottom() + 1) at.setY(area.top());
  }
  move(at);
}

void CSpectrumWindow::ApplyOptionsToAll(const GlobalOptions& options) {
  for (CSpectrumWindow* w : Registry()) {
    w->ApplyOptions(options);
    // Each window is redrawn with the new style.
    w->plot_->Invalidate();
  }
}

// Returns a copy, so callers can keep the list while windows close and leave the registry.
std::vector<CSpectrumWindow*> CSpectrumWindow::OpenWindows() { return Registry(); }

// --- Layout -----------------------------------------------------------------

void CSpectrumWindow::LayoutControls() {
  // Fixed pixel layout: the plot leaves 21 pixels on the right for the vertical bar and 50 below
  // for the horizontal bar and the bottom row. At 544x406 the plot is 520x353, the proposed
  // picture size.
  const int cw = width(), ch = height();
  // std::max keeps every size at least 1 pixel in a very small window.
  plot_->setGeometry(3, 3, std::max(cw - 24, 1), std::max(ch - 53, 1));
  hScroll_->setGeometry(3, ch - 50, std::max(cw - 79, 1), 18);
  fit_->setGeometry(cw - 76, ch - 50, 18, 18);
  freqIn_->setGeometry(cw - 58, ch - 50, 18, 18);
  freqOut_->setGeometry(cw - 40, ch - 50, 18, 18);
  vScroll_->setGeometry(cw - 21, 3, 18, std::max(ch - 71, 1));
  dbIn_->setGeometry(cw - 21, ch - 68, 18, 18);
  dbOut_->setGeometry(cw - 21, ch - 50, 18, 18);
  readout_->setGeometry(3, ch - 27, kReadoutWidth, 22);
  antiAlias_->setGeometry(288, ch - 28, 26, 24);
  swap_->setGeometry(316, ch - 28, 26, 24);
  settings_->setGeometry(344, ch - 28, 26, 24);
  savePng_->setGeometry(372, ch - 28, 26, 24);
  saveCsv_->setGeometry(400, ch - 28, 26, 24);
  // The narrow live calibration window (500 pixels) would cut a full-width
  // list: there the list goes without its caption.
  // The caption is as wide as its text in the interface language.
  const int captionWidth = std::max(32, scaleText_->fontMetrics().horizontalAdvance(scaleText_->text()) + 2);
  // The caption shows only when a list at its 44-pixel minimum still fits after it, with a 3-pixel
  // margin. A 40-pixel caption needs a width of at least 523, so at 500 the caption hides and the
  // list starts at 433.
  const bool captioned = cw >= 436 + captionWidth + 44 + 3;
  scaleText_->setVisible(captioned);
  scaleText_->setGeometry(436, ch - 22, captionWidth, 16);
  const int listX = captioned ? 436 + captionWidth + 1 : 433;
  // The list is 44 to 76 pixels wide, taking what the window leaves.
  scale_->setGeometry(listX, ch - 26, std::clamp(cw - listX - 3, 44, 76), 22);
  // The plot's own size follows the plot widget's new geometry.
  SetPlotSize(plot(), plot_->width(), plot_->height());
}

void CSpectrumWindow::resizeEvent(QResizeEvent*) {
  LayoutControls();
  UpdateFreqScrollBar();
  UpdateDbScrollBar();
  plot_->Invalidate();
}

void CSpectrumWindow::paintEvent(QPaintEvent*) {
  // A sunken frame around the plot and its scroll bars.
  QPainter g(this);
  const QColor shadow = palette().color(QPalette::Dark), light(255, 255, 255);
  // The frame's height stops 33 pixels above the bottom, so it encloses the plot and both scroll
  // bars but not the bottom row.
  const int x = 2, y = 2, w = width() - 4, h = height() - 33;
  if (w < 2 || h < 2) return;
  // The dark top and left edges and the white right and bottom edges give the sunken look.
  g.fillRect(QRect(x, y, w - 1, 1), shadow);
  g.fillRect(QRect(x, y, 1, h - 1), shadow);
  g.fillRect(QRect(x + w - 1, y, 1, h), light);
  g.fillRect(QRect(x, y + h - 1, w, 1), light);
}

void CSpectrumWindow::ApplyTexts() {
  fit_->setToolTip(texts::kTipFit.text());
  freqIn_->setToolTip(texts::kTipFreqZoomIn.text());
  freqOut_->setToolTip(texts::kTipFreqZoomOut.text());
  dbIn_->setToolTip(texts::kTipDbZoomIn.text());
  dbOut_->setToolTip(texts::kTipDbZoomOut.text());
  antiAlias_->setToolTip(texts::kAntiAliasTip.text());
  savePng_->setToolTip(texts::kSavePngTip.text());
  saveCsv_->setToolTip(texts::kSaveCsvTip.text());
  settings_->setToolTip(texts::kSettingsTip.text());
  swap_->setToolTip(texts::kSwapTip.text());
  scaleText_->setText(texts::kScale.text());
  scale_->setItemText(0, texts::kScaleLinear.text());
  scale_->setItemText(1, texts::kScaleLog.text());
  scale_->setItemText(2, texts::kScaleMel.text());
  // The title is set again here, so a language change also updates it.
  setWindowTitle(graph_.title.empty() ? texts::kSpectrumTitle.text() : GraphTitleText(graph_.title));
  // The axis unit labels follow the interface language.
  plot().hzUnit = texts::kUnitHz.text().toStdString();
  plot().dbUnit = texts::kUnitDb.text().toStdString();
}

void CSpectrumWindow::TranslateLegend() {
  // The graphs layer's names speak the interface language; other entries
  // (slot names) are the user's own.
  SpectrumPlot& p = plot();
  // The loop stops at the shorter of the two lists.
  for (size_t i = 0; i < legendEnglish_.size() && i < p.labels.size(); ++i) {
    const QString text = ui::LegendText(legendEnglish_[i]);
    // An empty translation means a user's own name, so the current label stays.
    if (!text.isEmpty()) p.labels[i] = text.toStdString();
  }
}

void CSpectrumWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ApplyTexts();
    FitReadoutFont();
    // The last readout is written again in the new language.
    if (cursor_) ShowCursor(cursor_->frequency, cursor_->left, cursor_->right);
    LayoutControls();
    TranslateLegend();
    plot_->Invalidate();
  }
  // The base class still handles every event, language changes included.
  QWidget::changeEvent(event);
}

void CSpectrumWindow::closeEvent(QCloseEvent* event) {
  // closed goes out before the window is deleted.
  emit closed();
  event->accept();
}

// --- Scroll bars ------------------------------------------------------------

CSpectrumWindow::ScrollExtent CSpectrumWindow::freqScrollExtent() const {
  const SpectrumPlot& p = plot_->plot();
  ScrollExtent e;
  // The frequency bar works in plot x pixels, so the thumb moves evenly on log and mel scales.
  e.minimum = Round(PlotFreqToX(p, p.freq.minFreq));
  e.maximum = Round(PlotFreqToX(p, p.freq.maxFreq));
  e.page = Round(PlotFreqToX(p, p.freq.viewHigh) - PlotFreqToX(p, p.freq.viewLow));
  e.position = Round(PlotFreqToX(p, p.freq.viewLow));
  return e;
}

CSpectrumWindow::ScrollExtent CSpectrumWindow::dbScrollExtent() const {
  const LevelAxis& a = plot_->plot().level;
  ScrollExtent e;
  // The level bar works in hundredths of a dB, negated so the bar's top means the highest level.
  // With maxTop 20 and minBottom -120, the range is -2000 to 12000.
  e.minimum = -Round(a.maxTop * 100);
  e.maximum = -Round(a.minBottom * 100);
  e.page = Round((a.viewTop - a.viewBottom) * 100);
  // This equals about -viewTop*100. For a view from -60 to 0 dB, the page is 6000 and the position
  // is -3000 + 3000 = 0. ScrollDb reverses it with top = -track/100.
  e.position = -(e.page / 2) - Round((a.viewBottom + a.viewTop) * 50);
  return e;
}

namespace {

// Qt keeps the page outside the range: the thumb's last position is maximum - page.
void ShowExtent(QScrollBar* bar, const CSpectrumWindow::ScrollExtent& e) {
  // No signal goes out while the bar is set from the view.
  const QSignalBlocker block(bar);
  // For example, minimum 0, maximum 500 and page 100 give a range of 0 to 400.
  bar->setRange(e.minimum, std::max(e.minimum, e.maximum - e.page));
  bar->setPageStep(std::max(e.page, 1));
  // One arrow click moves a tenth of a page, at least 1.
  bar->setSingleStep(std::max(e.page / 10, 1));
  bar->setSliderPosition(e.position);
  bar->setValue(e.position);
}

}  // namespace

void CSpectrumWindow::UpdateFreqScrollBar() {
  ShowExtent(hScroll_, freqScrollExtent());
  plot_->Invalidate();
}

void CSpectrumWindow::UpdateDbScrollBar() {
  ShowExtent(vScroll_, dbScrollExtent());
  plot_->Invalidate();
}

void CSpectrumWindow::ScrollFreq(int action, int track) {
  // scrolling_ blocks re-entry while the view and bar are being set again.
  if (scrolling_) return;
  scrolling_ = true;
  SpectrumPlot& p = plot();
  const ScrollExtent e = freqScrollExtent();
  const double xMin = PlotFreqToX(p, p.freq.minFreq), xMax = PlotFreqToX(p, p.freq.maxFreq);
  const double page = e.page;
  // All positions here are plot x pixels and are converted back to frequencies at the end.
  double p0 = PlotFreqToX(p, p.freq.viewLow);
  bool limit = true;
  switch (action) {
    // An arrow moves 10% of the page and a page step moves half a page.
    case QAbstractSlider::SliderSingleStepSub: p0 -= 0.1 * page; break;
    case QAbstractSlider::SliderSingleStepAdd: p0 += 0.1 * page; break;
    case QAbstractSlider::SliderPageStepSub: p0 -= 0.5 * page; break;
    case QAbstractSlider::SliderPageStepAdd: p0 += 0.5 * page; break;
    case QAbstractSlider::SliderToMinimum: p0 = xMin; limit = false; break;
    case QAbstractSlider::SliderToMaximum: p0 = xMax - page; limit = false; break;
    case QAbstractSlider::SliderMove:
      // The thumb at the bar's end is the last page, to the pixel.
      if (track >= hScroll_->maximum() && track > hScroll_->minimum()) {
        p0 = xMax - page;
        limit = false;
      } else {
        p0 = track;
      }
      break;
    default: scrolling_ = false; return;
  }
  // Steps and tracking are clamped inside the full range. With xMin 0, xMax 500 and page 100, p0
  // 450 becomes 400. The two ends are already exact and skip this.
  if (limit) p0 = std::clamp(p0, xMin, std::max(xMin, xMax - page));
  ScrollFreqView(p, PlotXToFreq(p, p0), PlotXToFreq(p, p0 + page));
  UpdateFreqScrollBar();
  scrolling_ = false;
}

void CSpectrumWindow::ScrollDb(int action, int track) {
  if (scrolling_) return;
  scrolling_ = true;
  SpectrumPlot& p = plot();
  // Scrolling keeps the span, so it never changes the dB zoom.
  const double span = p.level.viewTop - p.level.viewBottom;
  double top = p.level.viewTop;
  switch (action) {
    // The bar holds negated levels, so moving toward its top (Sub) raises the view.
    case QAbstractSlider::SliderSingleStepSub: top += 0.1 * span; break;
    case QAbstractSlider::SliderSingleStepAdd: top -= 0.1 * span; break;
    case QAbstractSlider::SliderPageStepSub: top += 0.5 * span; break;
    case QAbstractSlider::SliderPageStepAdd: top -= 0.5 * span; break;
    case QAbstractSlider::SliderToMinimum: top = p.level.maxTop; break;
    case QAbstractSlider::SliderToMaximum: top = p.level.minBottom + span; break;
    // A track of -1200 gives a top of 12 dB.
    case QAbstractSlider::SliderMove: top = -track / 100.0; break;
    default: scrolling_ = false; return;
  }
  ScrollDbView(p, top - span, top);
  UpdateDbScrollBar();
  scrolling_ = false;
}

// --- Commands ---------------------------------------------------------------

void CSpectrumWindow::ZoomFreqIn() {
  SpectrumPlot& p = plot();
  double low = p.freq.viewLow, high = p.freq.viewHigh;
  // On a linear scale, or when the view reaches 0 Hz, the span narrows arithmetically: 0 to 1000
  // becomes 250 to 750. Otherwise it narrows in log steps: 100 to 1000 becomes about 178 to 562.
  if (p.freq.scale == FreqScale::Linear || low <= 0) {
    const double d = (high - low) / 4;
    low += d;
    high -= d;
  } else {
    const double d = (std::log(high) - std::log(low)) / 4;
    low = std::exp(std::log(low) + d);
    high = std::exp(std::log(high) - d);
  }
  SetFreqView(p, low, high);
  UpdateFreqScrollBar();
}

void CSpectrumWindow::ZoomFreqOut() {
  SpectrumPlot& p = plot();
  double low = p.freq.viewLow, high = p.freq.viewHigh;
  // Zooming out doubles the span the same way: 250 to 750 becomes 0 to 1000 on a linear scale, and
  // 100 to 1000 becomes about 31.6 to 3162 in log steps.
  if (p.freq.scale == FreqScale::Linear || low <= 0) {
    const double d = (high - low) / 2;
    low -= d;
    high += d;
  } else {
    const double d = (std::log(high) - std::log(low)) / 2;
    low = std::exp(std::log(low) - d);
    high = std::exp(std::log(high) + d);
  }
  SetFreqView(p, low, high);
  UpdateFreqScrollBar();
}

void CSpectrumWindow::ZoomDbIn() {
  SpectrumPlot& p = plot();
  const double span = p.level.viewTop - p.level.viewBottom;
  // The span halves about its middle: -100 to 0 dB becomes -75 to -25. ZoomDbOut doubles it, so
  // -75 to -25 returns to -100 to 0.
  SetDbView(p, p.level.viewBottom + span / 4, p.level.viewTop - span / 4);
  UpdateDbScrollBar();
}

void CSpectrumWindow::ZoomDbOut() {
  SpectrumPlot& p = plot();
  const double span = p.level.viewTop - p.level.viewBottom;
  SetDbView(p, p.level.viewBottom - span / 2, p.level.viewTop + span / 2);
  UpdateDbScrollBar();
}

void CSpectrumWindow::Fit() {
  // When FitPlot reports no change, the bars stay as they are.
  if (!FitPlot(plot())) return;
  UpdateFreqScrollBar();
  UpdateDbScrollBar();
}

void CSpectrumWindow::AntiAlias() { plot_->RedrawAntiAliased(g_interaction); }

void CSpectrumWindow::SwapChannels() { plot_->SwapChannels(); }

void CSpectrumWindow::SetScaleIndex(int index) {
  // The index stays within the list's three items.
  scaleIndex_ = std::clamp(index, 0, 2);
  // When the call does not come from the list, the list is brought into line.
  if (scale_->currentIndex() != scaleIndex_) scale_->setCurrentIndex(scaleIndex_);
  SetScale(plot(), scaleIndex_);
  UpdateFreqScrollBar();
}

void CSpectrumWindow::OpenSettings() {
  // The dialog is modal and writes into the plot only when its OK succeeds.
  CSpectrumOptDlg dialog(plot(), this, g_interaction);
  dialog.exec();
  // The options can change the whole picture, so no partial redraw is allowed.
  plot().partialRedraw = false;
  plot_->Invalidate();
}

namespace {

struct SaveChoice {
  std::string path;
  int filterIndex = 0;
};

// The save dialog of the graph window; the type's ending is added to a name without one.
std::optional<SaveChoice> ChooseGraphFile(QWidget* parent, const std::vector<FileFilter>& filters,
                                          const std::vector<std::string>& endings) {
  const std::string& folder = LastGraphFolder();
  const std::string name = texts::kSpectrumTitle.text().toStdString();
  // The proposed name is the localized window title, inside the last folder when there is one.
  const std::string proposed = folder.empty() ? name : folder + "/" + name;
  SaveChoice choice;
  if (g_interaction) {
    const auto path = g_interaction->chooseSaveFile(texts::kSaveAs.text().toStdString(), proposed, filters, &choice.filterIndex);
    if (!path) return std::nullopt;
    choice.path = *path;
  } else {
    QStringList list;
    for (const FileFilter& f : filters) list << QString::fromStdString(f.label);
    // Both callers pass at least one filter, so the list has a first entry.
    QString selected = list.front();
    choice.path = QFileDialog::getSaveFileName(parent, texts::kSaveAs.text(), QString::fromStdString(proposed),
                                               list.join(QStringLiteral(";;")), &selected)
                      .toStdString();
    // A selection not found in the list (-1) counts as the first type.
    choice.filterIndex = std::max<int>(0, int(list.indexOf(selected)));
  }
  if (choice.path.empty()) return std::nullopt;
  // The index is kept inside the endings list.
  choice.filterIndex = std::clamp(choice.filterIndex, 0, int(endings.size()) - 1);
  QFileInfo info(QString::fromStdString(choice.path));
  // An ending is added only to a name without one. "graph" with the PNG type becomes "graph.png",
  // while "graph.svg" stays as typed.
  if (info.suffix().isEmpty()) choice.path += endings[size_t(choice.filterIndex)];
  // Later saves propose the folder of this one.
  LastGraphFolder() = info.absolutePath().toStdString();
  return choice;
}

}  // namespace

void CSpectrumWindow::SavePng() {
  std::vector<FileFilter> filters = {{Std(texts::kPngFilter), "*.png"},
                                     {SaidStd(said::kSvgFiles), "*.svg"},
                                     {SaidStd(said::kPdfFiles), "*.pdf"},
                                     {texts::kCsvFilter.text().toStdString(), "*.csv"}};
  std::vector<std::string> endings = {".png", ".svg", ".pdf", ".csv"};
  // The FRD types follow the four fixed ones, so index 4 is the left channel and 5 the right.
  constexpr int kFrdLeftType = 4;
  // At most two FRD entries are offered, even for more channels.
  const int frdChannels = graph_.frdResponse ? std::min(graph_.frdResponse->channels, 2) : 0;
  if (frdChannels >= 1) filters.push_back({texts::kFrdLeftFilter.text().toStdString(), "*.frd"});
  if (frdChannels >= 2) filters.push_back({texts::kFrdRightFilter.text().toStdString(), "*.frd"});
  // The endings list is padded with ".frd" to match the filters one for one.
  endings.resize(filters.size(), ".frd");
  const auto choice = ChooseGraphFile(this, filters, endings);
  if (!choice) return;
  // A typed ending decides the type; the dialog's type only picks the FRD channel.
  const QString suffix = QFileInfo(QString::fromStdString(choice->path)).suffix().toLower();
  const bool csv = suffix == QLatin1String("csv");
  bool ok = true;
  if (csv)
    ok = WriteCsv(choice->path);
  else if (suffix == QLatin1String("frd"))
    ok = WriteFrd(choice->path, std::max(choice->filterIndex - kFrdLeftType, 0));
  else
    SavePicture(choice->path);
  if (ok) return;
  // Only CSV and FRD failures arrive here, since SavePicture reports its own.
  const std::string text = SaidStd(csv ? said::kCsvNotWritten : said::kFrdNotWritten);
  if (g_interaction)
    g_interaction->message(text, SaidStd(said::kError), MessageIcon::Warning);
  else
    QMessageBox::warning(this, Said(said::kError), QString::fromStdString(text));
}

void CSpectrumWindow::SavePicture(const std::string& path) {
  // The proposed size is 520x353 unless the user picks another.
  std::pair<int, int> size{kPictureWidth, kPictureHeight};
  if (g_interaction) {
    const auto asked = g_interaction->chooseImageSize(texts::kImageSizeTitle.english, size.first, size.second);
    if (!asked) return;
    size = *asked;
  } else {
    const auto asked = ui::AskImageSize(this, texts::kImageSizeTitle.text(), QSize(size.first, size.second));
    if (!asked) return;
    size = {asked->width(), asked->height()};
  }
  // Whatever size is returned is kept within the image-side limits.
  size.first = std::clamp(size.first, ui::kMinImageSide, ui::kMaxImageSide);
  size.second = std::clamp(size.second, ui::kMinImageSide, ui::kMaxImageSide);

  // The window stays disabled while the file is written, so no input changes the plot meanwhile.
  setEnabled(false);
  std::unique_ptr<ProgressDisplay> progress;
  if (g_interaction) progress = g_interaction->openProgress(g_interaction->words(said::kSavingGraph));
  // The picture is a copy of the plot at the asked size: the window keeps its own.
  SpectrumPlot p = plot();
  p.partialRedraw = false;
  p.drag.active = false;
  SetPlotSize(p, size.first, size.second);
  GraphNotes notes;
  const ImageSize written = ExportGraphFile(p, path, &notes, progress.get());
  if (progress) progress->close();
  if (g_interaction) TellGraphNotes(*g_interaction, notes);
  // Without an interaction object, an empty ImageSize result counts as a failed write and is
  // reported here.
  if (!g_interaction && written == ImageSize{})
    QMessageBox::warning(
        this, Said(said::kError),
        Said(GraphFileTypeOf(path) == GraphFileType::Png ? said::kPngNotWritten : said::kGraphNotWritten));
  setEnabled(true);
  // The window's own picture is drawn again after the export.
  plot_->Invalidate();
}

namespace {

bool WriteText(const std::string& path, const std::string& text) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves an existing file as it was.
  QSaveFile file(QString::fromStdString(path));
  const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                  file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.commit();
  if (!ok) file.cancelWriting();
  return ok;
}

// What the plot draws now: its data and its legends.
std::optional<CsvTable> ShownCsv(const SpectrumPlot& p) {
  GraphSetup shown;
  // When the plot holds a spectrum, that is exported and any response is left out.
  if (p.spectrum)
    shown.spectrum = *p.spectrum;
  else if (p.response)
    shown.response = *p.response;
  shown.labels.assign(p.labels.begin(), p.labels.end());
  // GraphCsv can return no table, in which case there is nothing to save.
  return GraphCsv(shown);
}

}  // namespace

bool CSpectrumWindow::WriteCsv(const std::string& path) {
  const std::optional<CsvTable> table = ShownCsv(plot());
  // False when there is nothing to export or the write fails.
  return table && WriteText(path, table->text);
}

bool CSpectrumWindow::WriteFrd(const std::string& path, int channel) {
  if (!graph_.frdResponse) return false;
  const std::string text = FrdText(*graph_.frdResponse, channel, FrdTitle(graph_.frdName, channel));
  // Empty FRD text counts as a failure and no file is written.
  return !text.empty() && WriteText(path, text);
}

void CSpectrumWindow::SaveCsv() {
  // With nothing to export, no dialog opens.
  if (!ShownCsv(plot())) return;
  const auto choice = ChooseGraphFile(this, {{texts::kCsvFilter.text().toStdString(), "*.csv"}}, {".csv"});
  // Returns quietly on cancel or on success.
  if (!choice || WriteCsv(choice->path)) return;
  if (g_interaction)
    g_interaction->message(SaidStd(said::kCsvNotWritten), SaidStd(said::kError), MessageIcon::Warning);
  else
    QMessageBox::warning(this, Said(said::kError), Said(said::kCsvNotWritten));
}

void CSpectrumWindow::FitReadoutFont() {
  // The longest readout line must fit its box: a condensed, smaller type if need be.
  QFont font = this->font();
  font.setStretch(QFont::SemiCondensed);
  // The widest expected readout: a five-digit frequency and two three-digit negative levels.
  const QString longest = CursorReadoutText(22050.0f, -400.0f, -400.0f);
  // The font shrinks in half-point steps, but not below 6 points.
  while (font.pointSizeF() > 6.0 && QFontMetrics(font).horizontalAdvance(longest) > kReadoutWidth - 10)
    font.setPointSizeF(font.pointSizeF() - 0.5);
  readout_->setFont(font);
}

void CSpectrumWindow::ShowCursor(float frequency, float left, float right) {
  // Kept so a language change can write the same readout again.
  cursor_ = {frequency, left, right};
  readout_->setText(CursorReadoutText(frequency, left, right));
  // With the cursor at position 0, the start of a too-long readout stays visible.
  readout_->setCursorPosition(0);
}

QString CSpectrumWindow::readoutText() const { return readout_->text(); }

// --- Openers ----------------------------------------------------------------

CSpectrumWindow* OpenSpectrumGraph(QWidget* parent, const SpectrumData& data, const GlobalOptions& options,
                                   int zeroPadFactor, const std::string& title) {
  // Builds a stereo spectrum graph for a WAV file from the data, title and options.
  GraphSetup g = StereoSpectrumGraph(data, title, StereoSpectrumUse::WavFile, options);
  auto* w = new CSpectrumWindow(parent);
  w->PlaceCascaded(options);
  w->SetGraph(std::move(g), options);
  // The zero-pad factor is set after SetGraph.
  w->SetZeroPadFactor(zeroPadFactor);
  w->show();
  return w;
}

// Like OpenSpectrumGraph, but shows an already built graph. `openerFlag` is zeroed when the window
// is destroyed.
CSpectrumWindow* OpenGraphWindow(QWidget* parent, GraphSetup graph, const GlobalOptions& options, int* openerFlag) {
  auto* w = new CSpectrumWindow(parent, openerFlag);
  w->PlaceCascaded(options);
  w->SetGraph(std::move(graph), options);
  w->show();
  return w;
}

}  // namespace tsaa
