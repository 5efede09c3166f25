// SPDX-License-Identifier: GPL-3.0-or-later
// The detail dialogs: class, caption, boxes, formats, units and headings per
// result class, and Show's choice of graph and dialog.

#include "app/windows/results/detail_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <cstdio>

#include "app/windows/graphs/spectrum_window.h"
#include "app/windows/results/result_views.h"
#include "app/windows/results/results_dialog.h"
#include "core/result_fixture.h"
#include "gui/gui_app.h"
#include "support/recording_interaction.h"

namespace tsaa::ui {
namespace {

// Expected look of one dialog: its Qt class name, its dialogId property, its window title, each
// box's text by control id, and label texts that must appear somewhere in it.
struct Expected {
  const char* className;
  int dialogId;
  const char* caption;
  std::vector<std::pair<int, const char*>> boxes;  // control id, text
  std::vector<const char*> labels;                 // texts that must be shown, units and headings included
};

// Builds a result of the given kind from raw record figures, running Summarize after the figures
// are set so the dialog has summary values to show.
std::unique_ptr<TestData> Result(ResultKind kind, std::vector<float> figures) {
  std::unique_ptr<TestData> r = NewTestData(kind);
  r->SetRecordFigures(figures);
  r->Summarize();
  return r;
}

// findChildren searches all descendants, so labels inside nested widgets count too.
QStringList Labels(const QWidget& w) {
  QStringList out;
  for (const QLabel* l : w.findChildren<QLabel*>()) out << l->text();
  return out;
}

struct DetailDialogsTest : ::testing::Test {
  void SetUp() override { check::GuiApp(); }
};

TEST_F(DetailDialogsTest, EachClassShowsItsFiguresInItsFormats) {
  struct Case {
    ResultKind kind;
    std::vector<float> figures;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {ResultKind::FR,
       {-1.256f, 0.5f, -0.314f, 0.126f},
       {"tsaa::ui::CStatFRDlg", 139, "Frequency response", {{1023, "+0.13, -0.31"}, {1025, "+0.50, -1.26"}},
        {"Deviations in 40 Hz - 15 kHz range:", "Deviations in 20 Hz - 20 kHz range:", "dB"}}},
      {ResultKind::Noise,
       {-88.34f, -88.96f, -91.21f, -90.44f, -70.5f, -71.06f, 0.004f, -0.0251f},
       {"tsaa::ui::CStatNoiseDlg", 140, "Noise level",
        {{1023, "-88.3"}, {1031, "-89.0"}, {1025, "-91.2"}, {1033, "-90.4"}, {1027, "-70.5"}, {1035, "-71.1"},
         {1029, "+0.00"}, {1037, "-0.03"}},
        {"Noise RMS:", "Noise RMS (A):", "Peak value:", "DC offset:", "dBA", "dBFS", "%", "Left", "Right"}}},
      {ResultKind::DR,
       {89.94f, 90.66f, 92.4f, 91.8f, 0.0042f, -0.0013f},
       {"tsaa::ui::CStatDRDlg", 1340, "Dynamic range",
        {{1023, "89.9"}, {1031, "90.7"}, {1025, "92.4"}, {1033, "91.8"}, {1029, "+0.00"}, {1037, "-0.00"}},
        {"Dynamic range:", "Dynamic range (A):", "DC offset:", "dBA"}}},
      {ResultKind::THD,
       {0.0005f, 0.0029f, 0.0123f, 0.0119f, 0.0101f, 0.0098f, 0, 0},
       {"tsaa::ui::CStatTHDDlg", 1341, "Total harmonic distortion",
        {{1023, "0.0005"}, {1031, "0.0029"}, {1025, "0.012"}, {1033, "0.012"}, {1027, "0.010"}, {1035, "0.0098"}},
        {"THD:", "THD + noise:", "THD + noise (A):", "%"}}},
      {ResultKind::IMD,
       {0.0152f, 0.0148f, 0.1311f, 0.1276f},
       {"tsaa::ui::CStatIMDDlg", 1350, "Intermodulation distortion",
        {{1023, "0.015"}, {1031, "0.015"}, {1025, "0.131"}, {1033, "0.128"}},
        {"IMD + noise:", "IMD + noise (A):"}}},
      {ResultKind::CT,
       {-80.44f, -79.66f, -90.2f, -88.1f, -70.5f, -71.5f},
       {"tsaa::ui::CStatCTDlg", 1351, "Stereo crosstalk",
        {{1023, "-80.4"}, {1031, "-79.7"}, {1025, "-90.2"}, {1033, "-88.1"}, {1027, "-70.5"}, {1035, "-71.5"}},
        {"Crosstalk at 100 Hz:", "Crosstalk at 1 kHz:", "Crosstalk at 10 kHz:", "L -> R", "R -> L"}}},
      {ResultKind::ImdSwept,
       {0.011f, 0.0124f, 0.0105f, 0.0112f, 0.0131f, 0.1286f},
       {"tsaa::ui::CStatImdSweptDlg", 1370, "IMD (swept frequency)",
        {{1023, "0.011"}, {1031, "0.012"}, {1025, "0.010"}, {1033, "0.011"}, {1027, "0.013"}, {1035, "0.129"}},
        {"IMD at 5 kHz:", "IMD at 10 kHz:", "IMD at 15 kHz:"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.caption);
    std::unique_ptr<TestData> r = Result(c.kind, c.figures);
    QPointer<CStatDlg> dlg = ShowDetails(nullptr, *r);
    ASSERT_TRUE(dlg);
    EXPECT_STREQ(dlg->metaObject()->className(), c.expected.className);
    EXPECT_EQ(dlg->property("dialogId").toInt(), c.expected.dialogId);
    EXPECT_EQ(dlg->windowTitle(), c.expected.caption);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    const auto boxes = dlg->findChildren<QLineEdit*>();
    // Comparing the count as well as each text catches extra boxes that are not listed.
    EXPECT_EQ(boxes.size(), qsizetype(c.expected.boxes.size()));
    for (const auto& [id, text] : c.expected.boxes) {
      ASSERT_TRUE(dlg->box(id)) << id;
      EXPECT_EQ(dlg->boxText(id), text) << id;
      EXPECT_TRUE(dlg->box(id)->isReadOnly());
      EXPECT_EQ(dlg->box(id)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    const QStringList labels = Labels(*dlg);
    for (const char* l : c.expected.labels) EXPECT_TRUE(labels.contains(l)) << l;
    dlg->accept();  // OK ends it and it deletes itself
    // accept only schedules a deferred delete; sending those posted events runs it, so the
    // QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlg);
  }
}

// Fixture positions 7 and 8 must use the frequency response dialog, with the box text built in the
// same "%+1.2f, %+1.2f" format from maxBand and minBand, so 0.5 and -1.256 would give "+0.50,
// -1.26".
TEST_F(DetailDialogsTest, SweptSineAndTonesUseTheFrequencyResponseDialog) {
  ResultSet full = fixture::FullSlot("Card");
  for (int position : {7, 8}) {
    TestData& r = *full.get(position);
    const auto& f = static_cast<const ResponseTestData&>(r);
    QPointer<CStatDlg> dlg = ShowDetails(nullptr, r);
    ASSERT_TRUE(dlg);
    EXPECT_STREQ(dlg->metaObject()->className(), "tsaa::ui::CStatFRDlg");
    char text[64];
    std::snprintf(text, sizeof text, "%+1.2f, %+1.2f", double(f.maxBand), double(f.minBand));
    EXPECT_EQ(dlg->boxText(1023), text);
    // These dialogs are never accepted, so they are deleted directly.
    delete dlg.data();
  }
  // A calibration result has no detail dialog, and Show then returns neither a graph nor a dialog.
  TestDataCalibrat calibration;
  EXPECT_EQ(ShowDetails(nullptr, calibration), nullptr);
  const ShownResult nothing = Show(nullptr, calibration, true, true);
  EXPECT_FALSE(nothing.graph || nothing.details);
}

// The THD figures are set on position 3 before storing, and both the results table cell and the
// dialog box must show 0.0005 with four decimals.
TEST_F(DetailDialogsTest, ThdShowsInTheDialogWithTheWindowsFourDecimals) {
  ResultSet set;
  set.put(fixture::FullSlot("Card").take(3));
  const std::vector<float> thd = {0.0005f, 0.0005f, 0.01f, 0.01f, 0.01f, 0.01f, 0, 0};
  set.get(3)->SetRecordFigures(thd);
  check::RecordingInteraction ui;
  CResultsDlg window(nullptr, ui);
  window.setAskBeforeClose(0);
  ASSERT_TRUE(window.StoreResults(set, {}, "Card", false));
  EXPECT_EQ(window.cell(3, 0)->text(), "0.0005");
  const ShownResult shown = Show(&window, *window.slot(0).get(3), true, true);
  ASSERT_TRUE(shown.details && shown.graph);
  EXPECT_EQ(shown.details->boxText(1023), "0.0005");
  EXPECT_EQ(shown.graph->graph().title, "THD test");
  delete shown.graph;
}

}  // namespace
}  // namespace tsaa::ui
