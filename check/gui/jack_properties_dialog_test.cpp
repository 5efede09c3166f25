// SPDX-License-Identifier: GPL-3.0-or-later
// The JACK entry's properties dialog against a private dummy server.
#include "app/windows/audio/jack_properties_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

#include "app/audio/device_events.h"
#include "app/audio/device_manager.h"
#include "app/audio/jack_device.h"
#include "app/base/language.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/jack_server.h"

namespace tsaa {
namespace {

using check::JackServer;

// qobject_cast gives nullptr when the control with that id is missing or is not a combo box. The
// callers check for that before use.
QComboBox* Combo(const CJackPropertiesDlg& dialog, int id) { return qobject_cast<QComboBox*>(dialog.control(id)); }

// The texts of every item, in list order.
QStringList Items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

TEST(JackPropertiesDialog, ShowsTheReportAndTheServersPortsAndTakesTheChannelsOnClose) {
  check::GuiApp();
  // A private JACK server with 4 capture and 3 playback ports.
  JackServer server({.capture = 4, .playback = 3});
  TSAA_REQUIRE_JACK_SERVER(server);
  DeviceEvents events;
  CJackDevice device(&events, server.name());
  // Assignments are zero-based port indices. outputRight = 7 lies past the three playback ports.
  device.inputLeft = 2, device.inputRight = 3, device.outputLeft = 1, device.outputRight = 7;

  CJackPropertiesDlg dialog(device);
  EXPECT_EQ(dialog.objectName(), "d101");
  EXPECT_EQ(dialog.windowTitle(), "JACK Properties");
  const auto* report = qobject_cast<QTextEdit*>(dialog.control(kIdJackReport));
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isReadOnly());
  // The dialog shows the same report JackDriverReport gives for this server.
  EXPECT_EQ(report->toPlainText().toStdString(), JackDriverReport(server.name()));
  const QStringList capture{"system:capture_1", "system:capture_2", "system:capture_3", "system:capture_4"};
  const QStringList playback{"system:playback_1", "system:playback_2", "system:playback_3"};
  struct Row {
    int id;
    const QStringList& items;
    int current;  // the assignment; past the list: the first port
  };
  // Inputs 2 and 3 and output 1 are selected as assigned. Output 7 does not exist and falls back
  // to index 0.
  for (const Row& r : {Row{kIdJackInput1, capture, 2}, Row{kIdJackInput2, capture, 3}, Row{kIdJackOutput1, playback, 1},
                       Row{kIdJackOutput2, playback, 0}}) {
    QComboBox* box = Combo(dialog, r.id);
    ASSERT_NE(box, nullptr) << r.id;
    EXPECT_EQ(Items(box), r.items) << r.id;
    EXPECT_EQ(box->currentIndex(), r.current) << r.id;
  }
  const auto* control = qobject_cast<QPushButton*>(dialog.control(kIdJackControl));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->text(), "JACK Properties");
  // The button is enabled only when a JACK control program is found.
  EXPECT_EQ(control->isEnabled(), !FindJackControlProgram().isEmpty());

  // Closing, even with Cancel, takes the four choices over, and a running
  // client follows them at once.
  StreamFormat f{48000, kFormatFloat, 2, 0, 0};
  WaveFormatEx plain;
  WaveFormatExtensible ext;
  BuildWaveFormats(f, plain, ext);
  // Opens the output so the client is running and its ports are connected when the new choices are
  // taken over.
  ASSERT_TRUE(device.OpenOutput(plain, ext, 1, 0)) << device.LastError();
  Combo(dialog, kIdJackInput1)->setCurrentIndex(0);
  Combo(dialog, kIdJackInput2)->setCurrentIndex(1);
  Combo(dialog, kIdJackOutput1)->setCurrentIndex(2);
  Combo(dialog, kIdJackOutput2)->setCurrentIndex(1);
  // reject() is what Cancel does, yet the choices are still taken over.
  dialog.reject();
  EXPECT_EQ(device.inputLeft, 0);
  EXPECT_EQ(device.inputRight, 1);
  EXPECT_EQ(device.outputLeft, 2);
  EXPECT_EQ(device.outputRight, 1);
  const std::string c = CJackDevice::ClientName();
  // outputLeft = 2 → the third playback port, playback_3. outputRight = 1 → playback_2.
  EXPECT_EQ(server.Connections(c + ":out_left"), std::vector<std::string>{"system:playback_3"});
  EXPECT_EQ(server.Connections(c + ":out_right"), std::vector<std::string>{"system:playback_2"});
  // Closes the output opened above.
  EXPECT_TRUE(device.CloseOutput());
}

