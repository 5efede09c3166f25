// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up with an empty settings file, the anchors on
// resize, "Reset to defaults", the language change, the settings written at
// close, the progress window and message boxes, the recent folders, and a
// loopback run through a private PulseAudio null sink ending in a hand-over.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sndfile.h>
#include <string_view>
#include <utility>

#include "app/audio/abstract_device.h"
#include "app/audio/device_manager.h"
#include "app/base/language.h"
#include "app/base/progress_reporter.h"
#include "app/windows/results/recent_folders_dialog.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/results/slot_choosers.h"
#include "app/run/library_binding.h"
#include "app/run/run_session.h"
#include "app/run/run_tests.h"
#include "app/base/global_options.h"
#include "support/recording_interaction.h"
#include "app/windows/run/options_tree.h"
#include "app/windows/run/progress_window.h"
#include "app/windows/shell/gui_interaction.h"
#include "app/windows/shell/main_window.h"
#include "app/windows/shell/skins.h"
#include "app/windows/shell/splash_window.h"
#include "core/result_fixture.h"
#include "gui/gui_app.h"
#include "gui/main_window_fixture.h"
#include "support/check_paths.h"
#include "support/pulse_server.h"

namespace tsaa::ui {
namespace {

using check_main::ListOnlyDevice;
using check_main::SettingsFile;
using check_main::TestConfig;

// The shared QApplication from check::GuiApp; SetUp calls it so that one exists before any widget
// is built.
QApplication& App() { return check::GuiApp(); }

// Records every message box and closes it with its default button.
struct MessageCatcher {
  // Each box as it appeared, caption first, for the tests to compare.
  std::vector<std::pair<QString, QString>> boxes;  // caption, text
  // Replaces any earlier onMessageBox hook. The click is queued on a zero-delay timer owned by the
  // box, so it fires from the box's own event loop once the box is running. Without a default
  // button, the first button is pressed; a box with no buttons is left open.
  void Attach(GuiInteraction& gui) {
    gui.onMessageBox = [this](QMessageBox& box) {
      boxes.emplace_back(box.windowTitle(), box.text());
      QTimer::singleShot(0, &box, [&box] {
        if (QAbstractButton* b = box.defaultButton() ? box.defaultButton() : box.buttons().value(0)) b->click();
      });
    };
  }
};

// Only makes sure the application object exists; each test builds its own window and settings
// file.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
};

// The settings file of this name does not exist yet, so every value comes from the window's
// defaults and the first entries of the fake device lists.
TEST_F(MainWindowTest, EmptySettingsStartAt800x600WithFirstDevices16BitAnd44k) {
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_start")));
  ASSERT_TRUE(window.Initialize());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaro Audio Analyzer 6.0.4"));
  EXPECT_EQ(window.size(), QSize(800, 600));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The window is centred on the primary screen. For a 1920x1080 screen at the origin, that gives
  // (560, 240).
  EXPECT_EQ(window.pos(), QPoint(screen.left() + (screen.width() - 800) / 2, screen.top() + (screen.height() - 600) / 2));

  auto* output = qobject_cast<QComboBox*>(window.control(kIdOutput));
  auto* input = qobject_cast<QComboBox*>(window.control(kIdInput));
  auto* format = qobject_cast<QComboBox*>(window.control(kIdFormat));
  auto* rate = qobject_cast<QComboBox*>(window.control(kIdRate));
  ASSERT_TRUE(output && input && format && rate);
  EXPECT_EQ(output->currentText(), QStringLiteral("[Test] First output"));
  EXPECT_EQ(input->currentText(), QStringLiteral("[Test] First input"));
  EXPECT_EQ(format->currentText(), QStringLiteral("16 bit"));
  EXPECT_EQ(rate->currentText(), QStringLiteral("44.1 kHz"));
  QStringList formats;
  for (int i = 0; i < format->count(); ++i) formats << format->itemText(i);
  // The five sample formats in this order; the test expects "16 bit", entry 1, as the default.
  EXPECT_EQ(formats, QStringList({"8 bit", "16 bit", "24 bit", "32 bit (int)", "32 bit (float)"}));
  EXPECT_EQ(rate->count(), 6);

  // Texts and tooltips of the controls.
  EXPECT_EQ(qobject_cast<QPushButton*>(window.control(kIdModes))->text(), QStringLiteral("Modes..."));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window.control(kIdGroupDevices))->title(),
            QStringLiteral("Playback/recording settings"));
  EXPECT_EQ(qobject_cast<QCheckBox*>(window.control(kIdAdjustLevels))->text(),
            QStringLiteral("Adjust playback/recording levels"));
  // The button of the stored run kind (loopback) also names F5.
  EXPECT_EQ(window.control(kIdLoopback)->toolTip(),
            QStringLiteral("Run tests in loop-back mode (playback + recording) - repeats the last run (F5)"));
  EXPECT_EQ(window.control(kIdPlaybackOnly)->toolTip(), QStringLiteral("Run tests: playback of test signal only"));
  EXPECT_EQ(window.control(kIdPing)->toolTip(), QStringLiteral("Ping sound card in the selected mode"));
  EXPECT_EQ(window.control(kIdAdjustLevels)->toolTip(), QStringLiteral("Adjust levels before running tests?"));
  // Stored defaults: levels adjusted, every test checked; no properties without such entries.
  EXPECT_TRUE(qobject_cast<QCheckBox*>(window.control(kIdAdjustLevels))->isChecked());
  EXPECT_TRUE(qobject_cast<QCheckBox*>(window.control(kIdCheckAll))->isChecked());
  // Disabled, since the fake devices offer no properties to show.
  EXPECT_FALSE(window.control(kIdProperties)->isEnabled());
  EXPECT_EQ(window.deviceName(), "[Test] First output");
  ASSERT_TRUE(window.splash());
  // Lng(80) is the splash's status text in the loaded language. After Initialize the splash is
  // already closing.
  EXPECT_EQ(window.splash()->status(), QString::fromStdString(Lng(80)));
  EXPECT_TRUE(window.splash()->closing());
}

