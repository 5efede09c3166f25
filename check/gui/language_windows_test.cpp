// SPDX-License-Identifier: GPL-3.0-or-later
// The windows in both shipped languages: a live language switch relabels the
// open windows and dialogs, and no text of the main window, the results
// window, the level dialog, a graph window, the detail dialogs, the live
// analyzer, the spectrum analysis options or the report options is cut at
// their default sizes (measured with the font's metrics).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include "app/base/global_options.h"
#include "app/base/language.h"
#include "app/graphs/spectrum_plot.h"
#include "app/run/run_texts.h"
#include "app/run/wav_file.h"
#include "app/report/result_graphs.h"
#include "app/run/run_texts.h"
#include "app/windows/audio/level_dialogs.h"
#include "app/windows/audio/live_window.h"
#include "app/windows/base/qt_translation.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/graphs/spectrum_analysis_dialog.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/windows/results/detail_dialogs.h"
#include "app/windows/results/html_options_dialog.h"
#include "app/windows/results/result_views.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/run/options_tree.h"
#include "app/windows/run/progress_window.h"
#include "app/windows/shell/main_window.h"
#include "core/result_fixture.h"
#include "gui/gui_app.h"
#include "gui/main_window_fixture.h"
#include "support/recording_interaction.h"

namespace tsaa::ui {
namespace {

using check_main::SettingsFile;
using check_main::TestConfig;

// The widest line of a text.
int TextWidth(const QFontMetrics& fm, const QString& text) {
  // The widest line of a multi-line text. "ab\nabcd" measures as "abcd".
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// Every visible text of `window` that its widget cannot show whole, as
// "text (needed > available)"; siblings whose texts overlap too.
QStringList CutTexts(QWidget& window) {
  // Collects every failure as a readable line, so one test run names all cut texts at once.
  QStringList cut;
  auto report = [&cut](const QString& text, int needed, int available) {
    cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(needed).arg(available);
  };
  std::vector<const QLabel*> labels;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    // Skips labels that are hidden, empty or word-wrapped, since wrapped ones break their lines to
    // fit. Also skips labels of other top-level windows found as children, such as dialogs
    // parented here.
    if (!label->isVisibleTo(&window) || label->text().isEmpty() || label->wordWrap() || label->window() != &window)
      continue;
    labels.push_back(label);
    const int needed = TextWidth(label->fontMetrics(), label->text());
    // contentsRect leaves out the label's frame and margins, so this is the width the text really
    // has.
    if (needed > label->contentsRect().width()) report(label->text(), needed, label->contentsRect().width());
  }
  // Texts drawn centred or left in their boxes: the inked spans must not meet.
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      // The inked span depends on alignment. A 100 px box at x = 10 has center().x() = 59, so a
      // centred 40 px text spans 39 .. 78. A right-aligned one starts at 109 - 40 = 69.
      auto span = [](const QLabel* l) {
        const int w = TextWidth(l->fontMetrics(), l->text());
        const QRect r = l->geometry();
        const int left = l->alignment() & Qt::AlignHCenter ? r.center().x() - w / 2
                         : l->alignment() & Qt::AlignRight  ? r.right() - w
                                                             : r.left();
        return QRect(left, r.top(), w, r.height());
      };
      // Only siblings are compared, since their geometries share one coordinate system, that of
      // the parent.
      if (labels[i]->parentWidget() == labels[j]->parentWidget() && span(labels[i]).intersects(span(labels[j])))
        cut << QStringLiteral("%1 overlaps %2").arg(labels[i]->text(), labels[j]->text());
    }
  for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    // Only this window's visible buttons with text are checked.
    if (!b->isVisibleTo(&window) || b->text().isEmpty() || b->window() != &window) continue;
    // A push button's size hint holds a minimum width of the style: its text
    // is cut only beyond the frame.
    const int needed =
        qobject_cast<const QPushButton*>(b)
            ? TextWidth(b->fontMetrics(), b->text()) + 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth)
            : b->sizeHint().width();
    // Other buttons, such as check boxes and tool buttons, need their whole size hint, which holds
    // the indicator beside the text.
    if (needed > b->width()) report(b->text(), needed, b->width());
  }
  for (const QGroupBox* g : window.findChildren<QGroupBox*>()) {
    if (!g->isVisibleTo(&window) || g->title().isEmpty()) continue;
    // The title's width plus a fixed 16 px allowance.
    const int needed = g->fontMetrics().horizontalAdvance(g->title()) + 16;
    if (needed > g->width()) report(g->title(), needed, g->width());
  }
  return cut;
}

