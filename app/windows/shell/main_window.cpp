// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls, texts, device lists and commands. The start-up
// and the shut-down are in main_window_lifecycle.cpp.

#include "app/windows/shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/audio/device_manager.h"
#include "app/audio/jack_device.h"
#include "app/base/background_job.h"
#include "app/base/language.h"
#include "app/base/user_interaction.h"
#include "app/base/version.h"
#include "app/run/run_controller.h"
#include "app/run/run_session.h"
#include "app/run/run_tests.h"
#include "app/run/settings_store.h"
#include "app/windows/audio/jack_properties_dialog.h"
#include "app/windows/audio/level_display.h"
#include "app/windows/audio/live_window.h"
#include "app/windows/audio/modes_dialogs.h"
#include "app/windows/base/icons.h"
#include "app/windows/base/qt_translation.h"
#include "app/windows/base/thread_bound_interaction.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/graphs/spectrum_analysis_dialog.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/run/options_tree.h"
#include "app/windows/run/progress_window.h"
#include "app/windows/shell/about_dialog.h"
#include "app/windows/shell/anchor_layout.h"
#include "app/windows/shell/gui_interaction.h"
#include "app/windows/shell/skins.h"
#include "signal/stream_format.h"

namespace tsaa::ui {

namespace {

// The window's design size in dialog units.
constexpr int kDesignWidth = 297;
// The design size is turned into pixels through the window font's dialog units in BuildControls.
// The anchor layout never shrinks the content below it.
constexpr int kDesignHeight = 232;

// Each value is the percent of the size change that the left, top, right and bottom edge moves.
// Example: with kTopStretchHalf, a window 200 px wider makes the control 100 px wider at the same
// left edge.
constexpr Anchors kTopLeft{0, 0, 0, 0};
constexpr Anchors kTopStretchHalf{0, 0, 50, 0};
// The left edge moves half the width change and the right edge all of it. A control beside a
// kTopStretchHalf one therefore keeps the other half of the added width and stays flush to it.
constexpr Anchors kTopSecondHalf{50, 0, 100, 0};
constexpr Anchors kTopRight{100, 0, 100, 0};
constexpr Anchors kTopStretch{0, 0, 100, 0};
constexpr Anchors kStretchBoth{0, 0, 100, 100};
// All four edges move by the full change, so the control keeps its size and its distance from the
// bottom-right corner.
constexpr Anchors kBottomRight{100, 100, 100, 100};
// The control keeps its x position and size and follows the bottom edge.
constexpr Anchors kBottomLeft{0, 100, 0, 100};

// Icon buttons in the order of their tooltip slots 68 .. 74.
constexpr int kIconButtonIds[7] = {kIdLoopback,   kIdPlaybackOnly, kIdRecordingOnly, kIdGenerateWav,
                                   kIdAnalyzeWav, kIdLoadResults,  kIdWavSpectrum};
// The entry at index i of this array, of kIconButtonIds and of iconButtons_ is the same button.
constexpr Picture kIconPictures[7] = {Picture::Loopback,   Picture::PlaybackOnly, Picture::RecordingOnly,
                                      Picture::GenerateWav, Picture::AnalyzeWav,   Picture::LoadResults,
                                      Picture::WavSpectrum};
// Button i takes its tooltip from slot 68 + i.
constexpr int kFirstTooltipSlot = 68;

// The keys of the window's commands.
const QKeySequence kKeyLoad(Qt::CTRL | Qt::Key_O);
const QKeySequence kKeySave(Qt::CTRL | Qt::Key_S);
const QKeySequence kKeyReport(Qt::CTRL | Qt::Key_P);
const QKeySequence kKeyQuit(Qt::CTRL | Qt::Key_Q);
const QKeySequence kKeyAbout(Qt::Key_F1);
// The same key sequences feed both AddShortcuts and the tooltips built with WithShortcut, so the
// displayed key always matches the bound one.
const QKeySequence kKeyRepeat(Qt::Key_F5);

// The icon button of a run kind (kModeLoopback .. kModeAnalyzeWav).
int IconButtonOfRunKind(int kind) { return kind >= kModeLoopback && kind <= kModeAnalyzeWav ? kind : 0; }


// Reads the loaded language's text for a slot, converting the std::string as UTF-8.
QString Text(int slot) { return QString::fromStdString(Lng(slot)); }

// The object name "c<id>" (id 12 gives "c12") is what control() searches for; the id is also
// stored as the controlId property.
void Tag(QWidget* w, int id) {
  w->setObjectName(QStringLiteral("c%1").arg(id));
  w->setProperty("controlId", id);
}

}  // namespace

CTsaaDlg::CTsaaDlg(MainWindowConfig config, QWidget* parent)
    : QDialog(parent), config_(std::move(config)), recent_(config_.settingsPath.empty() ? DefaultSettingsPath()
                                                                                        : config_.settingsPath) {
  setObjectName(QStringLiteral("CTsaaDlg"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  // gui_ exists before any control is built and is the interaction used whenever the configuration
  // supplies none.
  gui_ = std::make_unique<GuiInteraction>(this, recent_);
  BuildControls();
}

// An interaction given in the configuration, such as a test's, replaces the window's own for every
// command that goes through ui().
UserInteraction& CTsaaDlg::ui() { return config_.interaction ? *config_.interaction : *gui_; }

QToolButton* CTsaaDlg::AddIconButton(int id, const QRect& design) {
  auto* button = new QToolButton(content_);
  Tag(button, id);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIconSize(QSize(32, 32));
  button->setAutoRaise(false);
  // All seven icon buttons share the bottom-left anchor and the 32 px icon size.
  layout_->addAnchored(button, design, kBottomLeft);
  return button;
}

void CTsaaDlg::BuildControls() {
  // The zero-margin outer layout holds a single content widget. Disabling that widget in
  // EnableMainWindow disables every control at once, while the window itself stays usable.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("content"));
  outer->addWidget(content_);

  const DialogUnits du = DialogUnits::ForFont(font());
  layout_ = new AnchorLayout(du.toPixels(kDesignWidth, kDesignHeight), content_);
  auto at = [&](int x, int y, int w, int h) { return du.toPixels(x, y, w, h); };
  // Drop-down lists keep their own height; the resource's height is that of the open list.
  auto comboAt = [&](QComboBox* c, int x, int y, int w) {
    QRect r = at(x, y, w, 12);
    // When the combo box's own hint is taller than 12 dialog units, the hint wins; a shorter hint
    // keeps the design height.
    r.setHeight(std::max(r.height(), c->sizeHint().height()));
    return r;
  };

  // Group boxes first, so that the controls inside lie above them.
  groupDevices_ = new QGroupBox(content_);
  Tag(groupDevices_, kIdGroupDevices);
  layout_->addAnchored(groupDevices_, at(6, 2, 285, 48), kTopStretch);
  groupTests_ = new QGroupBox(content_);
  Tag(groupTests_, kIdGroupTests);
  // The test group and the options tree inside it are the only controls that grow in height.
  // Everything below them follows the bottom edge.
  layout_->addAnchored(groupTests_, at(6, 56, 285, 99), kStretchBoth);
  groupRun_ = new QGroupBox(content_);
  Tag(groupRun_, kIdGroupRun);
  layout_->addAnchored(groupRun_, at(6, 185, 92, 41), kBottomLeft);
  groupFiles_ = new QGroupBox(content_);
  Tag(groupFiles_, kIdGroupFiles);
  layout_->addAnchored(groupFiles_, at(106, 185, 118, 41), kBottomLeft);

  output_ = new QComboBox(content_);
  Tag(output_, kIdOutput);
  layout_->addAnchored(output_, comboAt(output_, 14, 14, 167), kTopStretchHalf);
  input_ = new QComboBox(content_);
  Tag(input_, kIdInput);
  layout_->addAnchored(input_, comboAt(input_, 14, 30, 167), kTopStretchHalf);
  format_ = new QComboBox(content_);
  Tag(format_, kIdFormat);
  layout_->addAnchored(format_, comboAt(format_, 188, 14, 54), kTopSecondHalf);
  rate_ = new QComboBox(content_);
  Tag(rate_, kIdRate);
  layout_->addAnchored(rate_, comboAt(rate_, 188, 30, 54), kTopSecondHalf);
  // A long device name then does not widen the combo box's size hint; its width comes from the
  // anchor layout.
  for (QComboBox* c : {output_, input_, format_, rate_}) c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  modes_ = new QPushButton(content_);
  Tag(modes_, kIdModes);
  // These three buttons keep their size and move right by the whole width change.
  layout_->addAnchored(modes_, at(246, 10, 38, 11), kTopRight);
  ping_ = new QPushButton(content_);
  Tag(ping_, kIdPing);
  layout_->addAnchored(ping_, at(246, 22, 38, 11), kTopRight);
  properties_ = new QPushButton(content_);
  Tag(properties_, kIdProperties);
  layout_->addAnchored(properties_, at(246, 34, 38, 11), kTopRight);

  tree_ = new COptionsTree(content_);
  Tag(tree_, kIdOptionsTree);
  layout_->addAnchored(tree_, at(12, 65, 273, 78), kStretchBoth);
  reset_ = new QPushButton(content_);
  Tag(reset_, kIdReset);
  layout_->addAnchored(reset_, at(11, 147, 160, 16), kBottomRight);
  checkAllBox_ = new QCheckBox(content_);
  Tag(checkAllBox_, kIdCheckAll);
  layout_->addAnchored(checkAllBox_, at(177, 150, 106, 10), kBottomRight);
  adjust_ = new QCheckBox(content_);
  Tag(adjust_, kIdAdjustLevels);
  layout_->addAnchored(adjust_, at(7, 172, 177, 10), kBottomLeft);

  // The x positions are in dialog units. The first three buttons lie inside the run group (x 6 to
  // 98) and the other four inside the files group (x 106 to 224).
  const int iconX[7] = {14, 40, 66, 114, 140, 166, 192};
  for (int i = 0; i < 7; ++i) {
    iconButtons_[size_t(i)] = AddIconButton(kIconButtonIds[i], at(iconX[i], 197, 24, 22));
    iconButtons_[size_t(i)]->setIcon(ProgramIcon(kIconPictures[i]));
  }
  about_ = new QPushButton(content_);
  Tag(about_, kIdAbout);
  layout_->addAnchored(about_, at(230, 203, 55, 16), kBottomRight);
  live_ = new QPushButton(texts::kLiveAnalyzer.text(), content_);
  // This button is not tagged with an id, so control() cannot find it.
  live_->setObjectName(QStringLiteral("liveAnalyzer"));
  layout_->addAnchored(live_, at(230, 186, 55, 14), kBottomRight);

  // The tooltips, the shortcuts and the default-button reset need every control above to exist
  // already.
  ApplyTooltips();
  AddShortcuts();
  // Only push buttons that exist now are affected; keyPressEvent also swallows Enter.
  NoDefaultButtons(this);
  setWindowIcon(WindowIcon());
  setWindowTitle(QString::fromLatin1(kProgramTitle));

  // The connections follow the index order of kIconButtonIds.
  connect(iconButtons_[0], &QToolButton::clicked, this, &CTsaaDlg::RunLoopback);
  connect(iconButtons_[1], &QToolButton::clicked, this, &CTsaaDlg::RunPlaybackOnly);
  connect(iconButtons_[2], &QToolButton::clicked, this, &CTsaaDlg::RunRecordingOnly);
  connect(iconButtons_[3], &QToolButton::clicked, this, &CTsaaDlg::GenerateWavFiles);
  connect(iconButtons_[4], &QToolButton::clicked, this, &CTsaaDlg::AnalyzeWavFile);
  connect(iconButtons_[5], &QToolButton::clicked, this, &CTsaaDlg::LoadResults);
  connect(iconButtons_[6], &QToolButton::clicked, this, &CTsaaDlg::AnalyzeWavSpectrum);
  connect(modes_, &QPushButton::clicked, this, &CTsaaDlg::RunModesTest);
  connect(ping_, &QPushButton::clicked, this, &CTsaaDlg::Ping);
  connect(properties_, &QPushButton::clicked, this, &CTsaaDlg::ShowProperties);
  connect(reset_, &QPushButton::clicked, this, &CTsaaDlg::ResetOptions);
  connect(checkAllBox_, &QCheckBox::clicked, this, &CTsaaDlg::CheckAll);
  connect(about_, &QPushButton::clicked, this, &CTsaaDlg::ShowAbout);
  connect(live_, &QPushButton::clicked, this, &CTsaaDlg::OpenLiveAnalyzer);
  // activated fires only on a user's choice, not on setCurrentIndex, so FillDeviceLists and
  // ShowMembers do not re-enter OnDeviceSelectionChanged.
  connect(output_, &QComboBox::activated, this, [this] { OnDeviceSelectionChanged(); });
  connect(input_, &QComboBox::activated, this, [this] { OnDeviceSelectionChanged(); });
  connect(tree_, &COptionsTree::skinChanged, this, [](int index) { ApplySkin(index); });
  connect(tree_, &COptionsTree::languageChanged, this, &CTsaaDlg::ChangeLanguage);
  connect(tree_, &COptionsTree::colourChanged, this, [] { CSpectrumWindow::ApplyOptionsToAll(Options()); });
}

// The command keys act while the focus is anywhere inside this window, not in other windows such
// as the results window.
void CTsaaDlg::AddShortcuts() {
  const struct {
    QKeySequence keys;
    const char* name;
    void (CTsaaDlg::*command)();
  } commands[] = {
      {kKeyLoad, "loadResults", &CTsaaDlg::LoadResults},     {kKeySave, "saveSlot", &CTsaaDlg::SaveResultsSlot},
      {kKeyReport, "htmlReport", &CTsaaDlg::MakeResultsReport}, {kKeyAbout, "about", &CTsaaDlg::ShowAbout},
      {kKeyRepeat, "repeatRun", &CTsaaDlg::RepeatLastRun},
  };
  for (const auto& c : commands) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(c.name));
    action->setShortcut(c.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, c.command);
    addAction(action);
  }
  auto* quit = new QAction(this);
  quit->setObjectName(QStringLiteral("quit"));
  quit->setShortcut(kKeyQuit);
  quit->setShortcutContext(Qt::WindowShortcut);
  // The quit key closes the window through the normal close path, not by ending the application
  // directly.
  connect(quit, &QAction::triggered, this, &QWidget::close);
  addAction(quit);
}

void CTsaaDlg::ApplyTooltips() {
  // Every call starts over from the plain slot texts, so the repeat suffix added below never piles
  // up from earlier calls.
  for (int i = 0; i < 7; ++i) iconButtons_[size_t(i)]->setToolTip(Text(kFirstTooltipSlot + i));
  // Slot 73 left empty in a file still names the command.
  iconButtons_[5]->setToolTip(WithShortcut(Text(kFirstTooltipSlot + 5).isEmpty() ? texts::kLoadResultsTip.text()
                                                                                  : Text(kFirstTooltipSlot + 5),
                                           kKeyLoad));
  // The button named by the last run kind gets the " - repeat" text and F5. A kind outside
  // kModeLoopback to kModeAnalyzeWav marks button 0.
  QToolButton* repeat = iconButtons_[size_t(IconButtonOfRunKind(lastRunKind_))];
  repeat->setToolTip(WithShortcut(repeat->toolTip() + QStringLiteral(" - ") + texts::kRepeatRunTip.text(), kKeyRepeat));
  // No button closes the window: the program's own button names the key.
  about_->setToolTip(WithShortcut(texts::kAboutTitle.text(), kKeyAbout) + QLatin1Char('\n') +
                     WithShortcut(texts::kQuitTip.text(), kKeyQuit));
  ping_->setToolTip(texts::kPingTip.text());
  modes_->setToolTip(texts::kModesTip.text());
  adjust_->setToolTip(texts::kAdjustTip.text());
}

void CTsaaDlg::keyPressEvent(QKeyEvent* event) {
  // Return and Enter are swallowed so that they neither press a button nor end the dialog. Every
  // other key, Escape included, still goes to QDialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Clears the auto-default and default flags of every push button found under the window at call
// time. Buttons created later keep their own flags.
void NoDefaultButtons(QWidget* window) {
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
}

QWidget* CTsaaDlg::control(int id) const {
  // Only direct children of the content widget named through Tag are found; an unknown id yields
  // nullptr.
  return content_->findChild<QWidget*>(QStringLiteral("c%1").arg(id), Qt::FindDirectChildrenOnly);
}

void CTsaaDlg::ApplyTexts() {
  // Slots 0 to 10 label the fixed controls of the window.
  modes_->setText(Text(0));
  ping_->setText(Text(1));
  groupDevices_->setTitle(Text(2));
  properties_->setText(Text(3));
  groupTests_->setTitle(Text(4));
  reset_->setText(Text(5));
  checkAllBox_->setText(Text(6));
  adjust_->setText(Text(7));
  groupRun_->setTitle(Text(8));
  groupFiles_->setTitle(Text(9));
  about_->setText(Text(10));
  tree_->ApplyTexts();
  live_->setText(texts::kLiveAnalyzer.text());
  // The format and rate entries are relabelled from the value each one stores, so the current
  // selection stays where it is.
  for (int i = 0; i < format_->count(); ++i)
    format_->setItemText(i, ListedText(texts::kFormatTexts, format_->itemData(i).toInt()));
  for (int i = 0; i < rate_->count(); ++i) rate_->setItemText(i, ListedText(texts::kRateTexts, rate_->itemData(i).toInt()));
  ApplyTooltips();
}

void CTsaaDlg::ChangeLanguage(int index) {
  // A file that cannot be read leaves the previous texts.
  if (!LoadLanguage(index)) return;
  languageIndex_ = index;
  UseQtTranslation(LoadedLanguageName());
  ApplyTexts();
  // Every open window relabels itself; a window passes the event on to the
  // windows it owns.
  QEvent change(QEvent::LanguageChange);
  // Only parentless top-level windows receive the event directly; owned windows get it from their
  // owners.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!w->parentWidget()) QCoreApplication::sendEvent(w, &change);
}

// ---- Devices ----

void CTsaaDlg::FillDeviceLists() {
  // devices_ must be set before this is called, since it is dereferenced without a check.
  output_->clear();
  input_->clear();
  for (const DeviceInfo& e : devices_->Outputs()) output_->addItem(QString::fromUtf8(e.name));
  for (const DeviceInfo& e : devices_->Inputs()) input_->addItem(QString::fromUtf8(e.name));
  const int out = devices_->output.deviceIndex;
  const int in = devices_->input.deviceIndex;
  // A stored device index outside the list falls back to the first entry.
  outputChoice_ = out >= 0 && out < devices_->outputCount() ? out : 0;
  inputChoice_ = in >= 0 && in < devices_->inputCount() ? in : 0;
  // These are list positions, not values: 8 bits maps to 0, 24 to 2, 32 to 3, 33 to 4, and
  // anything else, such as 16, to 1. The rates work alike, with 44100 or any unlisted rate mapping
  // to 0.
  switch (devices_->output.bits) {
    case 8: formatChoice_ = 0; break;
    case 24: formatChoice_ = 2; break;
    case 32: formatChoice_ = 3; break;
    case 33: formatChoice_ = 4; break;
    default: formatChoice_ = 1; break;
  }
  switch (devices_->output.sampleRate) {
    case 48000: rateChoice_ = 1; break;
    case 88200: rateChoice_ = 2; break;
    case 96000: rateChoice_ = 3; break;
    case 176400: rateChoice_ = 4; break;
    case 192000: rateChoice_ = 5; break;
    default: rateChoice_ = 0; break;
  }
  // The format and rate lists may still be empty at this point. ShowMembers then leaves them
  // alone, and OnDeviceSelectionChanged applies the remembered positions once it fills them.
  ShowMembers();
}

void CTsaaDlg::OnDeviceSelectionChanged() {
  if (!devices_) return;
  const int a = output_->currentIndex();
  const int b = input_->currentIndex();
  const bool haveOutput = a >= 0 && a < devices_->outputCount();
  const bool haveInput = b >= 0 && b < devices_->inputCount();
  // The Properties button is enabled only when the chosen output or input entry has isAsio set.
  const bool properties = (haveOutput && devices_->Outputs()[size_t(a)].isAsio) ||
                          (haveInput && devices_->Inputs()[size_t(b)].isAsio);
  properties_->setEnabled(properties);
  JackSelectionChanged(*devices_, a, b);  // the JACK entries' properties dialog
  // A JACK entry starts on the first two capture and playback ports.
  if (properties && haveOutput)
    if (auto* jack = dynamic_cast<CJackDevice*>(devices_->Outputs()[size_t(a)].device)) jack->ResetChannels();

  // Format and rate always come from the output entry: the input runs at the output's.
  format_->clear();
  rate_->clear();
  if (!haveOutput) return;
  const DeviceInfo& entry = devices_->Outputs()[size_t(a)];
  // Each array is read up to 16 entries or its first zero. Values without a label are skipped, so
  // a list position need not match the array index: bits {16, 24, 0} give two items holding 16 and
  // 24.
  for (int i = 0; i < 16 && entry.bits[i] != 0; ++i) {
    const QString label = ListedText(texts::kFormatTexts, entry.bits[i]);
    if (!label.isEmpty()) format_->addItem(label, entry.bits[i]);
  }
  for (int i = 0; i < 16 && entry.rates[i] != 0; ++i) {
    const QString label = ListedText(texts::kRateTexts, entry.rates[i]);
    if (!label.isEmpty()) rate_->addItem(label, entry.rates[i]);
  }
  // A remembered position beyond a shorter list falls back to the first entry.
  format_->setCurrentIndex(formatChoice_ >= 0 && formatChoice_ < format_->count() ? formatChoice_ : 0);
  rate_->setCurrentIndex(rateChoice_ >= 0 && rateChoice_ < rate_->count() ? rateChoice_ : 0);
}

void CTsaaDlg::ReadControls() {
  outputChoice_ = output_->currentIndex();
  inputChoice_ = input_->currentIndex();
  // An empty format or rate list keeps the remembered position, so it survives a device that
  // offers none.
  if (format_->count() > 0) formatChoice_ = format_->currentIndex();
  if (rate_->count() > 0) rateChoice_ = rate_->currentIndex();
  checkAll_ = checkAllBox_->isChecked() ? 1 : 0;
  adjustLevels_ = adjust_->isChecked() ? 1 : 0;
}

void CTsaaDlg::ShowMembers() {
  if (outputChoice_ >= 0 && outputChoice_ < output_->count()) output_->setCurrentIndex(outputChoice_);
  if (inputChoice_ >= 0 && inputChoice_ < input_->count()) input_->setCurrentIndex(inputChoice_);
  if (formatChoice_ >= 0 && formatChoice_ < format_->count()) format_->setCurrentIndex(formatChoice_);
  if (rateChoice_ >= 0 && rateChoice_ < rate_->count()) rate_->setCurrentIndex(rateChoice_);
  checkAllBox_->setChecked(checkAll_ != 0);
  adjust_->setChecked(adjustLevels_ != 0);
}

void CTsaaDlg::ApplyDeviceSelection() {
  if (!devices_) return;
  ReadControls();
  StreamFormat& out = devices_->output;
  StreamFormat& in = devices_->input;
  // An empty device list reads back as -1 and is clamped to 0 here.
  out.deviceIndex = std::max(0, outputChoice_);
  // currentData is the stored bit depth or rate of the item, not its position in the list.
  if (format_->currentIndex() >= 0) out.bits = format_->currentData().toInt();
  if (rate_->currentIndex() >= 0) out.sampleRate = rate_->currentData().toInt();
  out.channels = 2;
  out.bytesPerSample = BytesPerSample(out.bits);
  in.deviceIndex = std::max(0, inputChoice_);
  // The input copies the output's bit depth, rate and sample size; both sides always run with 2
  // channels.
  in.bits = out.bits;
  in.sampleRate = out.sampleRate;
  in.channels = 2;
  in.bytesPerSample = out.bytesPerSample;
}

void CTsaaDlg::ApplyOptions() {
  GlobalOptions& options = Options();
  // The tree is copied into the global options even when no device manager exists yet.
  tree_->Apply(options);
  if (!devices_) return;
  devices_->useExtensible = options.useWdm ? 1 : 0;
  devices_->useMono = options.mono ? 1 : 0;
  const int index = devices_->output.deviceIndex;
  // deviceName_ is empty when the output index lies outside the list.
  deviceName_ = index >= 0 && index < devices_->outputCount() ? devices_->Outputs()[size_t(index)].name : "";
}

// ---- Runs ----

void CTsaaDlg::ApplyForSession() {
  // The device selection is written first, so ApplyOptions takes the device name from the newly
  // chosen output.
  ApplyDeviceSelection();
  ApplyOptions();
  session_->enabledTests = tree_->EnabledTests();
  session_->adjustLevels = adjustLevels_ != 0;
}

void CTsaaDlg::EnableMainWindow(bool enabled) {
  content_->setEnabled(enabled);
  // A window the run opened (the results window, a graph) keeps the focus:
  // activating the main window would bury it.
  QWidget* active = QApplication::activeWindow();
  // The main window takes the focus back only if nothing is active, it is active itself, or a
  // CTransformDialog is active.
  if (enabled && (!active || active == this || qobject_cast<CTransformDialog*>(active))) {
    activateWindow();
    setFocus();
  }
}

bool CTsaaDlg::runActive() const { return session_ && session_->Active(); }
bool CTsaaDlg::controlsEnabled() const { return content_->isEnabled(); }

void CTsaaDlg::StartSessionCommand(void (RunSession::*command)()) {
  // With no session, an active run or any background job, the command is dropped without a
  // message. A running live analyzer is the one refusal that is reported.
  if (!session_ || runActive() || BackgroundJob::AnyRunning()) return;
  if (liveRunning_) {
    ui().message(Std(texts::kLiveRunning), Std(texts::kLiveAnalyzer), MessageIcon::Information);
    return;
  }
  // The controls and options are written into the devices and the session right before the
  // command, so the run sees the current settings.
  ApplyForSession();
  ((*session_).*command)();
}

void CTsaaDlg::StartRun(int kind) {
  if (!session_ || runActive()) return;
  // The repeat target and its tooltip are updated before StartSessionCommand applies its checks.
  // They therefore change even when that command then refuses to start the run.
  lastRunKind_ = kind;
  ApplyTooltips();
  switch (kind) {
    case kModeLoopback: StartSessionCommand(&RunSession::RunLoopback); break;
    case kModePlaybackOnly: StartSessionCommand(&RunSession::RunPlaybackOnly); break;
    case kModeRecordingOnly: StartSessionCommand(&RunSession::RunRecordingOnly); break;
    case kModeGenerateWav: StartSessionCommand(&RunSession::GenerateWavFiles); break;
    case kModeAnalyzeWav: StartSessionCommand(&RunSession::AnalyzeWavFile); break;
    default: break;
  }
}

void CTsaaDlg::RunLoopback() { StartRun(kModeLoopback); }
void CTsaaDlg::RunPlaybackOnly() { StartRun(kModePlaybackOnly); }
void CTsaaDlg::RunRecordingOnly() { StartRun(kModeRecordingOnly); }
void CTsaaDlg::GenerateWavFiles() { StartRun(kModeGenerateWav); }
void CTsaaDlg::AnalyzeWavFile() { StartRun(kModeAnalyzeWav); }
// F5 replays whichever kind StartRun last recorded.
void CTsaaDlg::RepeatLastRun() { StartRun(lastRunKind_); }

void CTsaaDlg::SaveResultsSlot() {
  if (runActive()) return;
  // Saving goes to the open results window; without one, an information box is shown instead.
  if (CResultsDlg* results = ResultsWindow()) results->SaveResults();
  else
    ui().message(Std(texts::kNoDataToSave), SaidStd(said::kInfo), MessageIcon::Information);
}

void CTsaaDlg::MakeResultsReport() {
  if (runActive()) return;
  if (CResultsDlg* results = ResultsWindow()) results->MakeReport();
  else
    ui().message(Std(texts::kNoTestData), SaidStd(said::kInfo), MessageIcon::Information);
}

void CTsaaDlg::HandOverResults(const ResultSet& results, PolarityFlags polarity, const std::string& deviceName) {
  // A copy of the results and a count of hand-overs are kept, and the signal is emitted before the
  // results window opens.
  lastHandOver_ = HandOver{results, polarity, deviceName};
  ++handOverCount_;
  emit resultsHandedOver();
  // The results window asks for a slot and keeps its own copies.
  CResultsDlg* window = OpenResultsWindow(this, ui(), &fileFilter_);
  // A results window opened from a run asks before closing, and ConfirmQuit checks that flag.
  window->setAskBeforeClose(1);
  window->StoreResults(results, polarity, deviceName, true);
}

void CTsaaDlg::LoadResults() {
  if (runActive() || BackgroundJob::AnyRunning()) return;
  ApplyOptions();
  // The main window's controls stay disabled while the results load runs and are enabled again
  // once it returns.
  EnableMainWindow(false);
  OpenResultsWindow(this, ui(), &fileFilter_)->LoadResults();
  EnableMainWindow(true);
}

void CTsaaDlg::AnalyzeWavSpectrum() {
  if (runActive() || BackgroundJob::AnyRunning()) return;
  ApplyOptions();
  tsaa::AnalyzeWavSpectrum(this, ui(), Options());
}

void CTsaaDlg::RunModesTest() {
  if (runActive() || !devices_) return;
  // The modes test starts from the devices chosen in the controls.
  ApplyDeviceSelection();
  RunModesDialog(this, *devices_, ui());
  // The test leaves the manager at the last combination it tried.
  ApplyDeviceSelection();
}

void CTsaaDlg::Ping() {
  if (runActive() || !devices_) return;
  ApplyDeviceSelection();
  ShowPing(*devices_, ui());
}

void CTsaaDlg::ShowProperties() {
  if (!devices_) return;
  ApplyDeviceSelection();
  // Unlike the other device commands, this one does not check for an active run.
  devices_->ShowDeviceProperties();
}

void CTsaaDlg::ResetOptions() {
  // After the reset the options are written back, and every open spectrum window is redrawn with
  // them.
  tree_->Reset(Options());
  ApplyOptions();
  CSpectrumWindow::ApplyOptionsToAll(Options());
}

// Bound to clicked, so only a user's click enables or disables every test; setChecked in
// ShowMembers does not.
void CTsaaDlg::CheckAll(bool checked) {
  checkAll_ = checked ? 1 : 0;
  tree_->SetAllTestsEnabled(checked);
}

CLiveWindow* CTsaaDlg::liveWindow() const { return liveWindow_; }

void CTsaaDlg::OpenLiveAnalyzer() {
  if (!devices_) return;
  // Only one live window exists at a time; a second request brings it to the front.
  if (liveWindow_) {
    liveWindow_->raise();
    liveWindow_->activateWindow();
    return;
  }
  // The callback refuses to start while a run is active; otherwise it writes the current device
  // selection first.
  liveWindow_ = OpenLiveWindow(this, *devices_, [this] {
    if (runActive()) return false;
    ApplyDeviceSelection();
    return true;
  });
  connect(liveWindow_, &CLiveWindow::runningChanged, this, [this](bool running) {
    liveRunning_ = running;
    // The measurements and the device tests use the same devices.
    for (int i = 0; i < 3; ++i) iconButtons_[size_t(i)]->setEnabled(!running);
    modes_->setEnabled(!running);
    ping_->setEnabled(!running);
  });
  // When the live window is destroyed, the same controls are enabled again, even if it never
  // reported that it had stopped.
  connect(liveWindow_, &QObject::destroyed, this, [this] {
    liveRunning_ = false;
    for (int i = 0; i < 3; ++i) iconButtons_[size_t(i)]->setEnabled(true);
    modes_->setEnabled(true);
    ping_->setEnabled(true);
  });
}

void CTsaaDlg::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

bool CTsaaDlg::ConfirmQuit() {
  CResultsDlg* results = ResultsWindow();
  // Quitting goes ahead at once when there is no results window, it need not ask, or it holds
  // nothing unsaved.
  if (!results || !results->askBeforeClose() || !results->hasUnsavedResults()) return true;
  // The question goes through gui_, not ui(), because askSaveDiscardCancel exists only on
  // GuiInteraction. Save lets the quit proceed only if saving succeeds, and Cancel keeps the
  // program running.
  switch (gui_->askSaveDiscardCancel(texts::kQuitQuestion.text().toStdString(), texts::kQuitCaption.text().toStdString())) {
    case SaveChoice::Save: return results->SaveUnsaved();
    case SaveChoice::Discard:
      // The results window goes with the program without asking again.
      results->setAskBeforeClose(0);
      return true;
    case SaveChoice::Cancel: break;
  }
  return false;
}

}  // namespace tsaa::ui
