// SPDX-License-Identifier: GPL-3.0-or-later
// The results window: storing into slots (Add and Clear), the sampling-mode
// lines, the graph buttons and the context menu, save and load of a slot, a
// microphone file against a slot, the subtraction, the report command and the
// close confirmation. Every modal dialog is answered by a script.

#include "app/windows/results/results_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/base/language.h"
#include "app/results/result_file.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/results/slot_operations.h"
#include "app/run/run_texts.h"
#include "app/windows/results/detail_dialogs.h"
#include "app/windows/results/html_options_dialog.h"
#include "app/windows/results/rating_band.h"
#include "app/windows/results/slot_choosers.h"
#include "core/result_fixture.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa::ui {
namespace {

using Answer = std::function<void(QDialog&)>;

// Answers the window's modal dialogs in order; without a script, Cancel.
struct DialogScript {
  // Scripted responses, consumed front first, one per modal dialog the window shows.
  std::deque<Answer> answers;
  // The dialogId property of every dialog shown, in order, so a test can check which dialogs came
  // up and how many.
  std::vector<int> ids;
  std::vector<QString> titles;
  // The hook captures this, so it is installed here and cleared in the destructor; a hook left
  // behind would write into a dead script.
  DialogScript() {
    SetModalDialogHook([this](QDialog& d) {
      ids.push_back(d.property("dialogId").toInt());
      titles.push_back(d.windowTitle());
      // Once the queue is empty every further dialog is rejected, so a dialog no test expects
      // behaves as Cancel.
      Answer a = answers.empty() ? Answer([](QDialog& x) { x.reject(); }) : answers.front();
      if (!answers.empty()) answers.pop_front();
      // The answer runs from a zero-delay timer rather than inside the hook, so it acts on a later
      // pass of the event loop; the dialog is the timer's context, so the call is dropped if the
      // dialog is destroyed first.
      QTimer::singleShot(0, &d, [a, &d] { a(d); });
    });
  }
  // Removes the hook, so dialogs shown after this fixture are not answered by it.
  ~DialogScript() { SetModalDialogHook({}); }
};

Answer Accept() {
  return [](QDialog& d) { d.accept(); };
}
Answer Reject() {
  return [](QDialog& d) { d.reject(); };
}
// Selects one row of the dialog's list and presses OK.
Answer PickRow(int row) {
  return [row](QDialog& d) {
    // The slot choosers' list widget is found by its object name "c1061".
    auto* list = d.findChild<QListWidget*>(QStringLiteral("c1061"));
    // ASSERT_TRUE inside this lambda only returns from the lambda, leaving the dialog unanswered.
    ASSERT_TRUE(list);
    // Clears any preselected row first, so exactly the requested row is selected when OK is
    // pressed.
    list->clearSelection();
    list->item(row)->setSelected(true);
    d.accept();
  };
}

// Builds a set holding clones of only the listed positions of a full fixture slot; every other
// position stays empty and the fixture's own results are not shared.
ResultSet Only(std::initializer_list<int> positions, const char* name) {
  ResultSet full = fixture::FullSlot(name);
  ResultSet out;
  for (int p : positions) out.put(full.get(p)->Clone());
  return out;
}

// Counts the spectrum windows now open; tests compare it before and after a command to see whether
// a graph opened.
size_t OpenGraphs() { return CSpectrumWindow::OpenWindows().size(); }

void CloseGraphs() {
  // Deletes every open graph window, so a test never sees graphs left by an earlier one.
  for (CSpectrumWindow* w : CSpectrumWindow::OpenWindows()) delete w;
}

struct ResultsWindowTest : ::testing::Test {
  void SetUp() override {
    // Makes sure the application object exists before any widget is created.
    check::GuiApp();
    // window is a QPointer, so it turns null by itself when the window deletes itself, as after an
    // accepted close.
    window = new CResultsDlg(nullptr, ui);
    window->show();
  }
  void TearDown() override {
    CloseGraphs();
    // The window may already be gone when a test has closed it.
    if (window) {
      // Turns the close question off before deleting, so teardown brings up no confirmation dialog
      // for the script to answer.
      window->setAskBeforeClose(0);
      delete window.data();
    }
  }
  // Stores without any dialog (ask off, an empty slot exists).
  void Fill(const ResultSet& set, const char* name) { ASSERT_TRUE(window->StoreResults(set, {}, name, false)); }
  const std::vector<check::RecordedMessage>& messages() const { return ui.messages; }
  // Gives an empty string when no message has been recorded yet.
  std::string LastMessage() const { return ui.messages.empty() ? "" : ui.messages.back().text; }

  // Records every message and file request and hands out the queued file answers; the window holds
  // it, so the window is deleted in TearDown before the fixture and its members go away.
  check::RecordingInteraction ui;
  DialogScript script;
  QPointer<CResultsDlg> window;
};

// A fresh window has four empty slots whose select boxes stay disabled and unchecked until filled,
// and name edits limited to 126 characters.
TEST_F(ResultsWindowTest, StartsEmptyWithDisabledSelectBoxesAndLanguageDefaults) {
  EXPECT_EQ(window->windowTitle(), "Test results");
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(window->nameEdit(s)->text(), "[Empty]");
    EXPECT_FALSE(window->selectBox(s)->isEnabled());
    EXPECT_FALSE(window->selectBox(s)->isChecked());
    EXPECT_EQ(window->modeLabel(s)->text(), "");
    EXPECT_EQ(window->nameEdit(s)->maxLength(), 126);
  }
  EXPECT_EQ(window->graphButton(0)->objectName(), "c1075");
  EXPECT_EQ(window->cell(6, 2)->objectName(), "c1152");
  EXPECT_EQ(window->graphButton(8)->toolTip(), "Show spectrum graph");
}