// Widens the shown window and compares each control's geometry before and after, which exposes the
// anchor of every side.
TEST_F(MainWindowTest, WideningBy100PixelsMovesAndStretchesByTheAnchors) {
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_anchor")));
  ASSERT_TRUE(window.Initialize());
  window.show();
  QApplication::processEvents();
  const std::vector<int> ids{kIdOutput,  kIdInput,   kIdFormat,      kIdRate,         kIdModes,         kIdPing,
                             kIdProperties, kIdGroupDevices, kIdOptionsTree, kIdReset,  kIdCheckAll,  kIdAdjustLevels,
                             kIdLoopback, kIdPlaybackOnly, kIdRecordingOnly, kIdWavSpectrum, kIdAbout, kIdGroupRun};
  std::map<int, QRect> before;
  for (int id : ids) before[id] = window.control(id)->geometry();
  // processEvents lets the resize reach the layout code before the geometries are read again.
  window.resize(window.width() + 100, window.height());
  QApplication::processEvents();
  std::map<int, QRect> after;
  for (int id : ids) after[id] = window.control(id)->geometry();

  // Movements in pixels for one control id; SCOPED_TRACE prints the id when a row fails.
  struct Move {
    int id;
    int left, right;  // pixels the left and right edges move
  };
  // For a widening of 100: the device boxes keep their left edge and grow by 50; format and rate
  // move 50 and grow by 50; the buttons on the right move the whole 100. The group boxes and the
  // tree stretch by 100, and the run buttons stay put.
  const Move moves[] = {
      {kIdOutput, 0, 50},       {kIdInput, 0, 50},          {kIdFormat, 50, 100},    {kIdRate, 50, 100},
      {kIdModes, 100, 100},     {kIdPing, 100, 100},        {kIdProperties, 100, 100}, {kIdGroupDevices, 0, 100},
      {kIdOptionsTree, 0, 100}, {kIdReset, 100, 100},       {kIdCheckAll, 100, 100}, {kIdAdjustLevels, 0, 0},
      {kIdLoopback, 0, 0},      {kIdPlaybackOnly, 0, 0},    {kIdRecordingOnly, 0, 0}, {kIdWavSpectrum, 0, 0},
      {kIdAbout, 100, 100},     {kIdGroupRun, 0, 0},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.id);
    EXPECT_EQ(after[m.id].left() - before[m.id].left(), m.left);
    // The right edge is taken as x plus width on both sides, so the difference is the true
    // movement of that edge.
    EXPECT_EQ((after[m.id].x() + after[m.id].width()) - (before[m.id].x() + before[m.id].width()), m.right);
    // A change of width alone must move nothing vertically.
    EXPECT_EQ(after[m.id].top(), before[m.id].top());
    EXPECT_EQ(after[m.id].height(), before[m.id].height());
  }
  // Growing taller moves the bottom rows down and stretches the tree.
  window.resize(window.width(), window.height() + 40);
  QApplication::processEvents();
  EXPECT_EQ(window.control(kIdLoopback)->y() - after[kIdLoopback].y(), 40);
  EXPECT_EQ(window.control(kIdReset)->y() - after[kIdReset].y(), 40);
  EXPECT_EQ(window.control(kIdOptionsTree)->height() - after[kIdOptionsTree].height(), 40);
  EXPECT_EQ(window.control(kIdOutput)->y(), after[kIdOutput].y());
}

// Changes the language, the skin, the test selection and three parameters, presses Reset, and
// checks which of them survive.
TEST_F(MainWindowTest, ResetToDefaultsLeavesLanguageSkinAndTestSelection) {
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_reset")));
  ASSERT_TRUE(window.Initialize());
  COptionsTree& tree = *window.optionsTree();
  ASSERT_GE(Languages().names.size(), 2u);
  // Cells are addressed by row and column of the options tree; row 3 holds the language and the
  // skin.
  ASSERT_TRUE(tree.setCellText(3, 10, "1"));  // Language: the second file
  ASSERT_TRUE(tree.setCellText(3, 9, "1"));   // Skin: "XP"
  tree.rowItem(5)->setCheckState(0, Qt::Unchecked);  // no noise test
  ASSERT_TRUE(tree.setCellText(4, 0, "20"));         // FR_LF
  ASSERT_TRUE(tree.setCellText(0, 0, "1"));          // Save resulting WAV file
  ASSERT_TRUE(tree.setCellText(3, 5, "255"));        // Color slot 1: red
  // Reset is pressed through the button itself, so its connected slot runs as it would for a user.
  qobject_cast<QPushButton*>(window.control(kIdReset))->click();

  // Language and skin keep their changed values, and the live skin and language index agree with
  // the cells.
  EXPECT_EQ(tree.cellText(3, 10), "1");
  EXPECT_EQ(tree.cellText(3, 9), "1");
  EXPECT_EQ(CurrentSkin(), 1);
  EXPECT_EQ(window.languageIndex(), 1);
  const auto enabled = tree.EnabledTests();
  // The noise row unchecked above stays off, seen here as entry 1 of EnabledTests, while the other
  // tests stay on.
  EXPECT_FALSE(enabled[1]);
  EXPECT_TRUE(enabled[0] && enabled[2] && enabled[8]);
  // The parameters go back to their defaults: FR_LF 40, no WAV saving, and colour slot 1 white
  // again. The global Options() follows the tree.
  EXPECT_EQ(tree.cellText(4, 0), "40");
  EXPECT_EQ(tree.cellText(0, 0), "0");
  EXPECT_EQ(tree.cellText(3, 5), QString::number(0xFFFFFF));
  EXPECT_EQ(Options().graphColors[0], 0xFFFFFFu);
  EXPECT_FLOAT_EQ(Options().frLow, 40.0f);
  // A skin change through the tree takes effect at once, without a restart.
  ASSERT_TRUE(tree.setCellText(3, 9, "0"));
  EXPECT_EQ(CurrentSkin(), 0);
}


