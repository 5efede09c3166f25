// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's keys and its quit question: Enter in an option editor
// commits the value and starts nothing, each shortcut runs its command, and
// closing with results that were not saved asks Save / Discard / Cancel.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "app/base/global_options.h"
#include "app/base/slot_text.h"
#include "app/results/result_file.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/results/slot_choosers.h"
#include "app/windows/run/options_tree.h"
#include "app/windows/shell/gui_interaction.h"
#include "app/windows/shell/main_window.h"
#include "core/result_fixture.h"
#include "gui/gui_app.h"
#include "gui/main_window_fixture.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa::ui {
namespace {

using check_main::SettingsFile;
using check_main::TestConfig;

// Every modal dialog of the results window: its title recorded, then
// accepted or rejected.
struct ModalAnswers {
  QStringList titles;
  bool accept = false;
  ModalAnswers() {
    SetModalDialogHook([this](QDialog& d) {
      titles << d.windowTitle();
      QTimer::singleShot(0, &d, [this, &d] { accept ? d.accept() : d.reject(); });
    });
  }
  ~ModalAnswers() { SetModalDialogHook({}); }
};

class ShellCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { check::GuiApp(); }

  // The window shown and active, answering through `rec`.
  std::unique_ptr<CTsaaDlg> Open(const char* name) {
    MainWindowConfig config = TestConfig(SettingsFile(name));
    config.interaction = &rec;
    config.showSplash = false;
    auto window = std::make_unique<CTsaaDlg>(std::move(config));
    EXPECT_TRUE(window->Initialize());
    window->show();
    Activate(*window);
    return window;
  }
  static void Activate(QWidget& w) {
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  // The results window of `window` holding one unsaved measurement.
  CResultsDlg* ResultsWithMeasurement(CTsaaDlg& window) {
    CResultsDlg* results = OpenResultsWindow(&window, rec, nullptr);
    EXPECT_TRUE(results->StoreResults(fixture::FullSlot("Card"), {}, "Card", false));
    results->setAskBeforeClose(1);
    return results;
  }

  check::RecordingInteraction rec;
};

TEST_F(ShellCommandsTest, EnterInAnOptionEditorCommitsTheValueAndStartsNothing) {
  auto window = Open("shell_enter");
  COptionsTree& tree = *window->optionsTree();
  auto* edit = qobject_cast<QLineEdit*>(tree.itemWidget(tree.childItem(4, 0), 1));  // FR_LF
  ASSERT_TRUE(edit);
  auto* modes = qobject_cast<QPushButton*>(window->control(kIdModes));
  auto* ping = qobject_cast<QPushButton*>(window->control(kIdPing));
  QSignalSpy modesClicked(modes, &QPushButton::clicked);
  QSignalSpy pingClicked(ping, &QPushButton::clicked);
  // Were a dialog to open after all, it would be closed rather than hang the test.
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  guard.start(200);

  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "30");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(tree.cellText(4, 0), "30");
  window->ApplyOptions();
  EXPECT_FLOAT_EQ(Options().frLow, 30.0f);
  QTest::keyClick(edit, Qt::Key_Enter);  // the keypad's key too
  // Enter on a focused button or on the window itself starts nothing either.
  ping->setFocus();
  QTest::keyClick(ping, Qt::Key_Return);
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(modesClicked.count(), 0);
  EXPECT_EQ(pingClicked.count(), 0);
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
    EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
  }
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(ShellCommandsTest, EachShortcutRunsItsCommandAndItsTooltipNamesIt) {
  auto window = Open("shell_keys");
  ModalAnswers modals;

  // Ctrl+S and Ctrl+P without a results window: nothing to save or report.
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].text, "No data to save.");
  EXPECT_EQ(rec.messages[1].text, "No test data available.");

  // Ctrl+O: the results window's open dialog.
  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(rec.fileRequests.size(), 1u);
  EXPECT_EQ(rec.fileRequests[0].title, "Load test results");
  EXPECT_FALSE(rec.fileRequests[0].save);
  CResultsDlg* results = ResultsWindow();
  ASSERT_TRUE(results);
  ASSERT_TRUE(results->StoreResults(fixture::FullSlot("Card"), {}, "Card", false));

  // Ctrl+S and Ctrl+P with results: the save texts dialog and the report options.
  Activate(*window);
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  Activate(*window);
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(modals.titles.size(), 2u);
  EXPECT_EQ(modals.titles[0], SlotText(118, "Saved SAV file"));
  EXPECT_EQ(modals.titles[1], SlotText(128, "HTML report options"));

  // F1: the About box.
  Activate(*window);
  QString about;
  QTimer::singleShot(0, [&about] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      about = modal->windowTitle();
      modal->close();
    }
  });
  QTest::keyClick(window.get(), Qt::Key_F1);
  EXPECT_EQ(about, "About Tessaro Audio Analyzer");

  // F5 repeats the kind of the last run: here the analysis of a WAV file.
  EXPECT_EQ(window->lastRunKind(), 0);
  window->AnalyzeWavFile();
  ASSERT_EQ(rec.fileRequests.size(), 2u);
  EXPECT_EQ(rec.fileRequests[1].title, "Analyze WAV file with test signal");
  Activate(*window);
  QTest::keyClick(window.get(), Qt::Key_F5);
  ASSERT_EQ(rec.fileRequests.size(), 3u);
  EXPECT_EQ(rec.fileRequests[2].title, "Analyze WAV file with test signal");

  // Tooltips name the keys.
  EXPECT_TRUE(window->control(kIdAnalyzeWav)->toolTip().endsWith(" (F5)"));
  EXPECT_FALSE(window->control(kIdLoopback)->toolTip().contains("F5"));
  EXPECT_TRUE(window->control(kIdLoadResults)->toolTip().endsWith(" (Ctrl+O)"));
  EXPECT_TRUE(window->control(kIdAbout)->toolTip().contains(" (F1)"));
  EXPECT_TRUE(window->control(kIdAbout)->toolTip().contains(" (Ctrl+Q)"));
  EXPECT_TRUE(results->commandButton(CResultsDlg::kIdLoad)->toolTip().endsWith(" (Ctrl+O)"));
  EXPECT_TRUE(results->commandButton(CResultsDlg::kIdSave)->toolTip().endsWith(" (Ctrl+S)"));
  EXPECT_TRUE(results->commandButton(CResultsDlg::kIdReport)->toolTip().endsWith(" (Ctrl+P)"));
  EXPECT_TRUE(results->undoButton()->toolTip().endsWith(" (Ctrl+Z)"));

  // Ctrl+Q: results stored without a measurement do not ask; the window closes.
  Activate(*window);
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ShellCommandsTest, QuitQuestionSaveDiscardAndCancelDoWhatTheySay) {
  const std::string folder = check::tempDir("shell_quit");
  struct Case {
    const char* what;
    QMessageBox::StandardButton button;
    bool fileChosen;   // the save dialog's answer
    bool closes;
    bool fileWritten;
  };
  const Case cases[] = {
      {"Cancel keeps everything", QMessageBox::Cancel, true, false, false},
      {"Discard closes without saving", QMessageBox::Discard, true, true, false},
      {"Save writes the slot, then closes", QMessageBox::Save, true, true, true},
      {"Save cancelled in the file dialog keeps the window", QMessageBox::Save, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto window = Open("shell_quit_case");
    CResultsDlg* results = ResultsWithMeasurement(*window);
    ModalAnswers modals;
    modals.accept = true;  // the saved-file texts
    const std::string path = folder + "/case" + std::to_string(n++) + ".sav";
    rec.fileAnswers = {c.fileChosen ? std::optional<std::string>(path) : std::nullopt};
    QStringList asked;
    window->gui().onMessageBox = [&asked, &c](QMessageBox& box) {
      asked << box.windowTitle() + "|" + box.text();
      QTimer::singleShot(0, &box, [&box, &c] { box.button(c.button)->click(); });
    };
    window->close();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Quit|Some results in the results window were not saved. Save them before quitting?");
    EXPECT_EQ(!window->isVisible(), c.closes);
    EXPECT_EQ(std::filesystem::exists(path), c.fileWritten);
    EXPECT_TRUE(results->slotFilled(0));  // nothing is lost while the window stays
    if (c.fileWritten) {
      ResultSet loaded;
      PolarityFlags flags;
      ASSERT_TRUE(ReadResultFile(path, loaded, flags, nullptr, {}).ok());
      EXPECT_EQ(loaded.get(0)->Summary(), results->slot(0).get(0)->Summary());
      EXPECT_FALSE(results->hasUnsavedResults());
    }
    results->setAskBeforeClose(0);
  }
}

TEST_F(ShellCommandsTest, NoQuitQuestionWhenTheResultsWindowWouldNotAskOrAllIsSaved) {
  const std::string path = check::tempDir("shell_quit_saved") + "/saved.sav";
  for (const bool saveFirst : {false, true}) {
    SCOPED_TRACE(saveFirst ? "every slot saved" : "the close question switched off");
    auto window = Open("shell_quit_quiet");
    CResultsDlg* results = ResultsWithMeasurement(*window);
    ModalAnswers modals;
    modals.accept = true;
    if (saveFirst) {
      rec.fileAnswers = {path};
      results->SaveResults();
      ASSERT_TRUE(std::filesystem::exists(path));
    } else {
      results->setAskBeforeClose(0);
    }
    EXPECT_EQ(results->hasUnsavedResults(), !saveFirst);
    int boxes = 0;
    window->gui().onMessageBox = [&boxes](QMessageBox& box) {
      ++boxes;
      QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Cancel)->click(); });
    };
    window->close();
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(window->isVisible());
    results->setAskBeforeClose(0);
  }
}

}  // namespace
}  // namespace tsaa::ui