class LanguageWindowsTest : public ::testing::Test {
 protected:
  // Every test needs the list of language files to switch languages by name.
  void SetUp() override {
    check::GuiApp();
    ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  }
  // Brings back English after each test, since the loaded language is shared by all tests in the
  // program.
  void TearDown() override { LoadLanguage(FindLanguage("English")); }
  // The main window, shown in `language`.
  std::unique_ptr<CTsaaDlg> OpenMain(const char* settings, const char* language) {
    MainWindowConfig config = TestConfig(SettingsFile(settings));
    // Dialogs and messages of the main window go to the recorder.
    config.interaction = &rec;
    config.showSplash = false;
    auto main = std::make_unique<CTsaaDlg>(std::move(config));
    // EXPECT rather than ASSERT: gtest's ASSERT needs a function returning void, and this one
    // returns the window.
    EXPECT_TRUE(main->Initialize());
    const int index = FindLanguage(language);
    EXPECT_GE(index, 0);
    main->ChangeLanguage(index);
    // The switch is checked through the loaded language's name.
    EXPECT_EQ(LoadedLanguageName(), language);
    main->show();
    return main;
  }
  check::RecordingInteraction rec;
};

TEST_F(LanguageWindowsTest, NoTextIsCutInEitherLanguageAtTheDefaultSizes) {
  for (const char* language : {"English", "Russian"}) {
    SCOPED_TRACE(language);
    const std::unique_ptr<CTsaaDlg> owner = OpenMain("language_fit", language);
    CTsaaDlg& main = *owner;

    // Unowned windows, deleted by hand at the end of each pass.
    auto* results = new CResultsDlg(nullptr, rec);
    results->StoreResults(fixture::FullSlot("Card"), {}, "Card", false);
    results->show();
    auto* level = new CStatCalDlg(nullptr, {});
    level->show();
    QPointer<CSpectrumWindow> graph =
        OpenSpectrumGraph(nullptr, fixture::FloorSpectrum(4096, -120, 1000, -6), Options());
    // Every detail dialog, as the results window opens them.
    std::vector<QPointer<CStatDlg>> details;
    // One detail dialog for every position of the result set that holds data.
    for (int position = 0; position < kResultSetSize; ++position)
      if (TestData* r = results->slot(0).get(position)) details.emplace_back(ShowDetails(results, *r));
    main.OpenLiveAnalyzer();
    QPointer<CLiveWindow> live = main.liveWindow();
    ASSERT_TRUE(live);
    auto* analysis = new CSpectrumAnalysisOptions(44100.0f);
    analysis->show();
    auto* report = new CHTMLOptionsDlg(nullptr, SlotReportDefaults("Card", "44.1 kHz, 24 bits"), false);
    report->show();
    // Lets the windows lay themselves out before anything is measured.
    QApplication::processEvents();

    struct Row {
      QString window;
      QWidget* widget;
    };
    // Each row names a window for the trace and gives the widget to scan.
    std::vector<Row> table = {{"main window", &main},     {"results window", results},
                              {"level dialog", level},    {"graph", graph},
                              {"live analyzer", live},    {"spectrum analysis options", analysis},
                              {"report options", report}};
    // A detail dialog that has already closed is left out. The size check below then reports the
    // gap.
    for (const QPointer<CStatDlg>& d : details)
      if (d) table.push_back({QStringLiteral("detail dialog ") + d->windowTitle(), d});
    // FullSlot fills every position, so every position must have given a dialog.
    EXPECT_EQ(details.size(), size_t(kResultSetSize));
    for (const auto& row : table) {
      SCOPED_TRACE(row.window.toStdString());
      ASSERT_TRUE(row.widget);
      // CutTexts runs a second time only to print the list when the comparison fails.
      EXPECT_EQ(CutTexts(*row.widget), QStringList()) << CutTexts(*row.widget).join(" | ").toStdString();
    }
    // The level dialog's captions in this language are those the file gives.
    QStringList levelTexts;
    for (const QLabel* l : level->findChildren<QLabel*>()) levelTexts << l->text();
    // The captions held at language slots 87 and 93 must appear on the dialog.
    EXPECT_TRUE(levelTexts.contains(QString::fromStdString(Lng(87))));
    EXPECT_TRUE(levelTexts.contains(QString::fromStdString(Lng(93))));
    // Set before deleting, so that the results window is deleted without the ask-before-close
    // option set.
    results->setAskBeforeClose(0);
    delete results;
    delete level;
    // data() of a null QPointer is null, and deleting it does nothing.
    delete graph.data();
    delete live.data();
    delete analysis;
    delete report;
  }
}