// Switches to Russian through the options tree and compares the labels with the texts parsed from
// the Russian language file itself.
TEST_F(MainWindowTest, ChangingTheLanguageRelabelsTheMainWindow) {
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_language")));
  ASSERT_TRUE(window.Initialize());
  const auto& names = Languages().names;
  const auto russianIt = std::find(names.begin(), names.end(), "Russian");
  ASSERT_NE(russianIt, names.end());
  // The language cell takes the position of the name in the loaded list, not the name.
  const int russian = int(russianIt - names.begin());
  const LanguageTable expected = LanguageTable::Parse(check::readFile(Languages().folder + "/Russian.lng"));
  // If text 0 were the English one, the comparisons below could not tell whether anything was
  // relabelled.
  ASSERT_NE(expected.text(0), "Modes...");

  ASSERT_TRUE(window.optionsTree()->setCellText(3, 10, QString::number(russian)));
  auto text = [](const std::string& s) { return QString::fromStdString(s); };
  EXPECT_EQ(qobject_cast<QPushButton*>(window.control(kIdModes))->text(), text(expected.text(0)));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window.control(kIdGroupFiles))->title(), text(expected.text(9)));
  EXPECT_EQ(qobject_cast<QPushButton*>(window.control(kIdAbout))->text(), text(expected.text(10)));
  EXPECT_EQ(window.optionsTree()->rowItem(0)->text(0), text(expected.text(11)));
  EXPECT_EQ(window.optionsTree()->childItem(12, 6)->text(0), text(expected.text(67)));
  EXPECT_EQ(window.control(kIdWavSpectrum)->toolTip(), text(expected.text(74)));
  // The tooltips follow the language too.
  EXPECT_TRUE(window.control(kIdAbout)->toolTip().startsWith(text(expected.text(284)) + " (F1)"));
  EXPECT_EQ(window.control(kIdPing)->toolTip(), text(expected.text(285)));

  // Switching back shows that English labels are restored from the same cell.
  const int english = int(std::find(names.begin(), names.end(), "English") - names.begin());
  ASSERT_TRUE(window.optionsTree()->setCellText(3, 10, QString::number(english)));
  EXPECT_EQ(qobject_cast<QPushButton*>(window.control(kIdModes))->text(), QStringLiteral("Modes..."));
}

// The window is built and closed inside its own scope, so the settings are written before the file
// is read back.
TEST_F(MainWindowTest, ClosingWritesTheSelectionSizeAndOptions) {
  const std::string path = SettingsFile("mainwin_close");
  {
    CTsaaDlg window(TestConfig(path));
    ASSERT_TRUE(window.Initialize());
    window.show();
    qobject_cast<QComboBox*>(window.control(kIdRate))->setCurrentIndex(1);    // 48 kHz
    qobject_cast<QComboBox*>(window.control(kIdFormat))->setCurrentIndex(2);  // 24 bit
    qobject_cast<QComboBox*>(window.control(kIdOutput))->setCurrentIndex(1);
    qobject_cast<QCheckBox*>(window.control(kIdAdjustLevels))->setChecked(false);
    window.optionsTree()->setCellText(4, 0, "20");     // FR_LF
    window.optionsTree()->setCellText(2, 0, "997.5");  // CalFreq
    window.optionsTree()->setCellText(1, 1, "1");      // Mono mode
    window.resize(900, 650);
    window.close();
  }
  QSettings stored(QString::fromStdString(path), QSettings::IniFormat);
  // 48 kHz is stored as 4800, the rate divided by ten, for both output and input.
  EXPECT_EQ(stored.value("WFOut/Samp").toInt(), 4800);
  EXPECT_EQ(stored.value("WFIn/Samp").toInt(), 4800);
  EXPECT_EQ(stored.value("WFOut/Res").toInt(), 24);
  EXPECT_EQ(stored.value("WFOut/Dev").toInt(), 1);
  // The device name is stored next to its index, so the next start can find the device even if the
  // list order changed.
  EXPECT_EQ(stored.value("WFOut/DevName").toString(), QStringLiteral("[Test] Second output"));
  EXPECT_EQ(stored.value("WFIn/DevName").toString(), QStringLiteral("[Test] First input"));
  EXPECT_EQ(stored.value("System/Width").toInt(), 900);
  EXPECT_EQ(stored.value("System/Height").toInt(), 650);
  EXPECT_EQ(stored.value("TestOptions/AdjustLevels").toInt(), 0);
  // Parameters are stored times 100: FR_LF 20 becomes 2000, and CalFreq 997.5 becomes 99750.
  EXPECT_EQ(stored.value("TestOptions/FR_LF").toInt(), 2000);
  EXPECT_EQ(stored.value("TestOptions/CalFreq").toInt(), 99750);
  EXPECT_EQ(stored.value("WF/UseMono").toInt(), 1);
  EXPECT_EQ(stored.value("TestOptions/Language").toString(), QStringLiteral("English"));

  // The next start shows them again; the test parameters start at their defaults.
  CTsaaDlg again(TestConfig(path));
  ASSERT_TRUE(again.Initialize());
  EXPECT_EQ(again.size(), QSize(900, 650));
  EXPECT_EQ(qobject_cast<QComboBox*>(again.control(kIdRate))->currentText(), QStringLiteral("48 kHz"));
  EXPECT_EQ(qobject_cast<QComboBox*>(again.control(kIdOutput))->currentIndex(), 1);
  EXPECT_FALSE(qobject_cast<QCheckBox*>(again.control(kIdAdjustLevels))->isChecked());
  // FR_LF is back at its default of 40 even though 20 was stored.
  EXPECT_EQ(again.optionsTree()->cellText(4, 0), "40");
  EXPECT_EQ(again.optionsTree()->cellText(2, 0), "997");
  EXPECT_EQ(again.optionsTree()->cellText(1, 1), "1");
}