// The dialog's report speaks the loaded language; tsaa-cli's stays English,
// line for line the same figures.
TEST(JackPropertiesDialog, TheReportSpeaksTheLoadedLanguage) {
  check::GuiApp();
  JackServer server({.capture = 2, .playback = 2});
  TSAA_REQUIRE_JACK_SERVER(server);
  // Reads the available language files from the program's Language folder.
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  // Restores English on every way out of the test, including a failed ASSERT, so later tests do
  // not run in Russian.
  struct EnglishAfterwards {
    ~EnglishAfterwards() { LoadLanguage(FindLanguage("English")); }
  } restore;
  ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
  DeviceEvents events;
  CJackDevice device(&events, server.name());
  CJackPropertiesDlg dialog(device);
  const std::string russian = qobject_cast<QTextEdit*>(dialog.control(kIdJackReport))->toPlainText().toStdString();
  // The report's opening lines with the device name and the 2 + 2 channels, in Russian.
  const std::string head =
      "Устройство: " + server.name() + "\n\nВозможности:\nВходные каналы: 2\nВыходные каналы: 2\n\n";
  EXPECT_EQ(russian.substr(0, head.size()), head) << russian;
  for (const char* line : {"Режим реального времени - выкл.\n", " 8000 Гц -  не поддерживается\n",
                           "Входные каналы:\n канал: 0 (system:capture_1) - 32 bit float mono audio\n",
                           " канал: 1 (system:playback_2) - 32 bit float mono audio\n"})
    EXPECT_NE(russian.find(line), std::string::npos) << line << "\n" << russian;
  // Built while Russian is loaded, and still English.
  const std::string english = JackDriverReport(server.name());
  EXPECT_EQ(english.rfind("Device: " + server.name() + "\n\nFeatures:\nInput channels: 2\n", 0), 0u) << english;
  // Both reports have the same number of lines, so the translation only changes their words.
  EXPECT_EQ(std::count(russian.begin(), russian.end(), '\n'), std::count(english.begin(), english.end(), '\n'));
}

// The main window's hook: the properties command opens the dialog for a JACK
// entry, and a new selection resets the channels.
TEST(JackPropertiesDialog, PropertiesCommandOfAJackEntryOpensIt) {
  check::GuiApp();
  JackServer server;
  TSAA_REQUIRE_JACK_SERVER(server);
  DeviceEvents events;
  AudioDeviceManager manager(&events);
  std::vector<std::unique_ptr<CAbstractDevice>> kinds;
  // One JACK device, on the private server, as the only device kind.
  kinds.push_back(std::make_unique<CJackDevice>(&events, server.name()));
  // Raw pointer taken before the move. The unique_ptr hands the object over but does not move it,
  // so the pointer stays valid while the manager holds it.
  auto* jack = static_cast<CJackDevice*>(kinds.back().get());
  manager.BuildDeviceLists(std::move(kinds));
  ASSERT_EQ(manager.outputCount(), 1);
  // Values away from what a new selection sets, so that the reset below can be seen.
  jack->inputLeft = 1, jack->outputRight = 0;
  // A new selection resets the channels: inputLeft 1 → 0 and outputRight 0 → 1.
  JackSelectionChanged(manager, 0, 0);
  EXPECT_EQ(jack->inputLeft, 0);
  EXPECT_EQ(jack->outputRight, 1);

  bool shown = false;
  // The zero-delay timer fires only when events are processed, while the properties dialog is up.
  // It then picks a visible properties dialog among the top-level widgets.
  QTimer::singleShot(0, [&] {
    CJackPropertiesDlg* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<CJackPropertiesDlg*>(w); d && d->isVisible()) dialog = d;
    // If no dialog is visible, `shown` stays false and the check after the call fails.
    if (!dialog) return;
    shown = true;
    Combo(*dialog, kIdJackInput1)->setCurrentIndex(1);
    // accept() closes the dialog, so ShowDeviceProperties returns with the new input choice.
    dialog->accept();
  });
  manager.ShowDeviceProperties();
  EXPECT_TRUE(shown);
  // Index 1, chosen in the dialog, is now the left input.
  EXPECT_EQ(jack->inputLeft, 1);
}

}  // namespace
}  // namespace tsaa
