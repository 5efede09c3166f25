// SPDX-License-Identifier: GPL-3.0-or-later
// The live analyzer window on a private PulseAudio null sink: it plays the
// generator on ALSA's "default" and reads it back from the sink's monitor,
// follows a change of the generator while running, saves the spectrum as PNG
// and CSV, and refuses to start while a measurement runs.

#include "app/windows/audio/live_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <cmath>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include "app/audio/device_events.h"
#include "app/audio/device_manager.h"
#include "app/base/language.h"
#include "app/run/live_texts.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/windows/shell/gui_interaction.h"
#include "app/windows/shell/main_window.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/pulse_server.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

const auto* const g_env = check::AddProcessPulseServer();

bool WaitFor(const std::function<bool()>& done, double seconds) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

class LiveWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    check::GuiApp();
    ASSERT_NE(check::ProcessPulseServer(), nullptr) << "pulseaudio is not installed";
    TSAA_REQUIRE_PULSE_SERVER(*check::ProcessPulseServer());
    manager_ = std::make_unique<AudioDeviceManager>(&events_);
    manager_->BuildDeviceLists(44100);
    ASSERT_GT(manager_->outputCount(), 0);
    ASSERT_GT(manager_->inputCount(), 0);
    manager_->output = StreamFormat{44100, 24, 2, 0, 0};  // entry 0: ALSA's "default", the null sink
    manager_->input = StreamFormat{44100, 24, 2, 0, 0};   // and its monitor
  }
  DeviceEvents events_;
  std::unique_ptr<AudioDeviceManager> manager_;
};

