// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up, closing and shut-down.

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/audio/device_choice.h"
#include "app/audio/device_manager.h"
#include "app/base/background_job.h"
#include "app/base/language.h"
#include "app/base/user_interaction.h"
#include "app/base/version.h"
#include "app/run/run_controller.h"
#include "app/run/run_session.h"
#include "app/run/run_tests.h"
#include "app/run/settings_store.h"
#include "app/windows/audio/level_display.h"
#include "app/windows/base/qt_translation.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/base/thread_bound_interaction.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/windows/run/options_tree.h"
#include "app/windows/shell/gui_interaction.h"
#include "app/windows/shell/main_window.h"
#include "app/windows/shell/skins.h"
#include "app/windows/shell/splash_window.h"
#include "signal/stream_format.h"

namespace tsaa::ui {


// Used whenever the configuration leaves the language folder empty.
std::string ProgramLanguageFolder() { return FindLanguageFolder(); }

// Does nothing without a start-up window: either the configuration turned it off, or it has closed
// and deleted itself, which clears the guarded pointer.
void CTsaaDlg::Status(int slot) {
  if (!splash_) return;
  splash_->SetStatus(QString::fromStdString(Lng(slot)));
  // Nothing else runs yet: let the start-up window paint its line.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The order matters. The settings come first because every later step reads them. The library is
// loaded before any device or run object exists. ReadStoredSettings writes into the device
// manager, so the manager must exist first. The device lists are built from the stored output
// rate, and the stored devices are then chosen from those lists. On either early false return
// nothing after that point has been created, and initialized_ stays false, so neither closing nor
// the destructor saves the settings.
bool CTsaaDlg::Initialize() {
  const std::string settingsPath = config_.settingsPath.empty() ? DefaultSettingsPath() : config_.settingsPath;
  settings_ = SettingsStore(settingsPath).Load();
  recent_.setPath(settingsPath);
  recent_.folders() = settings_.recentFolders;

  // Languages: none at all ends the program.
  const std::string folder = config_.languageFolder.empty() ? ProgramLanguageFolder() : config_.languageFolder;
  // ListLanguages is false when the folder yields no language at all; the text is fixed English
  // because no language is loaded yet.
  if (!ListLanguages(folder)) {
    ui().message("Error load language file!", "Warning", MessageIcon::Warning);
    return false;
  }
  // A stored language that is no longer in the list falls back to the first one, index 0.
  const int found = FindLanguage(settings_.language);
  languageIndex_ = found >= 0 ? found : 0;
  LoadLanguage(languageIndex_);
  UseQtTranslation(LoadedLanguageName());

  // The tree is built before the start-up window appears, and this call has to come before
  // NoDefaultButtons so that the tree's buttons exist to be cleared.
  tree_->Build(settings_, Languages().names, languageIndex_);
  NoDefaultButtons(this);  // the tree's colour buttons
  ApplySkin(settings_.skinNum);
  setWindowTitle(QString::fromLatin1(kProgramTitle));

  if (config_.showSplash) {
    splash_ = new CSplashDlg(this);
    splash_->show();
    Status(75);
  }

  Status(76);
  const bool loaded = config_.libraryPath.empty() ? library_.Load() : library_.LoadFrom(config_.libraryPath);
  if (!loaded) {
    // The start-up window is closed first so that it does not stay on top of the warning.
    if (splash_) splash_->close();
    ui().message(SaidStd(said::kNoTestsLibrary), SaidStd(said::kWarning), MessageIcon::Warning);
    return false;
  }

  Status(77);
  devices_ = std::make_unique<AudioDeviceManager>(&events_);

  Status(78);
  ReadStoredSettings();

  Status(79);
  SizeAndCentre();

  ApplyTexts();
  ShowMembers();

  // The run's long work goes to a worker, which reaches the dialogs through this.
  boundUi_ = std::make_unique<ThreadBoundInteraction>(ui());
  runTests_ = std::make_unique<RunTests>(library_, *boundUi_, Options());
  // Test type 0 turns rate adaptation on; any other type turns it off.
  runTests_->adaptToRate = testType_ == 0 ? 1 : 0;
  runTests_->lastFolder = settings_.lastDir;
  // The interaction object and the run share one folder string, so a folder chosen in a dialog is
  // the one the run uses and SaveOptions writes back.
  gui_->setLastFolder(&runTests_->lastFolder);
  controller_ = std::make_unique<RunController>(*runTests_, *devices_, *boundUi_);
  controller_->runner = RunInBackground;
  levelDisplay_ = std::make_unique<GuiLevelDisplay>(this, Options());
  controller_->setLevelDisplay(levelDisplay_.get());
  RunSessionHooks hooks;
  hooks.applySettings = [this] { ApplyForSession(); };
  hooks.enableMainWindow = [this](bool enabled) { EnableMainWindow(enabled); };
  hooks.sayConvertedRate = true;
  hooks.handOver = [this](const ResultSet& results, PolarityFlags polarity, const std::string& name) {
    HandOverResults(results, polarity, name);
  };
  session_ = std::make_unique<RunSession>(*controller_, *boundUi_, std::move(hooks));
  session_->Connect(events_);
  session_->testingMode = settings_.testingMode;
  // F5 starts with the stored testing mode as its run kind until a command sets another.
  lastRunKind_ = settings_.testingMode;
  connect(session_.get(), &RunSession::finished, this, &CTsaaDlg::runEnded);
  SetGraphWindowInteraction(&ui());

  Status(80);
  ShowMembers();

  Status(81);
  devices_->allAlsaEntries = settings_.allAlsaDevices;
  // A test configuration supplies its own device kinds; otherwise the lists are built for the
  // output rate read from the settings.
  if (config_.deviceKinds) devices_->BuildDeviceLists(config_.deviceKinds(&events_));
  else devices_->BuildDeviceLists(devices_->output.sampleRate);
  ChooseStoredDevices();
  FillDeviceLists();

  Status(80);
  ShowMembers();
  const int out = outputChoice_;
  // With no valid output choice, for example -1 or an index beyond the list, the device name stays
  // empty.
  deviceName_ = out >= 0 && out < devices_->outputCount() ? devices_->Outputs()[size_t(out)].name : "";

  // The start-up window is not closed here but on a timer, so it stays visible while the last
  // steps below run.
  if (splash_) splash_->CloseLater();
  OnDeviceSelectionChanged();
  ApplyOptions();
  update();
  initialized_ = true;
  return true;
}

void CTsaaDlg::ReadStoredSettings() {
  fileFilter_ = settings_.lastFilter;
  StreamFormat& out = devices_->output;
  StreamFormat& in = devices_->input;
  out.bits = settings_.output.res;
  // The settings hold the rate divided by ten, so a stored 4800 becomes 48000; SaveOptions divides
  // by ten again.
  out.sampleRate = settings_.output.samp * 10;
  out.deviceIndex = settings_.output.dev;
  out.bytesPerSample = BytesPerSample(out.bits);
  in.bits = settings_.input.res;
  in.sampleRate = settings_.input.samp * 10;
  in.deviceIndex = settings_.input.dev;
  in.bytesPerSample = BytesPerSample(in.bits);
  testType_ = settings_.testType;
  GlobalOptions& options = Options();
  options.thdMethod = settings_.thdMethod;
  options.specWindowWidth = settings_.specWindowWidth;
  options.specWindowHeight = settings_.specWindowHeight;
  adjustLevels_ = settings_.adjustLevels;
}

void CTsaaDlg::ChooseStoredDevices() {
  // Indices move when a card or plugin comes or goes; the stored name wins.
  const DeviceChoice out = ResolveStoredDevice(devices_->Outputs(), settings_.output.dev, settings_.output.devName,
                                               "output");
  const DeviceChoice in = ResolveStoredDevice(devices_->Inputs(), settings_.input.dev, settings_.input.devName,
                                              "input");
  // Only the indices are overwritten here; the bit depth and rate from ReadStoredSettings stay.
  devices_->output.deviceIndex = out.index;
  devices_->input.deviceIndex = in.index;
  for (const std::string& warning : {out.warning, in.warning})
    if (!warning.empty()) ui().message(warning, SaidStd(said::kWarning), MessageIcon::Warning);
}

void CTsaaDlg::SizeAndCentre() {
  // A stored size below what the controls need is raised to that.
  const QSize minimum = minimumSizeHint().expandedTo(QSize(1, 1));
  // Example: a stored width of 300 with a minimum hint of 640 gives 640. The 1×1 floor keeps a
  // zero hint from producing a zero size.
  const int width = std::max(settings_.windowWidth, minimum.width());
  const int height = std::max(settings_.windowHeight, minimum.height());
  resize(width, height);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centred on the primary screen: on a screen at left 0 that is 1920 wide, a window 800 wide
    // goes to x = 560.
    move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
  }
}

void CTsaaDlg::closeEvent(QCloseEvent* event) {
  // While a run or a job is active the window stays: its controls are disabled.
  if (runActive() || BackgroundJob::AnyRunning() || !ConfirmQuit()) {
    event->ignore();
    return;
  }
  // A window whose start-up failed writes nothing, so a failed start cannot overwrite good
  // settings.
  if (initialized_) {
    // The current control values are committed before the settings are written.
    ApplyDeviceSelection();
    settings_.windowWidth = width();
    settings_.windowHeight = height();
    // The settings are saved here with the System scope, and saved again with the Options scope in
    // the destructor.
    SettingsStore(config_.settingsPath.empty() ? DefaultSettingsPath() : config_.settingsPath)
        .Save(settings_, SaveScope::System);
  }
  event->accept();
  // done() emits finished, which EndWithMainWindow connects to leaving the event loop.
  done(QDialog::Rejected);
}

// Sending Escape through close() puts it through the same checks and saving as closeEvent.
void CTsaaDlg::reject() { close(); }

void CTsaaDlg::SaveOptions() {
  tree_->Read(settings_);
  // A language index outside the list leaves the stored language name unchanged.
  if (languageIndex_ >= 0 && size_t(languageIndex_) < Languages().names.size())
    settings_.language = Languages().names[size_t(languageIndex_)];
  // Without a list (no device kinds) the stored name is kept as it was.
  auto nameOf = [](const std::vector<DeviceInfo>& list, int index, const std::string& stored) {
    return index >= 0 && index < int(list.size()) ? std::string(list[size_t(index)].name) : stored;
  };
  settings_.output = {devices_->output.bits, devices_->output.sampleRate / 10, devices_->output.deviceIndex,
                      nameOf(devices_->Outputs(), devices_->output.deviceIndex, settings_.output.devName)};
  settings_.input = {devices_->input.bits, devices_->input.sampleRate / 10, devices_->input.deviceIndex,
                     nameOf(devices_->Inputs(), devices_->input.deviceIndex, settings_.input.devName)};
  // Without a run object, for example when start-up ended early, the stored folder is kept.
  settings_.lastDir = runTests_ ? runTests_->lastFolder : settings_.lastDir;
  settings_.lastFilter = fileFilter_;
  settings_.testType = testType_;
  if (session_) settings_.testingMode = session_->testingMode;
  settings_.thdMethod = Options().thdMethod;
  settings_.specWindowWidth = Options().specWindowWidth;
  settings_.specWindowHeight = Options().specWindowHeight;
  // Without the check box this writes 0, not the value read at start-up.
  settings_.adjustLevels = adjust_ && adjust_->isChecked() ? 1 : 0;
  settings_.recentFolders = recent_.folders();
  SettingsStore(config_.settingsPath.empty() ? DefaultSettingsPath() : config_.settingsPath)
      .Save(settings_, SaveScope::Options);
}

CTsaaDlg::~CTsaaDlg() {
  if (initialized_) SaveOptions();
  // The graph windows' interaction is cleared only if it still points at this window's, so any
  // other interaction installed later is left alone.
  if (GraphWindowInteraction() == &ui()) SetGraphWindowInteraction(nullptr);
  // Each object below holds references to the ones released after it: the session holds the
  // controller; the controller holds the run, the devices and the level display; the run holds the
  // library. Releasing them in any other order would leave references to freed objects.
  session_.reset();
  controller_.reset();
  runTests_.reset();
  levelDisplay_.reset();
  devices_.reset();
  library_.Unload();
}

void EndWithMainWindow(CTsaaDlg& window) {
  // quit() would first offer every window a close event, and the results
  // window's question (or a No to it) would keep the process running with
  // no main window; exit() leaves the loop at once.
  QObject::connect(&window, &QDialog::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

}  // namespace tsaa::ui
