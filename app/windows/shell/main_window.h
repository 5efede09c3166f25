// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window (CTsaaDlg): sound-card selection, the options tree, the
// buttons that start measurements and file operations, and the program's own
// commands. It owns the device manager and the run controller, shows the
// start-up window while it loads, and writes the settings back when it closes.

#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/device_events.h"
#include "app/base/global_options.h"
#include "app/results/result_set.h"
#include "app/windows/results/recent_folders_dialog.h"
#include "app/run/library_binding.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QToolButton;

namespace tsaa {
class AudioDeviceManager;
class CAbstractDevice;
class CLiveWindow;
class GuiLevelDisplay;
class RunController;
class RunSession;
class RunTests;
class ThreadBoundInteraction;
class UserInteraction;
}  // namespace tsaa

namespace tsaa::ui {

class AnchorLayout;
class COptionsTree;
class CSplashDlg;
class GuiInteraction;

// Control identifiers of the main window.
enum MainControl : int {
  kIdLoopback = 1000,
  kIdRate = 1006,
  kIdFormat = 1009,
  kIdInput = 1010,
  kIdLoadResults = 1011,
  kIdWavSpectrum = 1012,
  kIdOutput = 1017,
  kIdPlaybackOnly = 1020,
  kIdRecordingOnly = 1022,
  kIdGenerateWav = 1024,
  kIdCheckAll = 1038,
  kIdAnalyzeWav = 1041,
  kIdAbout = 1048,
  kIdReset = 1049,
  kIdPing = 1063,
  kIdModes = 1064,
  kIdProperties = 1065,
  kIdAdjustLevels = 1144,
  kIdGroupDevices = 1169,
  kIdGroupTests = 1170,
  kIdGroupRun = 1171,
  kIdOptionsTree = 1177,
  kIdGroupFiles = 1189,
};

// What the start-up uses; the defaults are those of the installed program.
struct MainWindowConfig {
  std::string settingsPath;    // empty: the user's settings file
  std::string languageFolder;  // empty: the program's search for "Language"
  std::string libraryPath;     // empty: the program's search for libtests.so
  bool showSplash = true;
  // The user interaction of the core; empty: the window's own dialogs.
  UserInteraction* interaction = nullptr;
  // Device kinds to list instead of the platform's (tests).
  std::function<std::vector<std::unique_ptr<CAbstractDevice>>(DeviceEvents*)> deviceKinds;
};

class CTsaaDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CTsaaDlg(MainWindowConfig config = {}, QWidget* parent = nullptr);
  // The shut-down: settings written, then the run controller, the device
  // manager and the library released, in this order.
  ~CTsaaDlg() override;

  // The start-up. False when the program has to end with exit code 1 (no
  // language file, no library); the user has been told.
  bool Initialize();

  // Commands of the buttons.
  void RunLoopback();
  void RunPlaybackOnly();
  void RunRecordingOnly();
  void GenerateWavFiles();
  void AnalyzeWavFile();
  void LoadResults();
  void AnalyzeWavSpectrum();
  void RunModesTest();
  void Ping();
  void ShowProperties();
  void ResetOptions();
  void CheckAll(bool checked);
  void ShowAbout();
  // F5: the run or file command of the last run kind (loopback, playback,
  // recording, WAV generation, WAV analysis), at first the stored one.
  void RepeatLastRun();
  int lastRunKind() const { return lastRunKind_; }
  // Ctrl+S and Ctrl+P: the results window's save and report; without a
  // results window, its own "nothing there" message.
  void SaveResultsSlot();
  void MakeResultsReport();
  // Closing with results that were not saved: Save, Discard or Cancel. True
  // when the window may close. Asked only when the results window would ask
  // before closing.
  bool ConfirmQuit();
  // The live analyzer's window (one at a time); a batch run cannot start while it runs.
  void OpenLiveAnalyzer();
  CLiveWindow* liveWindow() const;
  bool liveRunning() const { return liveRunning_; }

  void OnDeviceSelectionChanged();
  // The controls into the members, then both stream formats of the manager.
  void ApplyDeviceSelection();
  // The options tree into GlobalOptions, the sound-card options into the
  // manager, and the name of the selected output.
  void ApplyOptions();
  // Language slots 0 .. 74 into the controls.
  void ApplyTexts();
  // A language of the list: loaded and applied at once.
  void ChangeLanguage(int index);

  // Where a run's or a WAV analysis's results go: the results window.
  void HandOverResults(const ResultSet& results, PolarityFlags polarity, const std::string& deviceName);

