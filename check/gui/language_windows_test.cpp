// SPDX-License-Identifier: GPL-3.0-or-later
// The windows in both shipped languages: a live language switch relabels an
// open results window and graph window, and no text of the main window, the
// results window, the level dialog or a graph window is cut at their default
// sizes (measured with the font's metrics).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <memory>

#include "app/base/global_options.h"
#include "app/base/language.h"
#include "app/windows/audio/level_dialogs.h"
#include "app/windows/base/window_texts.h"
#include "app/windows/graphs/spectrum_window.h"
#include "app/windows/results/results_dialog.h"
#include "app/windows/run/options_tree.h"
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
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// Every visible text of `window` that its widget cannot show whole, as
// "text (needed > available)"; siblings whose texts overlap too.
QStringList CutTexts(QWidget& window) {
  QStringList cut;
  auto report = [&cut](const QString& text, int needed, int available) {
    cut << QStringLiteral("%1 (%2 > %3)").arg(text).arg(needed).arg(available);
  };
  std::vector<const QLabel*> labels;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window) || label->text().isEmpty() || label->wordWrap() || label->window() != &window)
      continue;
    labels.push_back(label);
    const int needed = TextWidth(label->fontMetrics(), label->text());
    if (needed > label->contentsRect().width()) report(label->text(), needed, label->contentsRect().width());
  }
  // Texts drawn centred or left in their boxes: the inked spans must not meet.
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      auto span = [](const QLabel* l) {
        const int w = TextWidth(l->fontMetrics(), l->text());
        const QRect r = l->geometry();
        const int left = l->alignment() & Qt::AlignHCenter ? r.center().x() - w / 2
                         : l->alignment() & Qt::AlignRight  ? r.right() - w
                                                             : r.left();
        return QRect(left, r.top(), w, r.height());
      };
      if (labels[i]->parentWidget() == labels[j]->parentWidget() && span(labels[i]).intersects(span(labels[j])))
        cut << QStringLiteral("%1 overlaps %2").arg(labels[i]->text(), labels[j]->text());
    }
  for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(&window) || b->text().isEmpty() || b->window() != &window) continue;
    // A push button's size hint holds a minimum width of the style: its text
    // is cut only beyond the frame.
    const int needed =
        qobject_cast<const QPushButton*>(b)
            ? TextWidth(b->fontMetrics(), b->text()) + 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth)
            : b->sizeHint().width();
    if (needed > b->width()) report(b->text(), needed, b->width());
  }
  for (const QGroupBox* g : window.findChildren<QGroupBox*>()) {
    if (!g->isVisibleTo(&window) || g->title().isEmpty()) continue;
    const int needed = g->fontMetrics().horizontalAdvance(g->title()) + 16;
    if (needed > g->width()) report(g->title(), needed, g->width());
  }
  return cut;
}

class LanguageWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    check::GuiApp();
    ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
  }
  void TearDown() override { LoadLanguage(FindLanguage("English")); }
  check::RecordingInteraction rec;
};

TEST_F(LanguageWindowsTest, NoTextIsCutInEitherLanguageAtTheDefaultSizes) {
  for (const char* language : {"English", "Russian"}) {
    SCOPED_TRACE(language);
    MainWindowConfig config = TestConfig(SettingsFile("language_fit"));
    config.interaction = &rec;
    config.showSplash = false;
    CTsaaDlg main(std::move(config));
    ASSERT_TRUE(main.Initialize());
    const int index = FindLanguage(language);
    ASSERT_GE(index, 0);
    main.ChangeLanguage(index);
    ASSERT_EQ(LoadedLanguageName(), language);
    main.show();

    auto* results = new CResultsDlg(nullptr, rec);
    results->StoreResults(fixture::FullSlot("Card"), {}, "Card", false);
    results->show();
    auto* level = new CStatCalDlg(nullptr, {});
    level->show();
    QPointer<CSpectrumWindow> graph =
        OpenSpectrumGraph(nullptr, fixture::FloorSpectrum(4096, -120, 1000, -6), Options());
    QApplication::processEvents();

    const struct {
      const char* window;
      QWidget* widget;
    } table[] = {{"main window", &main}, {"results window", results}, {"level dialog", level}, {"graph", graph}};
    for (const auto& row : table) {
      SCOPED_TRACE(row.window);
      EXPECT_EQ(CutTexts(*row.widget), QStringList()) << CutTexts(*row.widget).join(" | ").toStdString();
    }
    // The level dialog's captions in this language are those the file gives.
    QStringList levelTexts;
    for (const QLabel* l : level->findChildren<QLabel*>()) levelTexts << l->text();
    EXPECT_TRUE(levelTexts.contains(QString::fromStdString(Lng(87))));
    EXPECT_TRUE(levelTexts.contains(QString::fromStdString(Lng(93))));
    results->setAskBeforeClose(0);
    delete results;
    delete level;
    delete graph.data();
  }
}

TEST_F(LanguageWindowsTest, ALiveSwitchRelabelsTheOpenResultsAndGraphWindows) {
  MainWindowConfig config = TestConfig(SettingsFile("language_live"));
  config.interaction = &rec;
  config.showSplash = false;
  CTsaaDlg main(std::move(config));
  ASSERT_TRUE(main.Initialize());
  main.ChangeLanguage(FindLanguage("English"));
  main.show();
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
  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(russian)));
  const LanguageTable& ru = LanguageTexts();
  auto text = [&ru](int slot) { return QString::fromStdString(ru.text(slot)); };
  ASSERT_NE(text(140), "Test results");
  EXPECT_EQ(results->windowTitle(), text(140));
  EXPECT_EQ(results->rowLabel(3)->text(), text(146));
  EXPECT_EQ(results->selectBox(0)->text(), text(152));
  EXPECT_EQ(results->nameEdit(0)->text(), "Card");  // a name the user gave stays
  EXPECT_EQ(results->nameEdit(1)->text(), text(texts::kEmptySlot.slot));
  EXPECT_EQ(results->hint()->text(), text(texts::kResultsHint.slot));
  EXPECT_EQ(results->undoButton()->text(), text(texts::kUndo.slot));
  EXPECT_EQ(results->graphButton(0)->toolTip(), text(texts::kShowSpectrumGraph.slot));
  EXPECT_EQ(scaleCaption->text(), text(texts::kScale.slot));

  ASSERT_TRUE(main.optionsTree()->setCellText(3, 10, QString::number(FindLanguage("English"))));
  EXPECT_EQ(results->windowTitle(), "Test results");
  EXPECT_EQ(results->nameEdit(1)->text(), "[Empty]");
  EXPECT_EQ(scaleCaption->text(), "Scale");
  delete graph.data();
}

}  // namespace
}  // namespace tsaa::ui