// Writes a [WFOut] section by hand and checks which output entry the window selects and whether it
// warns.
TEST_F(MainWindowTest, StoredDevicesAreChosenByNameAndAMissingOneIsWarned) {
  struct Case {
    const char* stored;  // WFOut/Dev, WFOut/DevName
    int chosen;
    const char* warning;
  };
  // First case: the stored name wins over the stored index 0. Second case: with no name, the index
  // is used. Third case: an unknown name falls back to the index, with a warning that names both
  // devices.
  for (const Case& c :
       {Case{"Dev=0\nDevName=[Test] Second output\n", 1, ""},  // the list order changed since the save
        Case{"Dev=1\n", 1, ""},                                  // a file from before names were stored
        Case{"Dev=1\nDevName=[Test] Unplugged\n", 1,
             "The output device \"[Test] Unplugged\" is not present; using entry 1 \"[Test] Second output\" instead."}}) {
    SCOPED_TRACE(c.stored);
    const std::string path = SettingsFile("mainwin_device_name");
    // Every case uses the same path; the ofstream truncates the file before writing.
    std::ofstream(path) << "[WFOut]\n" << c.stored;
    MainWindowConfig config = TestConfig(path);
    // Without the splash, the warning box is the only window the catcher meets.
    config.showSplash = false;
    CTsaaDlg window(config);
    MessageCatcher catcher;
    catcher.Attach(window.gui());
    ASSERT_TRUE(window.Initialize());
    EXPECT_EQ(qobject_cast<QComboBox*>(window.control(kIdOutput))->currentIndex(), c.chosen);
    // An empty warning text means no message box may appear.
    if (*c.warning) {
      ASSERT_EQ(catcher.boxes.size(), 1u);
      EXPECT_EQ(catcher.boxes[0].first, QStringLiteral("Warning"));
      EXPECT_EQ(catcher.boxes[0].second, QString::fromUtf8(c.warning));
    } else {
      EXPECT_TRUE(catcher.boxes.empty());
    }
  }
}

// Each case breaks one part of the start-up: an empty language folder, or a library path to a file
// that does not exist.
TEST_F(MainWindowTest, StartUpFailuresTellTheUserAndStop) {
  struct Case {
    bool noLanguage;
    const char* text;
  };
  for (const Case& c : {Case{true, "Error load language file!"},
                        Case{false, "Cannot load TESTS.DLL library.\nTests will be disabled."}}) {
    SCOPED_TRACE(c.text);
    MainWindowConfig config = TestConfig(SettingsFile("mainwin_fail"));
    if (c.noLanguage) config.languageFolder = check::tempDir("mainwin_no_language");
    else config.libraryPath = check::tempDir("mainwin_no_library") + "/libtests.so";
    config.showSplash = false;
    CTsaaDlg window(config);
    MessageCatcher catcher;
    catcher.Attach(window.gui());
    // Initialize returns false after showing its single warning.
    EXPECT_FALSE(window.Initialize());
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].first, QStringLiteral("Warning"));
    EXPECT_EQ(catcher.boxes[0].second, QString::fromLatin1(c.text));
  }
  // A start that failed writes no settings.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(SettingsFile("mainwin_fail"))));
}

// GuiInteraction alone, without a main window; each icon kind is checked against the QMessageBox
// icon it produces.
TEST_F(MainWindowTest, MessageBoxesCarryCaptionAndIcon) {
  RecentFolders recent;
  GuiInteraction gui(nullptr, recent);
  struct Case {
    MessageIcon icon;
    QMessageBox::Icon expected;
  };
  // MessageIcon::Error is shown with the Critical icon.
  for (const Case& c : {Case{MessageIcon::Warning, QMessageBox::Warning},
                        Case{MessageIcon::Information, QMessageBox::Information},
                        Case{MessageIcon::Error, QMessageBox::Critical}}) {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    gui.onMessageBox = [&](QMessageBox& box) {
      caption = box.windowTitle();
      text = box.text();
      icon = box.icon();
      QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
    };
    gui.message("Cannot run tests.\nThe device is busy.", "Error", c.icon);
    EXPECT_EQ(caption, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("Cannot run tests.\nThe device is busy."));
    EXPECT_EQ(icon, c.expected);
  }
  // askOkCancel returns false when Cancel is pressed and true when OK is pressed.
  gui.onMessageBox = [](QMessageBox& box) {
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Cancel)->click(); });
  };
  EXPECT_FALSE(gui.askOkCancel("Press OK to start the recording of test signal.", "Info"));
  gui.onMessageBox = [](QMessageBox& box) {
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
  };
  EXPECT_TRUE(gui.askOkCancel("Press OK for starting the playback of test signal.", "Info"));

  // A short text still leaves room for the whole caption.
  int width = 0, captionWidth = 0;
  // Measures the caption in a bold version of the box's font and compares it with the box's size
  // hint.
  gui.onMessageBox = [&](QMessageBox& box) {
    QFont bold = box.font();
    bold.setBold(true);
    captionWidth = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
    width = box.sizeHint().width();
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
  };
  gui.message("Playback:\tOK", "Sound card ping results", MessageIcon::Information);
  // The box must be at least 60 pixels wider than the bold caption, even for a one-line text.
  EXPECT_GT(width, captionWidth + 60);
}

// The parent of a message box depends on which window is active when the message is asked.
TEST_F(MainWindowTest, MessagesAskedFromTheResultsWindowStayOverIt) {
  QWidget owner;
  owner.show();
  RecentFolders recent;
  GuiInteraction gui(&owner, recent);
  QWidget* parent = nullptr;
  gui.onMessageBox = [&parent](QMessageBox& box) {
    parent = box.parentWidget();
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
  };
  // The results window uses the same GuiInteraction whose hook records the parent.
  auto* results = new CResultsDlg(&owner, gui);
  results->show();
  results->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(results));
  gui.message("No test data available.", "Info", MessageIcon::Information);
  // With the results window active, it becomes the box's parent.
  EXPECT_EQ(parent, results);

  // Any other window (a graph, the progress window) may be closed by a run
  // under an open box: the owner takes the box.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  gui.message("Cannot run tests.", "Error", MessageIcon::Error);
  EXPECT_EQ(parent, &owner);
  delete results;
}