// Slot 0 holds rows 0 and 1 named "Old card"; storing a lone noise result with ask on brings the
// slot chooser (id 151), which proposes the first empty slot 1, but row 0 is picked, so the blend
// question (id 1361) follows: Accept adds and keeps row 0, Reject clears it away.
TEST_F(ResultsWindowTest, AddMergesAndClearReplacesInAFilledSlot) {
  struct Case {
    const char* what;
    Answer blend;
    bool frKept;
  };
  for (const Case& c : {Case{"Add", Accept(), true}, Case{"Clear", Reject(), false}}) {
    SCOPED_TRACE(c.what);
    // Each case starts from a freshly built window, so the first case's store does not affect the
    // second.
    TearDown();
    SetUp();
    Fill(Only({0, 1}, "Old card"), "Old card");
    const std::string oldNoise = window->slot(0).get(1)->Summary();

    script.answers = {[](QDialog& d) {
                        auto* dlg = qobject_cast<CSelectSlotDlg*>(&d);
                        ASSERT_TRUE(dlg);
                        EXPECT_EQ(dlg->slot(), 1);  // the first empty slot
                        EXPECT_EQ(dlg->name(), "New card");
                        EXPECT_EQ(dlg->list()->item(0)->text(), "1: Old card");
                        EXPECT_EQ(dlg->list()->item(3)->text(), "4: [Empty]");
                        PickRow(0)(d);
                      },
                      c.blend};
    ResultSet noise = Only({1}, "whatever");
    // The polarity flags {1, 0} and the new name are applied to the target slot along with the
    // results; true asks for the chooser.
    ASSERT_TRUE(window->StoreResults(noise, {1, 0}, "New card", true));
    EXPECT_EQ(script.ids, (std::vector<int>{151, 1361}));
    script.ids.clear();

    const ResultSet& s = window->slot(0);
    ASSERT_TRUE(s.get(1));
    EXPECT_EQ(s.get(1)->Name(), "New card");
    // Both sets come from the same fixture, so the stored noise keeps the same summary and only
    // its name changes.
    EXPECT_EQ(s.get(1)->Summary(), oldNoise);
    EXPECT_EQ(bool(s.get(0)), c.frKept);
    if (c.frKept) {
      EXPECT_EQ(s.get(0)->Name(), "Old card");
    }
    EXPECT_EQ(s.count(), c.frKept ? 2 : 1);
    EXPECT_EQ(window->nameEdit(0)->text(), "New card");
    EXPECT_EQ(window->cell(0, 0)->text().isEmpty(), !c.frKept);
    EXPECT_EQ(window->polarity(0), (PolarityFlags{1, 0}));
    EXPECT_TRUE(window->selectBox(0)->isChecked());
    // Slot 1, the one the chooser proposed, stays empty because row 0 was picked instead.
    EXPECT_FALSE(window->slotFilled(1));
    // The caller's results stay its own.
    EXPECT_EQ(noise.get(1)->Name(), "whatever");
  }
}

TEST_F(ResultsWindowTest, SlotDialogInsistsOnASelectionAndCancelStoresNothing) {
  // All four slots are filled, so no empty slot is left to store into silently.
  for (int s = 0; s < 4; ++s) Fill(Only({0}, "Card"), "Card");
  // No empty slot: the dialog comes even without ask, with nothing selected.
  script.answers = {[this](QDialog& d) {
                      auto* dlg = qobject_cast<CSelectSlotDlg*>(&d);
                      ASSERT_TRUE(dlg);
                      EXPECT_EQ(dlg->slot(), -1);
                      // OK with no selection is refused: the dialog stays open and the user is
                      // told to select a slot.
                      dlg->accept();
                      EXPECT_TRUE(dlg->isVisible());
                      EXPECT_EQ(LastMessage(), "Please select the slot.");
                      dlg->reject();
                    }};
  // Cancel makes StoreResults return false, tells the user in an Info message, and leaves slot 0
  // with its single result.
  EXPECT_FALSE(window->StoreResults(Only({1}, "x"), {}, "x", false));
  EXPECT_EQ(LastMessage(), "Results were NOT stored.");
  EXPECT_EQ(ui.messages.back().caption, "Info");
  EXPECT_EQ(window->slot(0).count(), 1);
}

TEST_F(ResultsWindowTest, NameEditsRenameEveryResultOfTheSlot) {
  Fill(fixture::FullSlot("First"), "First");
  QLineEdit* edit = window->nameEdit(0);
  edit->setFocus();
  edit->selectAll();
  // Each typed character edits the name, and the new name is carried to all nine results of the
  // slot and to the slot's own name.
  QTest::keyClicks(edit, "Renamed");
  for (int r = 0; r < 9; ++r) EXPECT_EQ(window->slot(0).get(r)->Name(), "Renamed") << r;
  EXPECT_EQ(window->slotName(0), "Renamed");
}

// The sampling-mode line comes from the first present result of a slot, here row 1 since row 0 is
// absent: 33 bits at 48000 reads "32-bit, 48 kHz", 20 bits at 44100 leaves the bit depth out, 24
// bits at 96000 reads "24-bit, 96 kHz".
TEST_F(ResultsWindowTest, SamplingModeLineComesFromTheFirstResult) {
  struct Case {
    int bits;
    int rate;
    const char* text;
  };
  const Case cases[] = {{33, 48000, "32-bit, 48 kHz"}, {20, 44100, "44.1 kHz"}, {24, 96000, "24-bit, 96 kHz"}};
  int s = 0;
  for (const Case& c : cases) {
    ResultSet set = Only({1, 2, 3, 4, 5, 6, 7, 8}, "Card");  // rows 1 to 8 only
    for (int r = 1; r < 9; ++r) {
      set.get(r)->format.bits = c.bits;
      set.get(r)->format.sampleRate = c.rate;
    }
    // Each case lands in the next empty slot, 0, 1 and 2 in turn, so slot 3 stays empty with a
    // blank line.
    Fill(set, "Card");
    EXPECT_EQ(window->modeLabel(s)->text(), c.text) << c.bits;
    ++s;
  }
  EXPECT_EQ(window->modeLabel(3)->text(), "");
}