  // A run or a calibration is in progress (the window's controls are disabled).
  bool runActive() const;
  bool controlsEnabled() const;

  // The control with this identifier, or null.
  QWidget* control(int id) const;
  COptionsTree* optionsTree() const { return tree_; }
  GuiInteraction& gui() const { return *gui_; }
  AudioDeviceManager* devices() const { return devices_.get(); }
  RunTests* runTests() const { return runTests_.get(); }
  RunSession* session() const { return session_.get(); }
  const std::string& deviceName() const { return deviceName_; }
  const Settings& settings() const { return settings_; }
  int languageIndex() const { return languageIndex_; }
  QPointer<CSplashDlg> splash() const { return splash_; }

  // The results handed over last (until the results window takes them).
  struct HandOver {
    ResultSet results;
    PolarityFlags polarity;
    std::string deviceName;
  };
  const std::optional<HandOver>& lastHandOver() const { return lastHandOver_; }
  int handOverCount() const { return handOverCount_; }

 signals:
  void resultsHandedOver();
  void runEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape closes the window as the caption's button does
  // Enter and Return commit an edit and start nothing.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void AddShortcuts();
  void ApplyTooltips();
  // Run and file commands remember their kind for F5.
  void StartRun(int kind);
  QToolButton* AddIconButton(int id, const QRect& design);
  void Status(int slot);
  void ReadStoredSettings();
  // After the lists are built: the stored devices by name, else by index (warned).
  void ChooseStoredDevices();
  void SizeAndCentre();
  void ShowMembers();
  void ReadControls();
  void FillDeviceLists();
  void ApplyForSession();
  // The run and file commands: nothing while a run is active.
  void StartSessionCommand(void (RunSession::*command)());
  void EnableMainWindow(bool enabled);
  void SaveOptions();
  UserInteraction& ui();

  MainWindowConfig config_;
  Settings settings_;
  RecentFolders recent_;
  std::unique_ptr<GuiInteraction> gui_;
  DeviceEvents events_;

  // Members of the window, in the order the program has always kept them.
  int32_t languageIndex_ = 0;
  std::unique_ptr<AudioDeviceManager> devices_;
  std::unique_ptr<ThreadBoundInteraction> boundUi_;
  std::unique_ptr<RunTests> runTests_;
  std::unique_ptr<RunController> controller_;
  std::unique_ptr<RunSession> session_;
  std::unique_ptr<GuiLevelDisplay> levelDisplay_;
  int32_t fileFilter_ = 1;
  int32_t testType_ = 0;
  int32_t checkAll_ = 1;
  int32_t adjustLevels_ = 1;
  int32_t outputChoice_ = -1;
  int32_t inputChoice_ = -1;
  int32_t formatChoice_ = -1;
  int32_t rateChoice_ = 0;
  std::string deviceName_;
  TestLibrary library_;
  bool initialized_ = false;

  std::optional<HandOver> lastHandOver_;
  int handOverCount_ = 0;

  // Controls.
  QWidget* content_ = nullptr;
  AnchorLayout* layout_ = nullptr;
  QGroupBox* groupDevices_ = nullptr;
  QGroupBox* groupTests_ = nullptr;
  QGroupBox* groupRun_ = nullptr;
  QGroupBox* groupFiles_ = nullptr;
  QComboBox* output_ = nullptr;
  QComboBox* input_ = nullptr;
  QComboBox* format_ = nullptr;
  QComboBox* rate_ = nullptr;
  QPushButton* modes_ = nullptr;
  QPushButton* ping_ = nullptr;
  QPushButton* properties_ = nullptr;
  COptionsTree* tree_ = nullptr;
  QPushButton* reset_ = nullptr;
  QCheckBox* checkAllBox_ = nullptr;
  QCheckBox* adjust_ = nullptr;
  std::array<QToolButton*, 7> iconButtons_{};
  QPushButton* about_ = nullptr;
  QPointer<CSplashDlg> splash_;
  QPointer<CLiveWindow> liveWindow_;
  bool liveRunning_ = false;
  QPushButton* live_ = nullptr;
  int lastRunKind_ = 0;
};

// No button of the window is a default button: Enter in an editor of the
// options tree would otherwise start the first one's command.
void NoDefaultButtons(QWidget* window);

// Ends the application's event loop when the main window closes. The results
// window goes with it, without its own question: the process ends with the
// main window.
void EndWithMainWindow(CTsaaDlg& window);

// The "Language" folder of the program: the usual search, and for an
// installed program that was moved, <executable>/../share/tsaa/Language.
std::string ProgramLanguageFolder();

}  // namespace tsaa::ui