// Every line a run shows in the progress window fits it, in either language.
TEST_F(LanguageWindowsTest, NoProgressLineOfARunIsCut) {
  // The status lines a run can show.
  const std::vector<SaidText> lines = {
      said::kGeneratingSignals, said::kStartingDuplex,   said::kPrepareToFeed,       said::kStartingRecording,
      said::kRecording,         said::kAdjustingLevels,  said::kFeedNow,             said::kPlayingCalibration,
      said::kPlayingTestSignal, said::kPlayingAndRecording, said::kFinishingDuplex,  said::kCancelling,
      said::kWritingWav,        said::kAnalyzingRecording, said::kReadingWav,        said::kPreparingAnalysis};
  for (const char* language : {"English", "Russian"}) {
    SCOPED_TRACE(language);
    // Loaded directly, with no main window open.
    ASSERT_TRUE(LoadLanguage(FindLanguage(language)));
    ProgressWindowDisplay display(nullptr);
    ASSERT_TRUE(display.window());
    for (const SaidText& t : lines) {
      const std::string line = Lng(t.slot);
      // An empty slot would leave the check meaningless, so it stops here.
      ASSERT_FALSE(line.empty()) << t.english;
      display.setStatus(line);
      display.setPercent(50);
      // Lets the window resize for the new line before it is measured.
      QApplication::processEvents();
      // The line is shown unchanged.
      EXPECT_EQ(display.window()->statusText().toStdString(), line);
      EXPECT_EQ(CutTexts(*display.window()), QStringList()) << CutTexts(*display.window()).join(" | ").toStdString();
      // The window grows with its line, but stays on the screen.
      EXPECT_LE(display.window()->frameGeometry().width(), display.window()->screen()->availableGeometry().width())
          << line;
    }
  }
}

TEST_F(LanguageWindowsTest, ALiveSwitchRelabelsTheOpenResultsAndGraphWindows) {
  const std::unique_ptr<CTsaaDlg> owner = OpenMain("language_live", "English");
  CTsaaDlg& main = *owner;
  CResultsDlg* results = OpenResultsWindow(&main, rec, nullptr);
  results->StoreResults(fixture::FullSlot("Card"), {}, "Card", false);
  QPointer<CSpectrumWindow> graph = OpenSpectrumGraph(nullptr, fixture::FloorSpectrum(4096, -120, 1000, -6), Options());
  EXPECT_EQ(results->windowTitle(), "Test results");
  EXPECT_EQ(results->nameEdit(1)->text(), "[Empty]");
  auto* scaleCaption = graph->findChild<QLabel*>(QStringLiteral("scaleCaption"));
  ASSERT_TRUE(scaleCaption);
  EXPECT_EQ(scaleCaption->text(), "Scale");

  // The switch as the user makes it: the options tree's Language cell.
  const int russian = FindLanguage("Russian");
  // Row 3, column 10 of the options tree takes the language's index as text.
  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(russian)));
  // A reference to the table now loaded, with the Russian texts.
  const LanguageTable& ru = LanguageTexts();
  auto text = [&ru](int slot) { return QString::fromStdString(ru.text(slot)); };
  // Slot 140 must differ from English; otherwise the checks below would pass without a switch.
  ASSERT_NE(text(140), "Test results");
  EXPECT_EQ(results->windowTitle(), text(140));
  EXPECT_EQ(results->rowLabel(3)->text(), text(146));
  EXPECT_EQ(results->selectBox(0)->text(), text(152));
  // Only built-in texts change; a name the user typed stays.
  EXPECT_EQ(results->nameEdit(0)->text(), "Card");  // a name the user gave stays
  EXPECT_EQ(results->nameEdit(1)->text(), text(texts::kEmptySlot.slot));
  EXPECT_EQ(results->hint()->text(), text(texts::kResultsHint.slot));
  EXPECT_EQ(results->undoButton()->text(), text(texts::kUndo.slot));
  EXPECT_EQ(results->graphButton(0)->toolTip(), text(texts::kShowSpectrumGraph.slot));
  EXPECT_EQ(scaleCaption->text(), text(texts::kScale.slot));
  // The graph's legend labels are relabelled as well.
  EXPECT_EQ(QString::fromStdString(graph->plot().labels[0]), text(texts::kLeftChannel.slot));
  EXPECT_EQ(QString::fromStdString(graph->plot().labels[1]), text(texts::kRightChannel.slot));

  // Switching back must restore the English texts.
  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("English"))));
  EXPECT_EQ(results->windowTitle(), "Test results");
  EXPECT_EQ(results->nameEdit(1)->text(), "[Empty]");
  EXPECT_EQ(scaleCaption->text(), "Scale");
  EXPECT_EQ(graph->plot().labels[0], "Left channel");
  delete graph.data();
}