// Runs the real application loop with a results window holding unsaved results, and checks that
// closing the main window ends that loop.
TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheLoopWithAFilledResultsWindowOpen) {
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_end")));
  MessageCatcher catcher;
  catcher.Attach(window.gui());
  ASSERT_TRUE(window.Initialize());
  window.show();
  CResultsDlg* results = OpenResultsWindow(&window, window.gui(), nullptr);
  // Owned by the main window, as the window manager should keep it above it.
  ASSERT_TRUE(results->windowHandle());
  // The results window's native window is transient for the main window's.
  EXPECT_EQ(results->windowHandle()->transientParent(), window.windowHandle());
  // With asking switched on and a slot filled, closing must ask before the results are lost.
  results->setAskBeforeClose(1);
  ASSERT_TRUE(results->StoreResults(fixture::FullSlot("Kept"), {}, "Kept", false));
  // The results were never saved: the quit question comes first, Discard ends.
  QStringList asked;
  // Replaces the catcher's hook so that every box is answered with Discard and its caption
  // recorded.
  window.gui().onMessageBox = [&asked](QMessageBox& box) {
    asked << box.windowTitle();
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Discard)->click(); });
  };
  // Ties the end of the application loop to the main window; the close is queued so that it
  // happens inside exec.
  EndWithMainWindow(window);
  QTimer::singleShot(0, &window, [&window] { window.close(); });
  // A guard timer: if the loop is still running after 10 s, exec returns 2, which fails the check
  // below instead of hanging the test.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(2); });  // the loop did not end
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(asked, QStringList{QStringLiteral("Quit")});
}

// Drives the progress window through a ProgressReporter and spies on its cancelRequested signal.
TEST_F(MainWindowTest, ProgressWindowShowsPercentAndPostsCancel) {
  RecentFolders recent;
  GuiInteraction gui(nullptr, recent);
  ProgressReporter reporter(gui);
  QSignalSpy cancelled(&reporter, &ProgressReporter::cancelRequested);
  reporter.Open();
  CTransformDialog* window = OpenProgressWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->percentText(), QStringLiteral("0 %"));
  // Cancel starts disabled and is enabled only by EnableCancel.
  EXPECT_FALSE(window->cancelButton()->isEnabled());
  reporter.SetText("Playback and recording...");
  reporter.SetPercent(42);
  EXPECT_EQ(window->statusText(), QStringLiteral("Playback and recording..."));
  EXPECT_EQ(window->percentText(), QStringLiteral("42 %"));
  EXPECT_EQ(window->barValue(), 42);
  // The longest status of a run is shown whole.
  const QString longest = QStringLiteral("Recording...  Feed the test signal now (start before 40%)");
  reporter.SetText(longest.toStdString());
  const int textWidth = window->fontMetrics().horizontalAdvance(longest);
  // The window grows to show the longest status with at least 20 pixels to spare.
  EXPECT_GT(window->width(), textWidth + 20) << window->width() << " for a text of " << textWidth;
  reporter.EnableCancel(true);
  window->cancelButton()->click();
  // The cancel reaches the owner later, from the event loop.
  EXPECT_EQ(cancelled.count(), 0);
  EXPECT_TRUE(cancelled.wait(1000));
  EXPECT_EQ(cancelled.count(), 1);
  // Cancel only signals the owner; the window stays open until Close.
  EXPECT_TRUE(window->isVisible());  // Cancel itself closes nothing
  reporter.Close();
  QApplication::processEvents();
  // Runs the pending deleteLater so the window is gone and OpenProgressWindow returns nullptr.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenProgressWindow(), nullptr);
}

// FolderOfChoice drops the file name: a file at the root gives "/", a doubled slash is collapsed,
// and a bare name gives an empty folder.
TEST(RecentFolders, FolderOfTheChoiceAndTheListOrder) {
  const std::pair<const char*, const char*> folders[] = {
      {"/x.wav", "/"}, {"/data/x.wav", "/data"}, {"/data//x.wav", "/data"}, {"relative.wav", ""}};
  for (const auto& [path, folder] : folders) EXPECT_EQ(FolderOfChoice(path), folder) << path;

  // Remembering a folder already in the list moves it to the front and keeps the order of the
  // rest.
  RecentFolderList list{"/a", "/b", "/c", "/d"};
  RememberFolder(list, "/c");
  EXPECT_EQ(list, (RecentFolderList{"/c", "/a", "/b", "/d"}));
  // A list of eight takes a new folder at the front and drops the last entry, so it stays at
  // eight.
  RecentFolderList full{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
  RememberFolder(full, "/new");
  EXPECT_EQ(full, (RecentFolderList{"/new", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}));
}

// The recent folders are stored in the settings file given to RecentFolders, and a second instance
// reads them back.
TEST_F(MainWindowTest, FileDialogStartsInTheMostRecentFolderAndRemembersTheChoice) {
  const std::string base = check::tempDir("mainwin_recent");
  const std::string settings = base + "/Tsaa.conf";
  const std::string mine = check::tempDir("mainwin_recent_mine");
  const std::string other = check::tempDir("mainwin_recent_other");
  RecentFolders recent(settings);
  {
    CXDlg2 dialog(true, "wav", "", {{"WAV files (*.wav)", "*.wav"}}, nullptr, recent);
    dialog.setInitialFolder(QString::fromStdString(mine));
    // With no recent folders, the dialog opens in the folder given by setInitialFolder.
    EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(mine));  // no Dir1: the caller's
    EXPECT_EQ(dialog.recentList()->count(), 0);
  }
  // The last folder remembered comes first: mine, then other.
  recent.Remember(other);
  recent.Remember(mine);
  RecentFolders reread(settings);
  reread.Load();
  EXPECT_EQ(reread.folders()[0], mine);
  EXPECT_EQ(reread.folders()[1], other);
  // Unused entries are empty strings, not missing.
  EXPECT_TRUE(reread.folders()[2].empty());
  CXDlg2 dialog(false, "wav", "Result_44.1kHz.wav", {{"WAV files (*.wav)", "*.wav"}}, nullptr, reread);
  dialog.setInitialFolder(QString::fromStdString(other));
  // The most recent folder takes precedence over the folder given by setInitialFolder.
  EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(mine));  // Dir1 wins
  EXPECT_EQ(dialog.recentList()->count(), 2);
  EXPECT_EQ(dialog.findChild<QLabel*>("recentLabel")->text(), QStringLiteral("Recent folders:"));
}