TEST_F(LiveWindowTest, PlaysReadsBackFollowsChangesAndSavesTheSpectrum) {
  bool measuring = false;
  auto* w = new CLiveWindow(nullptr, *manager_, [&] { return !measuring; });
  w->fftList()->setCurrentIndex(w->fftList()->findData(16384));
  measuring = true;
  EXPECT_FALSE(w->Start());
  EXPECT_EQ(w->statusLabel()->text(), "The live analyzer cannot start while a measurement runs.");
  measuring = false;

  bool announced = false;
  QObject::connect(w, &CLiveWindow::runningChanged, [&](bool running) { announced = running; });
  ASSERT_TRUE(w->Start()) << w->statusLabel()->text().toStdString();
  EXPECT_TRUE(announced);
  EXPECT_EQ(w->startButton()->text(), "Stop");
  EXPECT_FALSE(w->playBox()->isEnabled());
  auto shows = [&](CLiveWindow::Readout r, const char* text) {
    return w->readout(0, r)->text() == text && w->readout(1, r)->text() == text;
  };
  ASSERT_TRUE(WaitFor([&] { return shows(CLiveWindow::kFrequency, "1000.00 Hz"); }, 30))
      << w->readout(0, CLiveWindow::kFrequency)->text().toStdString();
  EXPECT_TRUE(WaitFor([&] { return shows(CLiveWindow::kLevel, "-6.00 dBFS"); }, 10))
      << w->readout(0, CLiveWindow::kLevel)->text().toStdString();

  // A change while it plays: the readout follows, the stream goes on.
  w->frequencyBox()->setValue(2500.0);
  w->levelBox()->setValue(-12.0);
  EXPECT_TRUE(WaitFor([&] { return shows(CLiveWindow::kFrequency, "2500.00 Hz") && shows(CLiveWindow::kLevel, "-12.00 dBFS"); }, 30))
      << w->readout(0, CLiveWindow::kFrequency)->text().toStdString() << " "
      << w->readout(0, CLiveWindow::kLevel)->text().toStdString();
  EXPECT_EQ(w->readout(0, CLiveWindow::kImd)->text(), "-");  // one tone: no IMD

  const std::string dir = check::tempDir("live-window");
  ASSERT_TRUE(w->SaveSpectrum(dir + "/live.png"));
  EXPECT_EQ(check::readFile(dir + "/live.png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const std::string csv = check::readFile(dir + "/live.csv");
  const size_t lines = size_t(std::count(csv.begin(), csv.end(), '\n'));
  EXPECT_GE(lines, 16384u / 2) << csv.substr(0, 200);  // a row per bin shown, and the heading

  w->Stop();
  EXPECT_FALSE(w->running());
  EXPECT_FALSE(announced);
  EXPECT_EQ(w->startButton()->text(), "Start");
  EXPECT_TRUE(w->playBox()->isEnabled());
  w->close();
}

// A device the live streams cannot use is refused with the reason, never a crash.
TEST_F(LiveWindowTest, NoInputRefusedWithItsReason) {
  manager_->input.deviceIndex = manager_->inputCount() + 3;
  auto* w = new CLiveWindow(nullptr, *manager_, {});
  EXPECT_FALSE(w->Start());
  EXPECT_EQ(w->statusLabel()->text(), "No input device is chosen.");
  EXPECT_FALSE(w->running());
  w->close();
}

// The loaded language says why it does not start, the figure in its place,
// and names the spectrum's file it proposes.
TEST_F(LiveWindowTest, ARefusalAndTheProposedFileSpeakTheLoadedLanguage) {
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  struct EnglishAfterwards {
    ~EnglishAfterwards() { LoadLanguage(FindLanguage("English")); }
  } restore;
  ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
  auto* w = new CLiveWindow(nullptr, *manager_, {});
  w->frequencyBox()->setValue(30000.0);  // above 0.45 x 44100 Hz
  EXPECT_FALSE(w->Start());
  const std::string russian = Lng(said::kGeneratorFrequency.slot);
  ASSERT_FALSE(russian.empty());
  EXPECT_EQ(w->statusLabel()->text().toStdString(), WithArgument(russian, "19845"));
  EXPECT_NE(w->statusLabel()->text().toStdString().find("19845"), std::string::npos);
  EXPECT_FALSE(w->running());
  manager_->input.deviceIndex = manager_->inputCount() + 3;
  EXPECT_FALSE(w->Start());
  EXPECT_EQ(w->statusLabel()->text().toStdString(), Lng(said::kLiveNoInput.slot));

  check::RecordingInteraction ui;
  SetGraphWindowInteraction(&ui);
  QPushButton* save = nullptr;
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == ui::texts::kSaveSpectrum.text()) save = b;
  ASSERT_NE(save, nullptr);
  save->click();  // no answer: cancelled
  SetGraphWindowInteraction(nullptr);
  ASSERT_EQ(ui.fileRequests.size(), 1u);
  EXPECT_EQ(ui.fileRequests[0].title, Lng(ui::texts::kSaveSpectrum.slot));
  EXPECT_EQ(ui.fileRequests[0].defaultName, Lng(ui::texts::kSpectrumTitle.slot) + ".png");
  EXPECT_NE(Lng(ui::texts::kSpectrumTitle.slot), ui::texts::kSpectrumTitle.english);
  w->close();
}

// From the main window: its devices, and no measurement while it runs (the
// run buttons are off, and a run asked for anyway is refused with a message).
TEST_F(LiveWindowTest, MainWindowOpensItAndNoMeasurementStartsWhileItRuns) {
  ui::MainWindowConfig config;
  config.settingsPath = check::tempDir("live-main") + "/Tsaa.conf";
  config.languageFolder = check::binDir() + "/Language";
  config.libraryPath = check::libraryPath();
  config.showSplash = false;
  ui::CTsaaDlg window(config);
  ASSERT_TRUE(window.Initialize());
  std::vector<QString> boxes;
  window.gui().onMessageBox = [&](QMessageBox& box) {
    boxes.push_back(box.text());
    QTimer::singleShot(0, &box, [&box] {
      if (QAbstractButton* b = box.defaultButton() ? box.defaultButton() : box.buttons().value(0)) b->click();
    });
  };
  window.OpenLiveAnalyzer();
  CLiveWindow* live = window.liveWindow();
  ASSERT_NE(live, nullptr);
  window.OpenLiveAnalyzer();  // one window at a time
  EXPECT_EQ(window.liveWindow(), live);
  ASSERT_TRUE(live->Start()) << live->statusLabel()->text().toStdString();
  EXPECT_TRUE(window.liveRunning());
  auto* loopback = window.findChild<QToolButton*>(QStringLiteral("c%1").arg(ui::kIdLoopback));
  ASSERT_NE(loopback, nullptr);
  EXPECT_FALSE(loopback->isEnabled());
  window.RunLoopback();
  EXPECT_FALSE(window.runActive());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The live analyzer is running. Stop it before a measurement.");
  live->Stop();
  EXPECT_FALSE(window.liveRunning());
  EXPECT_TRUE(loopback->isEnabled());
  live->close();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tsaa