TEST_F(LanguageWindowsTest, ALiveSwitchRelabelsTheOpenDialogsAndTheLiveAnalyzer) {
  const std::unique_ptr<CTsaaDlg> owner = OpenMain("language_live_dialogs", "English");
  CTsaaDlg& main = *owner;
  CResultsDlg* results = OpenResultsWindow(&main, rec, nullptr);
  ResultSet damaged = fixture::FullSlot("Card");
  // One problem on the noise result, so the results window marks that figure.
  damaged.get(ResultKind::Noise)->problems = {SaidLine{said::kTestClipped, {"Noise"}}};
  results->StoreResults(damaged, {}, "Card", false);
  QPointer<CStatDlg> noise = ShowDetails(results, *results->slot(0).get(ResultKind::Noise));
  QPointer<CStatDlg> crosstalk = ShowDetails(results, *results->slot(0).get(ResultKind::CT));
  main.OpenLiveAnalyzer();
  QPointer<CLiveWindow> live = main.liveWindow();
  auto* analysis = new CSpectrumAnalysisOptions(48000.0f, &main);
  // Non-modal, so the test goes on while it is open.
  analysis->setModal(false);
  analysis->show();
  auto* level = new CStatCalDlg(&main, {});
  level->show();
  ASSERT_TRUE(noise && crosstalk && live);
  QPointer<CSpectrumWindow> graph = OpenSpectrumGraph(nullptr, fixture::FloorSpectrum(4096, -120, 1000, -6), Options());
  // A cursor at 1000 Hz showing -6 and -7.5 dB, whose readout a row below checks.
  graph->ShowCursor(1000.0f, -6.0f, -7.5f);
  // Result graphs, titled by the graphs layer's English names.
  std::vector<QPointer<CSpectrumWindow>> resultGraphs;
  // Indices 0, 1 and 2 of resultGraphs are the THD-levels, swept-sine and response graphs, in this
  // order.
  for (const ResultKind kind : {ResultKind::ThdAc, ResultKind::FRS, ResultKind::FR})
    resultGraphs.emplace_back(
        OpenGraphWindow(nullptr, *MakeResultGraph(*results->slot(0).get(kind), Options()), Options()));
  for (const auto& g : resultGraphs) ASSERT_TRUE(g);

  // True when any label of the window shows exactly this text.
  auto labelled = [](QWidget* w, const QString& text) {
    for (const QLabel* l : w->findChildren<QLabel*>())
      if (l->text() == text) return true;
    return false;
  };
  auto groupTitles = [](QWidget* w) {
    QStringList out;
    for (const QGroupBox* g : w->findChildren<QGroupBox*>()) out << g->title();
    return out;
  };
  // What each open window shows, and the slot (with its built-in English) it must show.
  const struct {
    const char* what;
    std::function<bool(const QString& expected)> shows;
    WindowText text;
  } table[] = {
      {"noise dialog's caption", [&](const QString& t) { return noise->windowTitle() == t; }, texts::kNoiseCaption},
      {"noise dialog's line", [&](const QString& t) { return labelled(noise, t); }, texts::kNoiseRmsA},
      {"noise dialog's heading", [&](const QString& t) { return labelled(noise, t); }, texts::kLeft},
      {"noise dialog's unit", [&](const QString& t) { return labelled(noise, t); }, texts::kUnitDbFs},
      {"crosstalk dialog's heading", [&](const QString& t) { return labelled(crosstalk, t); }, texts::kRightToLeft},
      {"live analyzer's title", [&](const QString& t) { return live->windowTitle() == t; }, texts::kLiveAnalyzer},
      {"live analyzer's group", [&](const QString& t) { return groupTitles(live).contains(t); }, texts::kGenerator},
      {"live analyzer's figure", [&](const QString& t) { return labelled(live, t); }, texts::kReadoutNames[0]},
      {"live analyzer's row", [&](const QString& t) { return labelled(live, t); }, texts::kBandRow},
      {"live analyzer's button", [&](const QString& t) { return live->startButton()->text() == t; }, texts::kStart},
      {"live analyzer's signal list", [&](const QString& t) { return live->signalList()->itemText(3) == t; },
       texts::kLiveSignals[3]},
      {"live analyzer's unit", [&](const QString& t) { return live->frequencyBox()->suffix() == " " + t; },
       texts::kUnitHz},
      {"analysis options' tooltip", [&](const QString& t) { return analysis->fftSizeList()->toolTip() == t; },
       texts::kTipFftSize},
      {"analysis options' window list", [&](const QString& t) { return analysis->windowList()->itemText(2) == t; },
       texts::kWindowNames[2]},
      {"analysis options' padding list",
       [&](const QString& t) { return analysis->zeroPaddingList()->itemText(0) == t; }, texts::kNone},
      {"analysis options' caption",
       [&](const QString& t) { return analysis->windowTitle() == t; },
       {201, "Spectrum analysis options"}},
      {"level dialog's caption", [&](const QString& t) { return labelled(level, t); }, {86, "Inter-channel leakage"}},
      {"level dialog's button",
       [&](const QString& t) { return level->startButton()->text() == t; },
       {95, "Start test"}},
      {"main window's format list",
       [&](const QString& t) { return qobject_cast<QComboBox*>(main.control(kIdFormat))->itemText(1) == t; },
       texts::kFormatTexts[1].second},
      {"main window's rate list",
       [&](const QString& t) { return qobject_cast<QComboBox*>(main.control(kIdRate))->itemText(0) == t; },
       texts::kRateTexts[0].second},
      {"graph's cursor readout",
       [&](const QString& t) { return graph->readoutText() == t.arg("1000", "-6.00", "-7.50"); },
       texts::kCursorReadout},
      {"spectrum graph's title", [&](const QString& t) { return graph->windowTitle() == t; }, texts::kSpectrumTitle},
      {"THD levels graph's title", [&](const QString& t) { return resultGraphs[0]->windowTitle() == t; },
       texts::kGraphTitles[2]},
      {"swept-sine graph's title", [&](const QString& t) { return resultGraphs[1]->windowTitle() == t; },
       texts::kGraphTitles[1]},
      {"response graph's title", [&](const QString& t) { return resultGraphs[2]->windowTitle() == t; },
       texts::kGraphTitles[0]},
      {"swept-sine graph's legend",
       [&](const QString& t) { return resultGraphs[1]->plot().labels[0] == t.toStdString(); }, texts::kLegendTexts[2]},
      {"THD levels graph's legend",
       [&](const QString& t) {
         // The legend's %1 is the first THD threshold, printed with no decimals.
         const QString level = QString::number(double(Options().thdAmpThresh1), 'f', 0);
         return resultGraphs[0]->plot().labels[0] == QString(t).replace("%1", level).toStdString();
       },
       texts::kLegendTexts[4]},
      {"level dialog's hint", [&](const QString& t) { return level->summaryEdit()->toPlainText() == t; },
       texts::kLevelHint},
      {"results window's mark of a damaged figure",
       [&](const QString& t) {
         // The problem line in the loaded language's words, filled here by hand.
         const QString clipped = QString::fromStdString(LanguageTexts().text(said::kTestClipped.slot)).replace("%1", "Noise");
         // The tooltip is the untrusted mark, a newline, then the problem line with %1 filled by
         // "Noise".
         return results->cell(1, 0)->toolTip() == t + "\n" + clipped;
       },
       WindowText{said::kUntrusted}},
  };
  // Runs every row's check; `expected` maps a row's text to what the window must show in that
  // language.
  auto check = [&](const char* language, auto expected) {
    for (const auto& row : table)
      EXPECT_TRUE(row.shows(expected(row.text))) << language << ": " << row.what << " should show "
                                                  << expected(row.text).toStdString();
  };
  check("English", [](WindowText t) { return QString::fromUtf8(t.english); });

  const int russian = FindLanguage("Russian");
  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(russian)));
  ASSERT_EQ(LoadedLanguageName(), "Russian");
  // A copy, so its texts stay Russian whatever the loaded table holds later.
  const LanguageTable ru = LanguageTexts();
  // Each slot must differ from its English, or that row would prove nothing about the switch.
  for (const auto& row : table) ASSERT_NE(ru.text(row.text.slot), row.text.english) << row.what;
  check("Russian", [&ru](WindowText t) { return QString::fromStdString(ru.text(t.slot)); });

  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("English"))));
  check("English again", [](WindowText t) { return QString::fromUtf8(t.english); });
  delete graph.data();
  for (const auto& g : resultGraphs) delete g.data();
  delete analysis;
  delete level;
  delete live.data();
}