// A and B hold the same fixture data, and picking row 0 in both choosers subtracts slot 0 from
// itself, so every level becomes 0 dB and the rating is 0, shown as "Excellent" and "+0.00,
// +0.00".
TEST_F(ResultsWindowTest, SubtractingASlotFromItselfGivesAFlatExcellentResponse) {
  Fill(fixture::FullSlot("A"), "A");
  Fill(fixture::FullSlot("B"), "B");
  script.answers = {PickRow(0), PickRow(0)};
  window->SubtractResponses();
  EXPECT_EQ(script.titles, (std::vector<QString>{"Select the slot to be corrected", "Select the reference slot"}));
  EXPECT_EQ(LastMessage(), "Frequency responses were subtracted successfully.\nDo not apply this operation more than once!");
  const auto* fr = dynamic_cast<const TestDataFR*>(window->slot(0).get(0));
  ASSERT_TRUE(fr);
  for (const auto& row : fr->curves->levels)
    for (float v : row) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(fr->rating, 0);
  EXPECT_EQ(fr->RatingLabel(), "Excellent");
  EXPECT_EQ(window->cell(0, 0)->text(), "+0.00, +0.00");
  // The reference slot's cell still shows its own unchanged summary, and that summary is not the
  // flat one.
  EXPECT_EQ(window->cell(0, 1)->text().toStdString(), window->slot(1).get(0)->Summary());  // reference untouched
  EXPECT_NE(window->slot(1).get(0)->Summary(), "+0.00, +0.00");
  // The window is enabled again once the command has finished.
  EXPECT_TRUE(window->isEnabled());
}

// The bytes of a slot as a result file writes them.
std::string SlotBytes(const CResultsDlg& window, int s, const std::string& path) {
  EXPECT_TRUE(WriteResultFile(path, ResultFileHeader{}, window.slot(s), window.polarity(s)).ok());
  return check::readFile(path);
}

TEST_F(ResultsWindowTest, UndoBringsASubtractedOrCorrectedSlotBackBitExactly) {
  const std::string folder = check::tempDir("results_window_undo");
  const std::string mdf = folder + "/mic.mdf";
  std::ofstream(mdf) << "MDF v1\nVendor line\nCalibrated 2011\n  Model=M1\nSerial=0042\nSensitivity=12.5 mV/Pa\n"
                        "Temperature=20\nPoints=3\nIdx Freq dB Phase\n1 20 -2 0\n2 1000 0 0\n3 20000 -4 0\n";
  // The window is rebuilt with a pointer to the value 3, in the same way as the microphone-file
  // test below.
  int filter = 3;
  TearDown();
  window = new CResultsDlg(nullptr, ui, &filter);
  window->show();
  Fill(fixture::FullSlot("A"), "A");
  Fill(fixture::FullSlot("B"), "B");
  // A slightly different reference, so that the subtraction changes every point.
  const_cast<FRData*>(window->slot(1).get(0)->curveData())->levels[0][3] += 0.5f;
  // Before any command there is nothing to undo and the undo button is disabled.
  EXPECT_FALSE(window->canUndo());
  EXPECT_FALSE(window->undoButton()->isEnabled());
  const std::string before = SlotBytes(*window, 0, folder + "/before.sav");
  const std::string reference = SlotBytes(*window, 1, folder + "/reference.sav");
  const QString cellBefore = window->cell(0, 0)->text();

  // Slot 0 is corrected against slot 1, whose changed point makes the two slots differ.
  script.answers = {PickRow(0), PickRow(1)};
  window->SubtractResponses();
  ASSERT_TRUE(window->canUndo());
  EXPECT_NE(SlotBytes(*window, 0, folder + "/after.sav"), before);
  EXPECT_NE(window->cell(0, 0)->text(), cellBefore);
  window->undoButton()->click();
  EXPECT_EQ(SlotBytes(*window, 0, folder + "/undone.sav"), before);
  EXPECT_EQ(SlotBytes(*window, 1, folder + "/reference2.sav"), reference);
  EXPECT_EQ(window->cell(0, 0)->text(), cellBefore);
  // After one undo nothing more can be undone, even though the window has only ever run one
  // command.
  EXPECT_FALSE(window->canUndo());  // one level only

  // A microphone file stored into the filled slot 1 with "Clear": Ctrl+Z takes it back.
  script.answers = {PickRow(0), PickRow(1), Reject()};  // the paste question: Clear
  ui.fileAnswers = {mdf};
  // The file name is taken from the queued file answer, not from a real file dialog.
  window->LoadResults();
  ASSERT_EQ(window->slotName(1), "M1 #0042");
  ASSERT_EQ(window->slot(1).count(), 1);
  ASSERT_TRUE(window->canUndo());
  window->activateWindow();
  // The window must be active for the Ctrl+Z shortcut to reach it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window->slotName(1), "B");
  EXPECT_EQ(window->nameEdit(1)->text(), "B");
  // Undo brings slot 1 back under its old name and with bytes equal to the saved reference.
  EXPECT_EQ(SlotBytes(*window, 1, folder + "/reference3.sav"), reference);
  EXPECT_FALSE(window->canUndo());
}

TEST_F(ResultsWindowTest, SubtractRefusals) {
  // With one filled slot the subtraction refuses at once, before any chooser appears.
  Fill(fixture::FullSlot("A"), "A");
  window->SubtractResponses();
  EXPECT_EQ(LastMessage(),
            "At least 2 slots must be loaded.\nOne slot will be corrected.\nThe second one will be the reference slot.");
  ResultSet other = fixture::FullSlot("B");
  for (int r = 0; r < 9; ++r) other.get(r)->format.sampleRate = 48000;
  // Slot 1 has the other sampling rate and slot 2 holds only a noise result, so it has no
  // frequency response at row 0.
  Fill(other, "B");
  Fill(Only({1}, "C"), "C");
  struct Case {
    int corrected, reference;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, "Sampling rates do not match.\nCannot subtract frequency responses."},
      {2, 0, "No frequency response data to subtract."},
  };
  for (const Case& c : cases) {
    // An empty string stands in when the corrected slot has no result at row 0.
    const std::string before = window->slot(c.corrected).get(0) ? window->slot(c.corrected).get(0)->Summary() : "";
    script.answers = {PickRow(c.corrected), PickRow(c.reference)};
    window->SubtractResponses();
    EXPECT_EQ(LastMessage(), c.text);
    EXPECT_EQ(ui.messages.back().caption, "Info");
    if (window->slot(c.corrected).get(0)) {
      EXPECT_EQ(window->slot(c.corrected).get(0)->Summary(), before);
    }
  }
  // Cancelling the second chooser changes nothing and says nothing.
  const size_t told = ui.messages.size();
  // Rejecting the second chooser ends the command without any message.
  script.answers = {PickRow(0), Reject()};
  window->SubtractResponses();
  EXPECT_EQ(ui.messages.size(), told);
}