// Each proposed name has a dot inside the rate, which must not be taken as the start of the
// extension.
TEST_F(MainWindowTest, TheSaveDialogKeepsAProposedNameWhoseRateHasADot) {
  const std::string dir = check::tempDir("mainwin_save_name");
  RecentFolders none;
  for (const char* name : {"Result_44.1kHz.wav", "Result_48kHz.wav", "Result_176.4kHz.wav"}) {
    CXDlg2 dialog(false, "wav", name, {{"WAV files (*.wav)", "*.wav"}}, nullptr, none);
    dialog.setInitialFolder(QString::fromStdString(dir));
    // Accepts the dialog from within its own loop once Choose has opened it; Choose then returns
    // the folder joined to the proposed name.
    QTimer::singleShot(0, &dialog, [&dialog] { static_cast<QDialog&>(dialog).accept(); });
    const std::optional<std::string> path = dialog.Choose();
    ASSERT_TRUE(path) << name;
    EXPECT_EQ(*path, dir + "/" + name);
  }
}

// Opens the About box and the ping with the fake devices, which fail every stream.
TEST_F(MainWindowTest, AboutAndPingButtonsOpenTheirWindows) {
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_about")));
  MessageCatcher catcher;
  catcher.Attach(window.gui());
  ASSERT_TRUE(window.Initialize());
  window.show();
  QString aboutTitle, aboutLine;
  // This single-shot timer fires inside the About dialog's modal loop, started by the click below,
  // and reads the dialog before accepting it.
  QTimer::singleShot(0, [&] {
    if (auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      aboutTitle = about->windowTitle();
      if (auto* line = about->findChild<QLabel*>("title")) aboutLine = line->text();
      about->accept();
    }
  });
  qobject_cast<QPushButton*>(window.control(kIdAbout))->click();
  EXPECT_EQ(aboutTitle, QStringLiteral("About Tessaro Audio Analyzer"));
  EXPECT_EQ(aboutLine, QStringLiteral("TESSARO AUDIO ANALYZER 6.0.4"));

  // The test devices open nothing: every mode fails, and the ping says so.
  qobject_cast<QPushButton*>(window.control(kIdPing))->click();
  ASSERT_FALSE(catcher.boxes.empty());
  EXPECT_EQ(catcher.boxes.back().first, QStringLiteral("Sound card ping results"));
  EXPECT_TRUE(catcher.boxes.back().second.contains(QStringLiteral("FAILED")));
  // The controls are enabled again once the ping is over.
  EXPECT_TRUE(window.controlsEnabled());
}

// ---- A loopback run through a real sound server ----

// One private server for the whole process, started on first use. The other
// tests list fake devices only, so no ALSA call comes before it.
check::PulseServer*& ServerSlot() {
  // The pointer lives in a function-local static, so Server and the environment's TearDown share
  // the same slot.
  static check::PulseServer* server = nullptr;
  return server;
}

check::PulseServer* Server() {
  // The server is created on first use, and only if the pulseaudio binary exists; otherwise the
  // slot stays null and the loopback tests skip.
  if (!ServerSlot() && check::PulseServer::binaryAvailable()) ServerSlot() = new check::PulseServer;
  return ServerSlot();
}

class PulseEnvironment : public ::testing::Environment {
 public:
  // Runs once after all tests; it stops the server and clears the slot.
  void TearDown() override {
    delete ServerSlot();
    ServerSlot() = nullptr;
  }
};
// Registered during static initialisation, so the environment is in place before any test runs.
const auto* const kPulse = ::testing::AddGlobalTestEnvironment(new PulseEnvironment);

// A full loopback run on the real device kinds through the private server, with only the THD test
// and no level adjustment.
TEST_F(MainWindowTest, LoopbackButtonRunEndsWithTheResultsHandedOver) {
  if (!Server()) GTEST_SKIP() << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*Server());
  // false keeps the real device kinds, so the window lists the server's devices.
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_loopback"), false));
  MessageCatcher catcher;
  catcher.Attach(window.gui());
  ASSERT_TRUE(window.Initialize());
  window.show();
  ASSERT_GT(window.devices()->outputCount(), 0);

  // Only the THD test, no level adjustment.
  auto* checkAll = qobject_cast<QCheckBox*>(window.control(kIdCheckAll));
  // Clicking the check box unchecks every test; row 7 then switches THD back on.
  checkAll->click();
  ASSERT_FALSE(checkAll->isChecked());
  window.optionsTree()->rowItem(7)->setCheckState(0, Qt::Checked);
  auto* adjust = qobject_cast<QCheckBox*>(window.control(kIdAdjustLevels));
  // Clicked only if checked, since each click toggles the box.
  if (adjust->isChecked()) adjust->click();

  QSignalSpy handed(&window, &CTsaaDlg::resultsHandedOver);
  QSignalSpy ended(&window, &CTsaaDlg::runEnded);
  QString percentSeen;
  QStringList dialogsAccepted;
  QTimer watch;
  // Every 50 ms: records the progress window's percent text while it is visible, and accepts any
  // modal dialog that is not a message box, such as the results window's slot choice. Message
  // boxes are left to the catcher.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (CTransformDialog* p = OpenProgressWindow(); p && p->isVisible()) percentSeen = p->percentText();
    // The results window's slot choice: its first proposal.
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal && !qobject_cast<QMessageBox*>(modal)) {
      dialogsAccepted << modal->objectName();
      modal->accept();
    }
  });
  watch.start(50);
  qobject_cast<QToolButton*>(window.control(kIdLoopback))->click();
  EXPECT_TRUE(window.runActive());
  EXPECT_FALSE(window.controlsEnabled());
  // During the run only the controls are disabled; the window itself stays enabled.
  EXPECT_TRUE(window.isEnabled());

  // At most 1200 waits of 100 ms each, two minutes in all, for runEnded.
  for (int i = 0; i < 1200 && ended.count() == 0; ++i) ended.wait(100);
  watch.stop();
  ASSERT_EQ(ended.count(), 1) << "the run did not end";
  QStringList texts;
  // Collects every box as "caption: text" for the failure messages below.
  for (const auto& [caption, text] : catcher.boxes) texts << caption + ": " + text;
  ASSERT_EQ(handed.count(), 1) << texts.join("\n").toStdString();
  ASSERT_TRUE(window.lastHandOver());
  const ResultSet& results = window.lastHandOver()->results;
  EXPECT_EQ(results.count(), 1);
  // The single result is stored under index 3, where THD is kept.
  EXPECT_NE(results.get(3), nullptr);  // THD
  EXPECT_EQ(window.lastHandOver()->deviceName, window.deviceName());
  EXPECT_FALSE(window.runActive());
  EXPECT_TRUE(window.controlsEnabled());
  // At least one percent text of the form "N %" was seen during the run.
  EXPECT_TRUE(QRegularExpression("^\\d+ %$").match(percentSeen).hasMatch()) << percentSeen.toStdString();
  // The results window took a copy into a slot and asks before it closes.
  CResultsDlg* results_window = ResultsWindow();
  ASSERT_NE(results_window, nullptr);
  EXPECT_FALSE(dialogsAccepted.isEmpty());  // the slot was asked for
  int filled = -1;
  // Scans every slot and keeps the last filled one, which must hold the THD result.
  for (int s = 0; s < CResultsDlg::kSlots; ++s)
    if (results_window->slotFilled(s)) filled = s;
  ASSERT_GE(filled, 0);
  EXPECT_NE(results_window->slot(filled).get(3), nullptr);
  // The handed-over copy counts as unsaved, so the results window asks before closing.
  EXPECT_EQ(results_window->askBeforeClose(), 1);
  EXPECT_TRUE(catcher.boxes.empty()) << texts.join("\n").toStdString();
}