// Every graph title the graphs layer gives has a language slot whose English
// is that name, so no window shows it untranslated.
TEST_F(LanguageWindowsTest, EveryResultGraphTitleHasItsSlot) {
  // Loaded explicitly, so Lng gives the English file's texts.
  ASSERT_TRUE(LoadLanguage(FindLanguage("English")));
  for (const ResultKind kind : {ResultKind::FR, ResultKind::Noise, ResultKind::DR, ResultKind::THD, ResultKind::IMD,
                                ResultKind::CT, ResultKind::ImdSwept, ResultKind::FRS, ResultKind::ThdAc}) {
    const std::optional<GraphClassSettings> settings = GraphSettingsFor(kind);
    ASSERT_TRUE(settings);
    // Finds the graph title's entry by its English name.
    const auto listed = std::find_if(std::begin(texts::kGraphTitles), std::end(texts::kGraphTitles),
                                     [&](const WindowText& t) { return settings->title == t.english; });
    // A title with no entry would reach the windows untranslated.
    ASSERT_NE(listed, std::end(texts::kGraphTitles)) << settings->title;
    // That slot's English text must equal the name exactly.
    EXPECT_EQ(Lng(listed->slot), settings->title);
  }
  // The window texts of the messages' block agree with the English file.
  for (const WindowText& t :
       {texts::kNoDataToSave, texts::kNoTestData, texts::kLiveRunning, texts::kNotStored, texts::kNoDataForTest,
        texts::kRatesIncompatible, texts::kClickAResult, texts::kCannotLoadWav, texts::kSelectTheSlot,
        texts::kSelectSomeSlots, texts::kNoResultsLoaded, texts::kNotSaved, texts::kMdfFirstSelect,
        texts::kTwoSlotsNeeded, texts::kEnterNumber, texts::kEnterNumberBetween}) {
    // Every message text must lie in the block of slots kept for messages.
    EXPECT_GE(t.slot, texts::kFirstMessageSlot);
    EXPECT_LE(t.slot, texts::kLastMessageSlot);
    EXPECT_EQ(Lng(t.slot), t.english);
  }
}