// Slot 0 holds rows 0 and 1 and slot 1 holds rows 0 and 6; both are checked, but only slot 1 has
// row 6, so its button opens that one result at once, with one curve per channel.
TEST_F(ResultsWindowTest, GraphButtonOpensTheOnlySweptImdOfTwoCheckedSlots) {
  Fill(Only({0, 1}, "First"), "First");
  Fill(Only({0, 6}, "Second"), "Second");
  ASSERT_TRUE(window->selectBox(0)->isChecked() && window->selectBox(1)->isChecked());
  const size_t before = OpenGraphs();
  window->graphButton(6)->click();
  ASSERT_EQ(OpenGraphs(), before + 1);
  EXPECT_TRUE(script.ids.empty());  // no chooser
  const GraphSetup& g = CSpectrumWindow::OpenWindows().back()->graph();
  EXPECT_EQ(g.title, "IMD (swept frequency)");
  ASSERT_TRUE(g.response);
  EXPECT_EQ(g.response->channels, 2);  // both channels of the one result
  EXPECT_EQ(g.labels, (std::vector<std::string>{"Left channel", "Right channel"}));
  EXPECT_EQ(g.response->levels, window->slot(1).get(6)->curveData()->levels);
}

TEST_F(ResultsWindowTest, GraphButtonComparesCheckedSlotsAndRefusesMixedRates) {
  // With every slot empty the graph button only reports that no data exists.
  window->graphButton(2)->click();
  EXPECT_EQ(LastMessage(), "No data for this test available.");

  Fill(fixture::FullSlot("First"), "First");
  Fill(fixture::FullSlot("Second"), "Second");
  ResultSet third = fixture::FullSlot("Third");
  for (int r = 0; r < 9; ++r) third.get(r)->format.sampleRate = 48000;
  Fill(third, "Third");

  // Checked boxes choose without a dialog.
  window->selectBox(2)->setChecked(false);
  size_t before = OpenGraphs();
  window->graphButton(1)->click();
  ASSERT_EQ(OpenGraphs(), before + 1);
  const GraphSetup& g = CSpectrumWindow::OpenWindows().back()->graph();
  EXPECT_EQ(g.title, "Noise level");
  EXPECT_EQ(g.labels, (std::vector<std::string>{"First", "Second"}));

  // All three: the rates differ.
  window->selectBox(2)->setChecked(true);
  before = OpenGraphs();
  // With all three checked the 48000 Hz slot clashes with the other two, so no window opens and
  // the refusal is reported.
  window->graphButton(1)->click();
  EXPECT_EQ(OpenGraphs(), before);
  EXPECT_EQ(LastMessage(), "Sampling rates of selected results are incompatible.");
  EXPECT_EQ(ui.messages.back().caption, "Cannot compare results");

  // No box checked: the several-slots dialog, all listed slots selected at first.
  for (int s = 0; s < 3; ++s) window->selectBox(s)->setChecked(false);
  script.answers = {[](QDialog& d) {
    auto* dlg = qobject_cast<CSelectMultipleSlotsDlg*>(&d);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->indices(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(dlg->list()->item(2)->text(), "3: Third");
    dlg->list()->clearSelection();
    dlg->accept();
    EXPECT_TRUE(dlg->isVisible());
    dlg->list()->item(0)->setSelected(true);
    dlg->list()->item(1)->setSelected(true);
    dlg->accept();
  }};
  before = OpenGraphs();
  window->graphButton(5)->click();
  EXPECT_EQ(script.ids, std::vector<int>{1354});
  ASSERT_EQ(OpenGraphs(), before + 1);
  EXPECT_EQ(CSpectrumWindow::OpenWindows().back()->graph().title, "Stereo crosstalk");
  EXPECT_EQ(ui.countMessages("Please select some slots."), 1);
}

TEST_F(ResultsWindowTest, RightClickBetweenCellsGivesTheHintAndOnACellTheMenu) {
  Fill(fixture::FullSlot("Card"), "Card");
  QApplication::processEvents();
  const QLabel* upper = window->cell(2, 1);
  const QLabel* lower = window->cell(3, 1);
  // The bottom edge of the upper cell and the top of the lower one, in window coordinates, bound
  // the gap between rows 2 and 3 of slot 1.
  const QPoint gapTop = upper->mapTo(window.data(), QPoint(upper->width() / 2, upper->height()));
  const QPoint gapBottom = lower->mapTo(window.data(), QPoint(lower->width() / 2, -1));
  // Guards against the two cells overlapping, in which case there would be no gap to click.
  ASSERT_LE(gapTop.y(), gapBottom.y());
  const QPoint between((gapTop.x() + gapBottom.x()) / 2, gapTop.y());
  // HitTest finds no cell at a point in the gap.
  EXPECT_FALSE(window->HitTest(window->mapToGlobal(between)));
  QContextMenuEvent gapClick(QContextMenuEvent::Mouse, between, window->mapToGlobal(between));
  QApplication::sendEvent(window.data(), &gapClick);
  EXPECT_EQ(LastMessage(), "Please click at one of the result-boxes to call the context menu.");
  EXPECT_EQ(ui.messages.back().caption, "Info");

  // On the THD cell of slot 1: the menu; "Show details..." opens the THD dialog.
  const QPoint onCell = upper->mapTo(window.data(), QPoint(3, 3));
  const QPoint thdCell = window->cell(3, 0)->mapTo(window.data(), QPoint(5, 5));
  QStringList entries;
  // Sending the event opens the menu in its own event loop, so this timer fires inside that loop:
  // it records the entries, triggers the second one, "Show details...", and closes the menu.
  QTimer::singleShot(0, [&entries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    for (QAction* a : menu->actions()) entries << a->text();
    menu->actions().at(1)->trigger();
    menu->close();
  });
  QContextMenuEvent cellClick(QContextMenuEvent::Mouse, thdCell, window->mapToGlobal(thdCell));
  QApplication::sendEvent(window.data(), &cellClick);
  EXPECT_EQ(entries, (QStringList{"Show graph...", "Show details...", "Show graph and details..."}));
  // The click is remembered as row 3, column 0.
  EXPECT_EQ(window->lastHit(), std::make_pair(3, 0));
  auto* details = window->findChild<CStatTHDDlg*>();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->windowTitle(), "Total harmonic distortion");
  details->close();
  // HitTest gives the cell under a global point as a (row, column) pair.
  EXPECT_EQ(window->HitTest(window->mapToGlobal(onCell)), std::make_pair(2, 1));
  // Graph and details at once.
  const size_t before = OpenGraphs();
  // Running the third command directly opens one more graph window and leaves a THD details dialog
  // in the window.
  window->ContextCommand(CResultsDlg::kShowGraphAndDetails);
  EXPECT_EQ(OpenGraphs(), before + 1);
  EXPECT_TRUE(window->findChild<CStatTHDDlg*>());
}

