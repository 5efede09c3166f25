// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML report is written by a worker: the windows keep turning their
// event loop, the progress window's Cancel button stops it and leaves nothing
// behind, a finished report is the same page as one written in place, and
// the end offers to open the report or its folder.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/base/global_options.h"
#include "app/base/job_texts.h"
#include "app/report/html_report.h"
#include "app/windows/results/html_options_dialog.h"
#include "app/windows/results/recent_folders_dialog.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/results/slot_choosers.h"
#include "app/windows/run/progress_window.h"
#include "app/windows/shell/gui_interaction.h"
#include "core/result_fixture.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa::ui {
namespace {

// The real progress window, whose Cancel button the "user" clicks when the
// window shows its `clickAt`-th status line (0: never).
class ClickingProgress : public ProgressDisplay {
 public:
  ClickingProgress(int clickAt, std::vector<std::string>& statuses) : clickAt_(clickAt), statuses_(statuses) {}
  void setStatus(const std::string& text) override {
    real_.setStatus(text);
    statuses_.push_back(text);
    if (int(statuses_.size()) == clickAt_) QTest::mouseClick(real_.window()->cancelButton(), Qt::LeftButton);
  }
  void setPercent(int percent) override { real_.setPercent(percent); }
  void enableCancel(bool enable) override { real_.enableCancel(enable); }
  void close() override { real_.close(); }
  void setCancelHandler(std::function<void()> handler) override { real_.setCancelHandler(std::move(handler)); }

 private:
  ProgressWindowDisplay real_{nullptr};
  int clickAt_;
  std::vector<std::string>& statuses_;
};

struct Interaction : check::RecordingInteraction {
  int clickAt = 0;
  std::vector<std::string> statuses;
  std::vector<std::pair<std::string, std::string>> offers;
  std::unique_ptr<ProgressDisplay> openProgress(const std::string&) override {
    return std::make_unique<ClickingProgress>(clickAt, statuses);
  }
  void offerToOpen(const std::string& text, const std::string& path) override { offers.emplace_back(text, path); }
};

struct LongJobs : ::testing::Test {
  void SetUp() override {
    check::GuiApp();
    SetModalDialogHook([](QDialog& d) { QTimer::singleShot(0, &d, [&d] { d.accept(); }); });  // report options: OK
    window = std::make_unique<CResultsDlg>(nullptr, ui);
    window->show();
    ASSERT_TRUE(window->StoreResults(fixture::FullSlot("[ALSA] Card"), {}, "[ALSA] Card", false));
    QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
    ticker.start(0);
  }
  void TearDown() override {
    SetModalDialogHook({});
    window->setAskBeforeClose(0);
  }
  Interaction ui;
  std::unique_ptr<CResultsDlg> window;
  QTimer ticker;  // counts the turns of the windows' event loop
  int ticks = 0;
};

std::string Read(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

TEST_F(LongJobs, CancelInTheProgressWindowStopsTheReportAndLeavesNothing) {
  const std::string folder = check::tempDir("long_jobs_cancel");
  const std::string path = folder + "/cancelled.htm";
  ui.clickAt = 2;
  ui.fileAnswers = {path};
  int ticksBefore = ticks;
  window->MakeReport();
  // The click came at the second status line; the job stopped at its next step.
  ASSERT_EQ(ui.statuses.size(), 2u);
  EXPECT_EQ(ui.statuses[0], "Generating HTML file...");
  EXPECT_GT(ticks, ticksBefore);  // the loop turned while the report was written
  EXPECT_TRUE(std::filesystem::is_empty(folder));  // no page, no image folder, no part file
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
  EXPECT_TRUE(ui.offers.empty());
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(OpenProgressWindow(), nullptr);
}

TEST_F(LongJobs, AFinishedReportIsThePageWrittenInPlaceAndIsOfferedToOpen) {
  const std::string folder = check::tempDir("long_jobs_done");
  const std::string path = folder + "/worker.htm";
  ui.fileAnswers = {path};
  window->MakeReport();
  ASSERT_TRUE(std::filesystem::exists(path)) << (ui.messages.empty() ? "" : ui.messages.front().text);
  EXPECT_GT(ui.statuses.size(), 5u);  // one line per graph
  ASSERT_EQ(ui.offers.size(), 1u);
  EXPECT_EQ(ui.offers[0].first, std::string(kReportSaved) + "\n" + path);
  EXPECT_EQ(ui.offers[0].second, path);

  // The same slot written on this thread gives the same bytes, images included.
  check::RecordingInteraction plain;
  const ResultSet slot = fixture::FullSlot("[ALSA] Card");
  const ReportSlot report{&slot, {}, "[ALSA] Card"};
  const std::string here = folder + "/here.htm";
  ASSERT_TRUE(WriteSlotReport(here, report, SlotReportDefaults("[ALSA] Card", window->samplingMode(0).toStdString()), Options(), plain));
  std::string expected = Read(here);
  // The page names its own image folder.
  for (size_t at = expected.find("here/"); at != std::string::npos; at = expected.find("here/", at))
    expected.replace(at, 5, "worker/");
  EXPECT_EQ(Read(path), expected);
  for (const auto& image : std::filesystem::directory_iterator(folder + "/here"))
    EXPECT_EQ(Read(image.path().string()), Read(folder + "/worker/" + image.path().filename().string()))
        << image.path();
}

TEST(OfferToOpen, OpensTheReportOrItsFolderAndAWavFileOnlyByItsFolder) {
  check::GuiApp();
  RecentFolders recent;
  GuiInteraction gui(nullptr, recent);
  std::vector<QUrl> opened;
  gui.openUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  QString press;
  QStringList buttons;
  gui.onMessageBox = [&](QMessageBox& box) {
    buttons.clear();
    for (QAbstractButton* b : box.buttons()) buttons << b->text();
    buttons.sort();
    QTimer::singleShot(0, &box, [&box, &press] {
      for (QAbstractButton* b : box.buttons())
        if (b->text() == press) b->click();
    });
  };
  press = kOpenReport;
  gui.offerToOpen("The HTML report is saved:\n/tmp/a/report.htm", "/tmp/a/report.htm");
  press = kOpenFolder;
  gui.offerToOpen("The HTML report is saved:\n/tmp/a/report.htm", "/tmp/a/report.htm");
  EXPECT_EQ(buttons, (QStringList{kClose, kOpenFolder, kOpenReport}));
  press = kClose;
  gui.offerToOpen("The WAV file is saved:\n/tmp/b/signal.wav", "/tmp/b/signal.wav");
  EXPECT_EQ(buttons, (QStringList{kClose, kOpenFolder}));
  EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile("/tmp/a/report.htm"), QUrl::fromLocalFile("/tmp/a")}));
}

}  // namespace
}  // namespace tsaa::ui