// All tests run, which is long enough for Cancel to be pressed while they play and record.
TEST_F(MainWindowTest, CancelDuringALoopbackRunEndsWithoutResults) {
  if (!Server()) GTEST_SKIP() << "pulseaudio is not installed";
  TSAA_REQUIRE_PULSE_SERVER(*Server());
  CTsaaDlg window(TestConfig(SettingsFile("mainwin_cancel"), false));
  MessageCatcher catcher;
  catcher.Attach(window.gui());
  ASSERT_TRUE(window.Initialize());
  window.show();
  auto* adjust = qobject_cast<QCheckBox*>(window.control(kIdAdjustLevels));
  if (adjust->isChecked()) adjust->click();
  QSignalSpy ended(&window, &CTsaaDlg::runEnded);
  bool cancelPressed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    CTransformDialog* p = OpenProgressWindow();
    // Cancel is enabled only once playback and recording run.
    if (!cancelPressed && p && p->isVisible() && p->cancelButton()->isEnabled()) {
      cancelPressed = true;
      p->cancelButton()->click();
    }
  });
  watch.start(50);
  qobject_cast<QToolButton*>(window.control(kIdLoopback))->click();  // all nine tests: long enough
  // At most 600 waits of 100 ms each, one minute in all.
  for (int i = 0; i < 600 && ended.count() == 0; ++i) ended.wait(100);
  watch.stop();
  ASSERT_EQ(ended.count(), 1);
  EXPECT_TRUE(cancelPressed);
  // A cancelled run hands nothing over and opens no results window.
  EXPECT_EQ(window.handOverCount(), 0);
  EXPECT_EQ(ResultsWindow(), nullptr);
  EXPECT_FALSE(window.runActive());
  EXPECT_TRUE(window.controlsEnabled());
  EXPECT_TRUE(catcher.boxes.empty());
}

}  // namespace
}  // namespace tsaa::ui

namespace tsaa::ui {
namespace {

// Answers from a script; its progress windows press their Cancel when they
// show `cancelAt`.
struct ScriptedUi : check::RecordingInteraction {
  // The status text at which the progress window presses Cancel; when empty, it is never pressed.
  std::string cancelAt;
  std::vector<std::string> statuses;
  // A progress display without widgets: it records each status in its owner and calls the cancel
  // handler synchronously, from within setStatus.
  class Window : public ProgressDisplay {
   public:
    explicit Window(ScriptedUi& owner) : owner_(owner) {}
    void setStatus(const std::string& text) override {
      owner_.statuses.push_back(text);
      // Cancels only when the status matches, Cancel has been enabled and a handler is set, as a
      // real button would.
      if (text == owner_.cancelAt && enabled_ && handler_) handler_();
    }
    void setPercent(int) override {}
    void enableCancel(bool enable) override { enabled_ = enable; }
    void close() override {}
    void setCancelHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