TEST_F(ResultsWindowTest, SaveThenLoadRoundTripsEverySummary) {
  Fill(fixture::FullSlot("[ALSA] Test card"), "[ALSA] Test card");
  Fill(Only({0}, "Other"), "Other");
  const std::string path = check::tempDir("results_window_save") + "/slot.sav";

  // Saving brings the slot chooser (id 1356), then the saved-file dialog (id 1355), prefilled with
  // the slot's device name and sampling mode and a device edit limited to 49 characters.
  script.answers = {PickRow(0), [this](QDialog& d) {
                      auto* dlg = qobject_cast<CSavedSAVFileDlg*>(&d);
                      ASSERT_TRUE(dlg);
                      // The window stays disabled while the command runs, even inside its dialogs.
                      EXPECT_FALSE(window->isEnabled());  // disabled while the command runs
                      EXPECT_EQ(dlg->device(), "[ALSA] Test card");
                      EXPECT_EQ(dlg->conditions(), "16-bit, 44.1 kHz");
                      EXPECT_EQ(dlg->comments(), "");
                      EXPECT_EQ(dlg->deviceEdit()->maxLength(), 49);
                      dlg->commentsEdit()->setPlainText("Line-out to line-in");
                      dlg->accept();
                    }};
  ui.fileAnswers = {path};
  window->SaveResults();
  EXPECT_EQ(script.ids, (std::vector<int>{1356, 1355}));
  ASSERT_EQ(ui.fileRequests.size(), 1u);
  // The proposed file name joins the device name and the sampling mode with a space.
  EXPECT_EQ(ui.fileRequests[0].defaultName, "[ALSA] Test card 16-bit, 44.1 kHz");
  ASSERT_EQ(ui.fileRequests[0].filters.size(), 1u);
  EXPECT_EQ(ui.fileRequests[0].filters[0].patterns, "*.sav");
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(window->isEnabled());

  script.ids.clear();
  // Loading brings the opened-file dialog (id 153), showing the saved comments with a read-only
  // device field, then the slot chooser (id 151), where row 2 is the first empty slot.
  script.answers = {[](QDialog& d) {
                      auto* dlg = qobject_cast<COpenedSAVFileDlg*>(&d);
                      ASSERT_TRUE(dlg);
                      EXPECT_EQ(dlg->comments(), "Line-out to line-in");
                      EXPECT_TRUE(dlg->deviceEdit()->isReadOnly());
                      dlg->accept();
                    },
                    PickRow(2)};
  ui.fileAnswers = {path};
  window->LoadResults();
  EXPECT_EQ(script.ids, (std::vector<int>{153, 151}));
  ASSERT_EQ(ui.fileRequests.size(), 2u);
  // Loading offers four file filters where saving offered one.
  ASSERT_EQ(ui.fileRequests[1].filters.size(), 4u);
  EXPECT_EQ(ui.fileRequests[1].filters[2].label, "Microphone Data File (*.mdf)");
  EXPECT_EQ(ui.fileRequests[1].filters[3].label, "Calibration files (*.txt *.cal *.frd)");
  ASSERT_TRUE(window->slotFilled(2));
  EXPECT_EQ(window->slotName(2), "[ALSA] Test card");
  for (int r = 0; r < 9; ++r) {
    ASSERT_TRUE(window->slot(2).get(r)) << r;
    EXPECT_EQ(window->cell(r, 2)->text(), window->cell(r, 0)->text()) << r;
    EXPECT_FALSE(window->cell(r, 2)->text().isEmpty()) << r;
    EXPECT_EQ(window->slot(2).get(r)->rating, window->slot(0).get(r)->rating) << r;
    const std::vector<float> loaded = window->slot(2).get(r)->RecordFigures();
    const std::vector<float> saved = window->slot(0).get(r)->RecordFigures();
    ASSERT_EQ(loaded.size(), saved.size()) << r;
    // The figures are compared within 1e-4 rather than exactly.
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_NEAR(loaded[i], saved[i], 1e-4) << r << " " << i;
  }
  EXPECT_EQ(window->modeLabel(2)->text(), "16-bit, 44.1 kHz");

  // A file that is not a result file: nothing is stored.
  const std::string bad = check::tempDir("results_window_bad") + "/bad.sav";
  std::ofstream(bad) << "not a result file";
  ui.fileAnswers = {bad};
  window->LoadResults();
  EXPECT_EQ(LastMessage(), "No results loaded.");
  EXPECT_FALSE(window->slotFilled(3));
}