// After a live switch the messages, their captions and the file types the
// windows and the words layer hand to the interaction are Russian, and English
// again after switching back.
TEST_F(LanguageWindowsTest, MessagesAndFileTypesFollowALiveSwitch) {
  const std::unique_ptr<CTsaaDlg> owner = OpenMain("language_messages", "English");
  CTsaaDlg& main = *owner;
  rec.speaksLoadedLanguage = true;  // as the desktop program's interaction does
  CResultsDlg* results = OpenResultsWindow(&main, rec, nullptr);
  QPointer<CSpectrumWindow> graph = OpenSpectrumGraph(nullptr, fixture::FloorSpectrum(4096, -120, 1000, -6), Options());
  SetGraphWindowInteraction(&rec);
  // Neither file can be opened, since the folder "none" does not exist. Loading fails, and so does
  // writing the CSV.
  const std::string missing = check::tempDir("language_messages") + "/none/missing.sav";
  const std::string unwritable = check::tempDir("language_messages") + "/none/table.csv";
  // A recording with seven samples that are not numbers: the run layer's notices.
  const std::string broken = check::tempDir("language_messages") + "/broken.wav";
  Waveform nan(44100, 44100.0f);
  // Seven NaN samples, at positions 1000 .. 1006 of the left channel. The notice shows that count.
  for (int32_t i = 0; i < 7; ++i) nan.left()[1000 + i] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(WriteWavFile(broken, nan, kFormatFloat));

  // What each language must read: (text slot, caption slot) of the messages,
  // then the file types offered.
  auto run = [&] {
    // Clears what the last run recorded, so each language's run is checked on its own.
    rec.clear();
    rec.fileAnswers.push_back(missing);
    results->LoadResults();  // the words layer: "Cannot open file.", then the window: "No results loaded."
    rec.fileAnswers.push_back(unwritable);
    graph->SaveCsv();  // "Error writing CSV file!"
    rec.fileAnswers.push_back(broken);
    main.AnalyzeWavFile();  // the count of bad samples, then "Error in analysis"
  };
  auto expectIn = [&](const char* language, auto text) {
    SCOPED_TRACE(language);
    // Five messages in this order: two from loading, one from the CSV, two from the WAV analysis.
    ASSERT_EQ(rec.messages.size(), 5u);
    EXPECT_EQ(rec.messages[0].text, text(said::kCannotOpenFile));
    EXPECT_EQ(rec.messages[0].caption, text(said::kError));
    EXPECT_EQ(rec.messages[1].text, text(texts::kNoResultsLoaded));
    EXPECT_EQ(rec.messages[1].caption, text(said::kInfo));
    EXPECT_EQ(rec.messages[2].text, text(said::kCsvNotWritten));
    EXPECT_EQ(rec.messages[2].caption, text(said::kError));
    // The count 7 fills the notice's argument.
    EXPECT_EQ(rec.messages[3].text, WithArgument(text(said::kNonFinite), "7"));
    EXPECT_EQ(rec.messages[3].caption, text(said::kError));
    EXPECT_EQ(rec.messages[4].text, text(said::kAnalysisError));
    EXPECT_EQ(rec.messages[4].caption, text(said::kError));
    ASSERT_GE(rec.fileRequests.size(), 2u);
    const std::vector<FileFilter>& load = rec.fileRequests[0].filters;
    ASSERT_EQ(load.size(), 4u);
    EXPECT_EQ(load[0].label, text(said::kSavFile));
    EXPECT_EQ(load[0].patterns, "*.sav");
    EXPECT_EQ(load[3].label, text(said::kCalibrationFiles));
    EXPECT_EQ(load[3].patterns, "*.txt *.cal *.frd");
    ASSERT_GE(rec.fileRequests.size(), 3u);
    // end()[-2] is the second to last file request: the graph's CSV save, made before the WAV
    // request.
    EXPECT_EQ(rec.fileRequests.end()[-2].filters.at(0).label,
              text(texts::kCsvFilter));
    EXPECT_EQ(rec.fileRequests.back().title, text(said::kAnalyzeWavTitle));
    EXPECT_EQ(rec.fileRequests.back().filters.at(0).label, text(said::kWavFiles));
  };
  auto english = [](const SaidText& t) { return std::string(t.english); };

  run();
  expectIn("English", english);

  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("Russian"))));
  const LanguageTable ru = LanguageTexts();
  // Every checked text must really differ in Russian.
  for (const SaidText& t : {said::kCannotOpenFile, said::kError, said::kInfo, said::kCsvNotWritten, said::kSavFile,
                            said::kNonFinite, said::kAnalysisError})
    ASSERT_NE(ru.text(t.slot), t.english) << t.english;
  run();
  expectIn("Russian", [&ru](const SaidText& t) { return ru.text(t.slot); });
  // The patterns Qt reads stay inside the translated label.
  EXPECT_NE(rec.fileRequests[0].filters[0].label.find("(*.sav)"), std::string::npos);

  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("English"))));
  run();
  expectIn("English again", english);

  // A listener that keeps English (as tsaa-cli) does so in any language.
  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("Russian"))));
  // With the recorder set to keep English, the messages stay English while Russian is loaded.
  rec.speaksLoadedLanguage = false;
  rec.clear();
  rec.fileAnswers.push_back(missing);
  results->LoadResults();
  ASSERT_FALSE(rec.messages.empty());
  EXPECT_EQ(rec.messages[0].text, "Cannot open file.");
  EXPECT_EQ(rec.messages[0].caption, "Error");
  // Switches back before the window goes, so no later test starts in Russian.
  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("English"))));

  // Unset before the recorder, a fixture member, goes away.
  SetGraphWindowInteraction(nullptr);
  delete graph.data();
}