   private:
    ScriptedUi& owner_;
    std::function<void()> handler_;
    bool enabled_ = false;
  };
  // Each progress window opened records into this object's statuses.
  std::unique_ptr<ProgressDisplay> openProgress(const std::string&) override { return std::make_unique<Window>(*this); }
};

// The test signal of THD and swept IMD (tests 4 and 7) at 44.1 kHz, 16 bit.
void WriteThdAndSweptImdSignal(const std::string& wav) {
  // The library writes the signal file directly, with messages going to an interaction that only
  // records them.
  check::RecordingInteraction quiet;
  GlobalOptions options;
  TestLibrary library;
  ASSERT_TRUE(library.LoadFrom(check::libraryPath()));
  RunTests run(library, quiet, options);
  run.outputFormat = run.inputFormat = StreamFormat{44100, 16, 2, 2, 0};
  // The signal of tests 4 and 7 together in one file.
  ASSERT_TRUE(run.WriteTestSignalFile({4, 7}, wav));
}

TEST_F(MainWindowTest, AnalyzingAWavFileRunsOffTheWindowsThreadAndCancelStopsIt) {
  const std::string folder = check::tempDir("mainwin_analyze");
  const std::string wav = folder + "/signal.wav";
  WriteThdAndSweptImdSignal(wav);
  // An ASSERT failure inside the helper only leaves the helper; this stops the test as well.
  if (HasFatalFailure()) return;
  // The results window's slot choice: OK.
  SetModalDialogHook([](QDialog& d) { QTimer::singleShot(0, &d, [&d] { d.accept(); }); });
  // The same file is analysed twice: first to the end, then cancelled at the preparation step.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "whole");
    ScriptedUi ui;
    MainWindowConfig config = TestConfig(SettingsFile(cancel ? "mainwin_analyze_cancel" : "mainwin_analyze_whole"));
    config.interaction = &ui;
    CTsaaDlg window(config);
    ASSERT_TRUE(window.Initialize());
    window.show();
    ui.fileAnswers = {wav};
    if (cancel) ui.cancelAt = "Preparing to analyze results...";
    // The windows' loop turns only when the analysis leaves it free.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    window.AnalyzeWavFile();
    ticker.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    EXPECT_EQ(window.handOverCount(), cancel ? 0 : 1);
    EXPECT_FALSE(window.runActive());
    EXPECT_TRUE(window.controlsEnabled());
    ASSERT_FALSE(ui.statuses.empty());
    EXPECT_EQ(ui.statuses.front(), "Reading WAV file...");
    // When cancelled at the preparation step, the analysis step must never be reached.
    EXPECT_EQ(std::count(ui.statuses.begin(), ui.statuses.end(), "Analyzing recorded test data..."), cancel ? 0 : 1)
        << "the cancelled analysis went on";
    if (CResultsDlg* results = ResultsWindow()) {
      if (!cancel) {
        EXPECT_TRUE(results->slotFilled(0));
      }
      // No question is asked on delete, so nothing is left waiting for an answer.
      results->setAskBeforeClose(0);
      delete results;
    }
  }
  SetModalDialogHook({});
}

// A file with more than two channels: the window asks which two to analyse,
// and the answer decides what is analysed.
TEST_F(MainWindowTest, AnalyzingAFileOfThreeChannelsAsksForThePairAndUsesIt) {
  const std::string folder = check::tempDir("mainwin_three_channels");
  const std::string stereo = folder + "/stereo.wav";
  const std::string three = folder + "/three.wav";
  WriteThdAndSweptImdSignal(stereo);
  if (HasFatalFailure()) return;
  // Channel 1 silent, channels 2 and 3 the test signal's left and right.
  {
    // Reads the stereo file as float frames to build a three-channel copy.
    SF_INFO in{};
    SNDFILE* src = sf_open(stereo.c_str(), SFM_READ, &in);
    ASSERT_NE(src, nullptr);
    std::vector<float> pairs(size_t(in.frames) * 2);
    ASSERT_EQ(sf_readf_float(src, pairs.data(), in.frames), in.frames);
    sf_close(src);
    // Channel 1 stays zero; frame i puts left and right at indices 3i+1 and 3i+2. Frame 2, for
    // example, fills 7 and 8 from pairs 4 and 5.
    std::vector<float> frames(size_t(in.frames) * 3, 0.0f);
    for (sf_count_t i = 0; i < in.frames; ++i) {
      frames[size_t(i) * 3 + 1] = pairs[size_t(i) * 2];
      frames[size_t(i) * 3 + 2] = pairs[size_t(i) * 2 + 1];
    }
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = 3;
    out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* dst = sf_open(three.c_str(), SFM_WRITE, &out);
    ASSERT_NE(dst, nullptr);
    ASSERT_EQ(sf_writef_float(dst, frames.data(), in.frames), in.frames);
    sf_close(dst);
  }
  SetModalDialogHook([](QDialog& d) { QTimer::singleShot(0, &d, [&d] { d.accept(); }); });
  struct Case {
    std::optional<std::pair<int, int>> answer;
    int handOvers;
  };
  // First case: channels 1 and 2 are chosen and analysed. Second case: the question is cancelled
  // and nothing is read.
  const Case cases[] = {
      {std::pair{1, 2}, 1},
      {std::nullopt, 0},  // the question cancelled: nothing is read
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Answers the channel-pair question from its field and records the channel count it was asked
    // about.
    struct PairUi : ScriptedUi {
      std::optional<std::pair<int, int>> answer;
      std::vector<int> askedChannels;
      std::optional<std::pair<int, int>> chooseChannelPair(const std::string&, int channels) override {
        askedChannels.push_back(channels);
        return answer;
      }
    } ui;
    ui.answer = c.answer;
    // Each case gets a settings file of its own.
    const std::string settings = SettingsFile("mainwin_three_" + std::to_string(n++));
    {
      // The window's selection is the file's: THD and swept IMD. (A file that
      // libsndfile wrote carries no description of its signal.)
      QSettings stored(QString::fromStdString(settings), QSettings::IniFormat);
      // Only THD and SIMD are enabled. The QSettings object writes its values when it leaves the
      // scope, before the window reads the file.
      for (const char* key : {"FR", "NL", "DR", "THD", "IMD", "CT", "SIMD", "FRS", "THDAC"})
        stored.setValue(QStringLiteral("EnabledTests/") + QLatin1String(key),
                        std::string_view(key) == "THD" || std::string_view(key) == "SIMD" ? 1 : 0);
    }
    MainWindowConfig config = TestConfig(settings);
    config.interaction = &ui;
    CTsaaDlg window(config);
    ASSERT_TRUE(window.Initialize());
    window.show();
    ui.fileAnswers = {three};
    window.AnalyzeWavFile();
    // The question is asked once, for a file of 3 channels.
    EXPECT_EQ(ui.askedChannels, std::vector<int>{3});
    EXPECT_EQ(window.handOverCount(), c.handOvers);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    if (CResultsDlg* results = ResultsWindow()) {
      // Slot 0 is filled only in the case that handed results over.
      EXPECT_EQ(results->slotFilled(0), c.handOvers == 1);
      results->setAskBeforeClose(0);
      delete results;
    }
  }
  SetModalDialogHook({});
}

}  // namespace
}  // namespace tsaa::ui