// The microphone file's Model and Serial lines give the name "M1 #0042".
TEST_F(ResultsWindowTest, MicrophoneFileAgainstASlotBecomesModelAndSerial) {
  const std::string path = check::tempDir("results_window_mdf") + "/mic.mdf";
  std::ofstream(path) << "MDF v1\nVendor line\nCalibrated 2011\n  Model=M1\nSerial=0042\nSensitivity=12.5 mV/Pa\n"
                         "Temperature=20\nPoints=3\nIdx Freq dB Phase\n1 20 -2 0\n2 1000 0 0\n3 20000 -4 0\n";
  int filter = 3;
  TearDown();
  window = new CResultsDlg(nullptr, ui, &filter);
  Fill(fixture::FullSlot("Card"), "Card");
  Fill(Only({1}, "No FR"), "No FR");

  // The slot without a frequency response is refused.
  script.answers = {PickRow(1)};
  ui.fileAnswers = {path};
  window->LoadResults();
  EXPECT_EQ(LastMessage(), "There is no Frequency Response test in the selected slot.");
  EXPECT_EQ(ui.messages.back().icon, MessageIcon::Warning);

  // Slot 0 provides the frequency grid; the store chooser then proposes slot 2, the first empty
  // one, under the microphone's name.
  script.answers = {PickRow(0), [](QDialog& d) {
                      auto* dlg = qobject_cast<CSelectSlotDlg*>(&d);
                      ASSERT_TRUE(dlg);
                      EXPECT_EQ(dlg->name(), "M1 #0042");
                      EXPECT_EQ(dlg->slot(), 2);
                      dlg->accept();
                    }};
  ui.fileAnswers = {path};
  window->LoadResults();
  // Loading leaves the value behind the filter pointer at 3.
  EXPECT_EQ(filter, 3);
  // The hint about selecting the slot with results is shown once per microphone load, twice here.
  EXPECT_EQ(ui.countMessages("Before loading MDF file, please select the slot with the results.\nMDF data will be "
                             "loaded in a form compatible with selected results."),
            2);
  ASSERT_TRUE(window->slotFilled(2));
  EXPECT_EQ(window->slot(2).count(), 1);
  EXPECT_EQ(window->slot(2).get(0)->Name(), "M1 #0042");
  EXPECT_EQ(window->slotName(2), "M1 #0042");
  const FRData* mic = window->slot(2).get(0)->curveData();
  ASSERT_TRUE(mic);
  // The microphone curve is put on slot 0's frequency grid, and its first point, 20 Hz, keeps the
  // file's -2 dB.
  EXPECT_EQ(mic->frequencies, window->slot(0).get(0)->curveData()->frequencies);
  EXPECT_NEAR(mic->levels[0][0], -2.0f, 1e-3);  // 20 Hz, the first point of the slot's grid
  // The stored microphone slot gets default polarity flags.
  EXPECT_EQ(window->polarity(2), PolarityFlags{});
}

TEST_F(ResultsWindowTest, ReportFollowsTheSlotChoiceOfTheGraphButtons) {
  // With no results the report is refused before the options dialog appears.
  window->MakeReport();
  EXPECT_EQ(LastMessage(), "No test data available.");
  Fill(fixture::FullSlot("[ALSA] First"), "[ALSA] First");
  Fill(fixture::FullSlot("Second"), "Second");
  const std::string folder = check::tempDir("results_window_report");
  struct Case {
    bool secondChecked;
    bool comparison;
    const char* file;
  };
  // With the second slot checked the report compares both slots under the name "Comparison of
  // several devices" and the device edit is disabled; with it unchecked only slot 0 is reported,
  // under its own name.
  for (const Case& c : {Case{true, true, "both.htm"}, Case{false, false, "one.htm"}}) {
    window->selectBox(1)->setChecked(c.secondChecked);
    script.answers = {[&c](QDialog& d) {
      auto* dlg = qobject_cast<CHTMLOptionsDlg*>(&d);
      ASSERT_TRUE(dlg);
      const ReportOptions o = dlg->options();
      EXPECT_EQ(o.deviceName, c.comparison ? "Comparison of several devices" : "[ALSA] First");
      EXPECT_EQ(dlg->deviceEdit()->isEnabled(), !c.comparison);
      EXPECT_EQ(o.samplingMode, "16-bit, 44.1 kHz");
      EXPECT_EQ(o.conditions, "External loopback (line-out - line-in)");
      // The options start with language 0 and style 1.
      EXPECT_EQ(int(o.language), 0);
      EXPECT_EQ(o.style, 1);
      dlg->accept();
    }};
    const std::string path = folder + "/" + c.file;
    ui.fileAnswers = {path};
    window->MakeReport();
    ASSERT_TRUE(std::filesystem::exists(path)) << c.file;
    std::stringstream page;
    page << std::ifstream(path).rdbuf();
    EXPECT_EQ(page.str().find("Second") != std::string::npos, c.comparison) << c.file;
    EXPECT_EQ(ui.fileRequests.back().defaultName, c.comparison ? "Comparison of several devices" : "[ALSA] First");
    // Images are written into a folder named after the page without ".htm": both.htm gets
    // both/fr.png.
    EXPECT_TRUE(std::filesystem::exists(path.substr(0, path.size() - 4) + "/fr.png"));
  }
}