// Real paths of the desktop program in Russian: saving a graph (its progress
// window's title and steps), comparing results of unequal lengths (the
// refusal), and every progress text of the graphs, the spectrum analysis and
// the report shown whole in the progress window.
TEST_F(LanguageWindowsTest, SavingAGraphAndARefusedComparisonSpeakRussian) {
  const std::unique_ptr<CTsaaDlg> owner = OpenMain("language_paths", "Russian");
  rec.speaksLoadedLanguage = true;  // as the desktop program's interaction does
  auto ru = [](const SaidText& t) { return Lng(t.slot); };
  // Each text must differ from its English, or the Russian checks below would prove nothing.
  for (const SaidText& t : {said::kSavingGraph, said::kSavingDrawing, said::kComparePoints, said::kCompareCaption})
    ASSERT_NE(ru(t), t.english);

  QPointer<CSpectrumWindow> graph = OpenSpectrumGraph(nullptr, fixture::FloorSpectrum(4096, -120, 1000, -6), Options());
  SetGraphWindowInteraction(&rec);
  const std::string png = check::tempDir("language_paths") + "/graph.png";
  rec.fileAnswers.push_back(png);
  // Saves with only a file answer queued.
  graph->SavePng();
  SetGraphWindowInteraction(nullptr);
  EXPECT_TRUE(std::filesystem::exists(png));
  EXPECT_TRUE(rec.messages.empty());
  // The name proposed, after the folder of the last graph saved.
  ASSERT_EQ(rec.fileRequests.size(), 1u);
  const std::string& proposed = rec.fileRequests[0].defaultName;
  // The text after the last '/' is the proposed file name. Without any '/', rfind gives npos, and
  // npos + 1 wraps to 0, which keeps the whole string.
  EXPECT_EQ(proposed.substr(proposed.rfind('/') + 1), ru(texts::kSpectrumTitle));
  ASSERT_EQ(rec.progress.size(), 1u);
  EXPECT_EQ(rec.progress[0]->title, ru(said::kSavingGraph));
  // The progress window goes through three steps in order and is closed at the end.
  EXPECT_EQ(rec.progress[0]->statuses, (std::vector<std::string>{ru(said::kSavingDrawing), ru(said::kSavingReading),
                                                                  ru(said::kSavingEncoding)}));
  EXPECT_TRUE(rec.progress[0]->closed);
  delete graph.data();

  auto tones = [](int n) { return fixture::Curve(ResultKind::ThdAc, {}, fixture::RippleCurve(n, 100, 10000, -60, 4)); };
  // Two curves of 20 and 10 points: lengths that cannot be compared.
  auto twenty = tones(20), ten = tones(10);
  TestData* unequal[] = {twenty.get(), ten.get()};
  // Refused: no window opens, and one message explains why.
  EXPECT_EQ(ShowComparison(nullptr, unequal, rec), nullptr);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, ru(said::kComparePoints));
  EXPECT_EQ(rec.messages[0].caption, ru(said::kCompareCaption));

  // The longest steps fit the progress window, which widens for them.
  for (const SaidText& t : {said::kSavingEncoding, said::kSpectrumAnalysisStatus, said::kReportSummary,
                            said::kReportRange, said::kReportCrosstalk, said::kReportSweptImd}) {
    // A new progress window for each text, parented to the main window.
    ProgressWindowDisplay display(owner.get());
    // words() gives the text in the loaded language, Russian here.
    display.setStatus(display.words(t));
    QApplication::processEvents();
    ASSERT_TRUE(display.window());
    EXPECT_EQ(display.window()->statusText().toStdString(), ru(t));
    EXPECT_EQ(CutTexts(*display.window()), QStringList()) << CutTexts(*display.window()).join(" | ").toStdString();
  }
}