// A problem attached to row 3 marks only that cell as untrusted, adds the reason under
// kUntrustedText in its tooltip and hides its rating band; row 2 keeps its rating word as tooltip
// and a visible band.
TEST_F(ResultsWindowTest, AResultFromADamagedRecordingIsMarkedAndItsReportSaysWhy) {
  ResultSet set = fixture::FullSlot("Damaged");
  const std::string why = "Dropout in the recording of THD at 4.217 s: 1024 samples.";
  set.get(3)->problems = {SaidLine{said::kDropout, {"THD", "4.217", "1024"}}};
  Fill(set, "Damaged");
  // Row 3 (THD) is marked with the reason; its neighbours are not.
  EXPECT_TRUE(window->cell(3, 0)->property("untrusted").toBool());
  EXPECT_EQ(window->cell(3, 0)->toolTip(), QString::fromStdString(std::string(kUntrustedText) + "\n" + why));
  EXPECT_FALSE(window->cell(2, 0)->property("untrusted").toBool());
  EXPECT_EQ(window->cell(2, 0)->toolTip().toStdString(), RatingText(set.get(2)->rating));
  // A figure that cannot be trusted shows no rating.
  EXPECT_FALSE(RatingBand(window->cell(3, 0))->isVisibleTo(window->cell(3, 0)));
  EXPECT_TRUE(RatingBand(window->cell(2, 0))->isVisibleTo(window->cell(2, 0)));

  const std::string path = check::tempDir("results_window_damaged") + "/damaged.htm";
  script.answers = {Accept()};
  ui.fileAnswers = {path};
  window->MakeReport();
  std::stringstream page;
  page << std::ifstream(path).rdbuf();
  // In the report the heading and the reason are joined by "<br>\r\n".
  EXPECT_NE(page.str().find(std::string(kUntrustedText) + "<br>\r\n" + why), std::string::npos);
}

// The problems of a damaged recording in the language the listener chose: the
// window's tooltip in the loaded language, the report in the report's own
// (Russian from the language file while the windows speak English).
TEST_F(ResultsWindowTest, TheProblemsOfADamagedRecordingSpeakTheLanguageOfTheWindowAndOfTheReport) {
  // The language list is read from the Language folder next to the binary.
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  const std::string heading = "Результатам этой записи нельзя доверять:";
  const std::string why = "Выпадение в записи теста THD на 4.217 с: отсчётов: 1024.";
  const std::string dir = check::tempDir("results_window_damaged_ru");
  auto damaged = [] {
    ResultSet set = fixture::FullSlot("Damaged");
    set.get(3)->problems = {SaidLine{said::kDropout, {"THD", "4.217", "1024"}}};
    // Rows 3 and 4 carry the same problem, which the report states only once.
    set.get(4)->problems = {SaidLine{said::kDropout, {"THD", "4.217", "1024"}}};  // said once in the report
    return set;
  };
  auto russianReport = [](QDialog& d) {
    auto* dlg = qobject_cast<CHTMLOptionsDlg*>(&d);
    ASSERT_TRUE(dlg);
    // Index 1 of the report's language list is Russian, the language the Russian-interface test
    // below finds preselected.
    dlg->languageList()->setCurrentIndex(1);
    dlg->accept();
  };
  auto page = [](const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };

  // English windows, a Russian report.
  Fill(damaged(), "Damaged");
  EXPECT_EQ(window->cell(3, 0)->toolTip().toStdString(),
            std::string(kUntrustedText) + "\nDropout in the recording of THD at 4.217 s: 1024 samples.");
  script.answers = {russianReport};
  ui.fileAnswers = {dir + "/ru.htm"};
  window->MakeReport();
  const std::string ru = page(dir + "/ru.htm");
  // The Russian page is Windows-1251 encoded, so the expected text is encoded the same way before
  // the search.
  EXPECT_NE(ru.find(EncodeWindows1251(heading + "<br>\r\n" + why + "</p>")), std::string::npos);
  // No English text of the problem reaches the Russian page.
  EXPECT_EQ(ru.find("Dropout"), std::string::npos);

  // Russian windows, an English report.
  ASSERT_TRUE(LoadLanguage(FindLanguage("Russian")));
  delete window.data();
  window = new CResultsDlg(nullptr, ui);
  window->show();
  Fill(damaged(), "Damaged");
  // The tooltip is read before English is restored, so it holds the Russian text checked below.
  const QString tip = window->cell(3, 0)->toolTip();
  const std::string english = dir + "/en.htm";
  script.answers = {[](QDialog& d) {
    auto* dlg = qobject_cast<CHTMLOptionsDlg*>(&d);
    ASSERT_TRUE(dlg);
    dlg->languageList()->setCurrentIndex(0);
    dlg->accept();
  }};
  ui.fileAnswers = {english};
  window->MakeReport();
  // English is restored before the checks, so a failed expectation does not leave later tests
  // speaking Russian.
  ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
  EXPECT_EQ(tip.toStdString(), heading + "\n" + why);
  EXPECT_NE(page(english).find(std::string(kUntrustedText) + "<br>\r\nDropout in the recording of THD at 4.217 s: "
                                                              "1024 samples.</p>"),
            std::string::npos);
}

TEST_F(ResultsWindowTest, CancelInTheReportOptionsOrTheFileDialogWritesNothing) {
  Fill(fixture::FullSlot("[ALSA] First"), "[ALSA] First");
  const std::string folder = check::tempDir("results_window_report_cancel");
  const std::string path = folder + "/cancelled.htm";

  script.answers = {Reject()};
  ui.fileAnswers = {path};
  window->MakeReport();
  // Cancel in the options dialog ends the command before any file dialog and with no message.
  EXPECT_EQ(script.ids, std::vector<int>{CHTMLOptionsDlg::kDialogId});
  EXPECT_TRUE(ui.fileRequests.empty());  // no file dialog after Cancel
  EXPECT_TRUE(ui.messages.empty());

  // OK in the options, then Cancel in the file dialog.
  script.answers = {Accept()};
  // A null file answer acts as Cancel in the file dialog: one request is made, nothing is said and
  // the folder stays empty.
  ui.fileAnswers = {std::nullopt};
  window->MakeReport();
  EXPECT_EQ(ui.fileRequests.size(), 1u);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(ResultsWindowTest, RussianLanguageLabelsTheWindowAndTheReportOptions) {
  ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  const int russian = FindLanguage("Russian");
  ASSERT_GE(russian, 0);
  ASSERT_TRUE(LoadLanguage(russian));
  const LanguageTable& ru = LanguageTexts();
  // Looks up a text of the loaded language table by its number.
  auto text = [&ru](int slot) { return QString::fromStdString(ru.text(slot)); };
  // If the Russian table gave the English title, the checks below would prove nothing.
  ASSERT_NE(text(140), QStringLiteral("Test results"));

  delete window.data();
  window = new CResultsDlg(nullptr, ui);
  window->show();
  EXPECT_EQ(window->windowTitle(), text(140));
  for (int s = 0; s < 4; ++s) EXPECT_EQ(window->selectBox(s)->text(), text(152 + s)) << s;

  // The slot is filled after the rebuilt window exists, so the report dialog below can read its
  // name.
  Fill(fixture::FullSlot("Карта"), "Карта");  // a Cyrillic slot name reaches the dialog unchanged
  script.answers = {[&text](QDialog& d) {
    auto* dlg = qobject_cast<CHTMLOptionsDlg*>(&d);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle(), text(128));
    EXPECT_EQ(dlg->deviceEdit()->text(), QStringLiteral("Карта"));
    EXPECT_EQ(dlg->languageList()->currentIndex(), 1);  // the report speaks the interface language
    QStringList buttons;
    for (auto* b : dlg->findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_TRUE(buttons.contains(text(137))) << buttons.join(",").toStdString();
    EXPECT_TRUE(buttons.contains(text(138))) << buttons.join(",").toStdString();
    dlg->reject();
  }};
  window->MakeReport();
  EXPECT_TRUE(ui.fileRequests.empty());

  // Restores English so later tests see the default texts.
  ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
}

TEST_F(ResultsWindowTest, CloseAsksOnlyWhenTheMainWindowSetTheFlag) {
  // With the flag set, closing asks (dialog id 188); Reject keeps the window open and visible.
  window->setAskBeforeClose(1);
  script.answers = {Reject()};
  window->close();
  EXPECT_EQ(script.ids, std::vector<int>{188});
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  script.answers = {Accept()};
  window->close();
  // An accepted close deletes the window later, so deferred deletions are run before the QPointer
  // is checked for null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);

  // OpenResultsWindow gives back the already open window on a second call, and ResultsWindow()
  // reports the current one.
  window = OpenResultsWindow(nullptr, ui, nullptr);
  EXPECT_EQ(ResultsWindow(), window.data());
  EXPECT_EQ(OpenResultsWindow(nullptr, ui, nullptr), window.data());
  script.ids.clear();
  // A window from OpenResultsWindow has the flag off, so it closes without asking and
  // ResultsWindow() becomes null.
  window->close();  // no flag: at once
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(script.ids.empty());
  EXPECT_FALSE(window);
  EXPECT_EQ(ResultsWindow(), nullptr);
}

TEST_F(ResultsWindowTest, EachCellShowsItsRatingAsABandWithTheWordAsTooltip) {
  ResultSet set = fixture::FullSlot("Rated");
  // Noise (row 1) and crosstalk (row 5) at known ratings; DR (row 2) unmeasured;
  // THD (row 3) rated "Very poor" by its figure.
  set.get(1)->SetRecordFigures(std::vector<float>{0, 0, -96, -98, 0, 0, 0, 0});  // -97.0: Excellent
  set.get(5)->SetRecordFigures(std::vector<float>{0, 0, -60, -70, 0, 0});        // -65.0: Good
  set.get(2)->SetRecordFigures(std::vector<float>{0, 0, NAN, NAN, 0, 0});
  set.get(3)->SetRecordFigures(std::vector<float>{3.0f, 3.0f, 0, 0, 0, 0, 0, 0});  // 3.000 %: Very poor
  // The summaries and ratings are recomputed after the figures are replaced.
  for (int r : {1, 2, 3, 5}) set.get(r)->Summarize();
  Fill(set, "Rated");
  // Sizing to the hint and running pending events lays the cells out before they are grabbed.
  window->resize(window->sizeHint());
  QApplication::processEvents();
  struct Case {
    int row;
    const char* summary;
    const char* word;  // empty: no rating
    QColor colour;
  };
  const Case cases[] = {{1, "-97.0", "Excellent", QColor(0x1a, 0x96, 0x41)},
                        {5, "-65.0", "Good", QColor(0xc2, 0xe6, 0x99)},
                        {3, "3.000", "Very poor", QColor(0xb2, 0x18, 0x2b)},
                        {2, "-", "", QColor()}};
  for (const Case& c : cases) {
    const QLabel* cell = window->cell(c.row, 0);
    EXPECT_EQ(cell->text(), c.summary) << c.row;  // the value stays the cell's text
    EXPECT_EQ(cell->toolTip(), c.word) << c.row;
    const QWidget* band = RatingBand(cell);
    ASSERT_TRUE(band) << c.row;
    // The band exists in every cell but is visible only where a rating exists.
    EXPECT_EQ(band->isVisibleTo(cell), c.colour.isValid()) << c.row;
    if (!c.colour.isValid()) continue;
    // The band is painted in the rating's colour at the cell's left edge, clear of the value.
    const QImage picture = window->cell(c.row, 0)->grab().toImage();
    const QPoint inBand = band->geometry().center();
    // The band's centre is scaled by the device pixel ratio, so it addresses the right pixel on
    // high-DPI screens.
    EXPECT_EQ(picture.pixelColor(inBand * picture.devicePixelRatio()), c.colour) << c.row;
    // The band ends left of where the centred value starts, half of the cell width minus the text
    // width.
    EXPECT_LT(band->geometry().right(), (cell->width() - cell->fontMetrics().horizontalAdvance(cell->text())) / 2)
        << c.row;
  }
  // The swept-sine row has its own label.
  int labels = 0;
  for (const QLabel* l : window->findChildren<QLabel*>())
    if (l->text() == "Frequency response (swept sine), dB") ++labels;
  // Exactly one label carries the swept-sine row's text.
  EXPECT_EQ(labels, 1);
}

}  // namespace
}  // namespace tsaa::ui