// Qt's own texts (file dialog labels, standard buttons) follow the interface
// language through the translation Qt ships.
TEST_F(LanguageWindowsTest, QtsOwnDialogTextsFollowALiveSwitch) {
  // Qt's own Russian translation file, read from Qt's translations folder.
  const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
  if (!QFile::exists(file))
    GTEST_SKIP() << "Qt's Russian translation is not installed (" << file.toStdString()
                 << "; Debian package qt6-translations-l10n)";
  // Only Russian maps to a Qt language code. English and unknown names give an empty code.
  EXPECT_EQ(QtLanguageCode("Russian"), "ru");
  EXPECT_EQ(QtLanguageCode("English"), "");
  EXPECT_EQ(QtLanguageCode("Klingonese"), "");

  const std::unique_ptr<CTsaaDlg> owner = OpenMain("language_qt", "English");
  CTsaaDlg& main = *owner;
  // A new box for each call, so the button text is taken from whatever translation is installed at
  // that moment.
  auto cancelText = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    return box.button(QDialogButtonBox::Cancel)->text();
  };
  // The file dialog's label, looked up in Qt's own translation context.
  auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
  const QString englishCancel = cancelText();
  EXPECT_EQ(lookIn(), "Look in:");
  // Checked only to contain the word, not for exact equality.
  EXPECT_TRUE(englishCancel.contains(QStringLiteral("Cancel"))) << englishCancel.toStdString();

  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("Russian"))));
  auto cyrillic = [](const QString& t) {
    // U+0400 .. U+04FF is the Cyrillic block of Unicode.
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x4FF; });
  };
  EXPECT_TRUE(cyrillic(lookIn())) << lookIn().toStdString();
  EXPECT_TRUE(cancelText().contains(QString::fromUtf8("Отмена"))) << cancelText().toStdString();

  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("English"))));
  EXPECT_EQ(lookIn(), "Look in:");
  // Switching back restores Qt's English texts exactly.
  EXPECT_EQ(cancelText(), englishCancel);
  // A language Qt has no translation for leaves Qt's English.
  EXPECT_FALSE(UseQtTranslation("Klingonese"));
  EXPECT_EQ(cancelText(), englishCancel);
}

}  // namespace
}  // namespace tsaa::ui
