// SPDX-License-Identifier: GPL-3.0-or-later
// The options tree: rows, children, labels and cell kinds in order, the
// values shown, ApplyOptions with the exchange of the FR frequencies, colour
// cells acting at once, number cells refusing text, the skins, the columns.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>

#include <memory>

#include "app/base/global_options.h"
#include "app/base/language.h"
#include "app/windows/run/options_tree.h"
#include "app/windows/shell/skins.h"
#include "gui/gui_app.h"
#include "support/check_paths.h"

namespace tsaa::ui {
namespace {

QApplication& App() { return check::GuiApp(); }

class OptionsTreeTest : public ::testing::Test {
 protected:
  // The language must be loaded before Build, since every label is read from a language slot
  // through Lng.
  void SetUp() override {
    App();
    ASSERT_TRUE(ListLanguages(check::binDir() + "/Language"));
    const int english = FindLanguage("English");
    ASSERT_GE(english, 0);
    ASSERT_TRUE(LoadLanguage(english));
    // Global options are reset so that the colour and skin cells start from their defaults in
    // every test.
    Options() = GlobalOptions{};
    tree = std::make_unique<COptionsTree>();
    tree->Build(Settings{}, Languages().names, english);
  }
  std::unique_ptr<COptionsTree> tree;

};

TEST_F(OptionsTreeTest, RowsChildrenLabelsAndKindsInOrder) {
  ASSERT_EQ(tree->topLevelItemCount(), COptionsTree::kRows);
  // Every row takes one label slot, then each child takes the next, so slot walks from
  // kFirstLabelSlot through kLastLabelSlot.
  const int children[COptionsTree::kRows] = {4, 2, 1, 11, 2, 1, 2, 2, 4, 3, 3, 3, 7};
  int slot = COptionsTree::kFirstLabelSlot;
  for (int row = 0; row < COptionsTree::kRows; ++row) {
    SCOPED_TRACE(row);
    QTreeWidgetItem* item = tree->rowItem(row);
    EXPECT_EQ(item->childCount(), children[row]);
    EXPECT_EQ(item->text(0), QString::fromStdString(Lng(slot++)));
    // Rows 0 to 3 have no check box; every later row does.
    EXPECT_EQ(bool(item->flags() & Qt::ItemIsUserCheckable), row >= 4);  // enable boxes of tests 1..9
    for (int c = 0; c < children[row]; ++c) {
      // The legacy A-weighting cell came after the language files were laid
      // out: its text has a slot of its own, past the tree's sequence.
      const int textSlot = row == 0 && c == 3 ? 223 : slot++;
      EXPECT_EQ(tree->childItem(row, c)->text(0), QString::fromStdString(Lng(textSlot)));
    }
  }
  EXPECT_EQ(tree->childItem(0, 3)->text(0), QStringLiteral("Legacy A-weighting table"));
  EXPECT_EQ(slot, COptionsTree::kLastLabelSlot + 1);
  EXPECT_EQ(tree->rowItem(0)->text(0), QStringLiteral("General"));
  EXPECT_EQ(tree->childItem(3, 10)->text(0), QStringLiteral("Language"));
  EXPECT_EQ(tree->rowItem(12)->text(0), QStringLiteral("Total harmonic distortion (set of tones)"));
  EXPECT_EQ(tree->childItem(12, 6)->text(0), QStringLiteral("Amp. threshold 2, dB"));

  struct Kind {
    int row, child;
    CellKind kind;
    const char* shown;
  };
  // Colour cells show the decimal form of a 0x00BBGGRR value, so 16777215 is 0xFFFFFF and 16776960
  // is 0xFFFF00.
  const Kind kinds[] = {
      {0, 0, CellKind::Check, "0"},     {0, 1, CellKind::Check, "1"},        {0, 3, CellKind::Check, "0"},
      {1, 0, CellKind::Check, "1"},
      {2, 0, CellKind::Number, "1000"}, {3, 4, CellKind::Integer, "1"},      {3, 5, CellKind::Colour, "16777215"},
      {3, 7, CellKind::Colour, "16776960"}, {3, 9, CellKind::List, "0"},    {4, 0, CellKind::Number, "40"},
      {4, 1, CellKind::Number, "15000"}, {6, 0, CellKind::Number, "-60"},  {6, 1, CellKind::Number, "997"},
      {8, 3, CellKind::Number, "-17"},  {11, 1, CellKind::Check, "0"},     {12, 3, CellKind::Integer, "20"},
      {12, 6, CellKind::Number, "-6"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(testing::Message() << k.row << "/" << k.child);
    EXPECT_EQ(tree->cellKind(k.row, k.child), k.kind);
    EXPECT_EQ(tree->cellText(k.row, k.child), QString::fromLatin1(k.shown));
  }
}

TEST_F(OptionsTreeTest, ApplyCopiesTheCellsAndExchangesReversedFrFrequencies) {
  // Low 20000 and high 100 are in reverse order; Apply swaps them in both the options and the
  // cells.
  ASSERT_TRUE(tree->setCellText(4, 0, "20000"));
  ASSERT_TRUE(tree->setCellText(4, 1, "100"));
  ASSERT_TRUE(tree->setCellText(7, 0, "-3.5"));
  ASSERT_TRUE(tree->setCellText(8, 2, "-7"));
  ASSERT_TRUE(tree->setCellText(1, 1, "1"));
  ASSERT_TRUE(tree->setCellText(12, 3, "12"));
  GlobalOptions options;
  // Returns true here because an exchange took place.
  EXPECT_TRUE(tree->Apply(options));
  EXPECT_FLOAT_EQ(options.frLow, 100.0f);
  EXPECT_FLOAT_EQ(options.frHigh, 20000.0f);
  EXPECT_EQ(tree->cellText(4, 0), "100");
  EXPECT_EQ(tree->cellText(4, 1), "20000");
  // The cell holds the level -3.5, and Apply stores its negation, 3.5.
  EXPECT_FLOAT_EQ(options.thdAttenuation, 3.5f);  // levels become attenuations
  EXPECT_FLOAT_EQ(options.imdAtt1, 7.0f);
  EXPECT_TRUE(options.mono);
  EXPECT_EQ(options.thdTones, 12);
  EXPECT_FALSE(tree->Apply(options));  // in order now: nothing to exchange
}

TEST_F(OptionsTreeTest, ColourCellsChangeTheGraphColoursAtOnce) {
  QSignalSpy changed(tree.get(), &COptionsTree::colourChanged);
  // The change goes straight into the global graph colours and emits colourChanged with the colour
  // index, 1 for child 6, without any Apply.
  ASSERT_TRUE(tree->setCellText(3, 6, "255"));
  EXPECT_EQ(Options().graphColors[1], 255u);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toInt(), 1);
  // 0x0000FF has its low byte, the red byte, full, so it gives pure red; the reverse maps blue to
  // 0xFF0000.
  EXPECT_EQ(ColourFromValue(0x0000FF), QColor(255, 0, 0));  // Windows colour values are 0x00BBGGRR
  EXPECT_EQ(ValueFromColour(QColor(0, 0, 255)), 0xFF0000u);
}

TEST_F(OptionsTreeTest, NumberCellsKeepTheirLastNumberWhenGivenText) {
  // Text that is not a number is refused and the cell keeps 1000.
  EXPECT_FALSE(tree->setCellText(2, 0, "abc"));
  EXPECT_EQ(tree->cellText(2, 0), "1000");
  EXPECT_TRUE(tree->setCellText(2, 0, "997.5"));
  Settings s;
  tree->Read(s);
  EXPECT_FLOAT_EQ(s.calFreq, 997.5f);
}

TEST_F(OptionsTreeTest, SkinSwitchesTheLookAtOnce) {
  // The tree only emits skinChanged; this connection does the actual switch, as the application
  // would.
  QObject::connect(tree.get(), &COptionsTree::skinChanged, [](int index) { ApplySkin(index); });
  ASSERT_TRUE(tree->setCellText(3, 9, "1"));
  EXPECT_EQ(CurrentSkin(), 1);
  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("windows"));
  ASSERT_TRUE(tree->setCellText(3, 9, "0"));
  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), TsaaBaseColour());
  // Index 2 is out of range, so the cell refuses it.
  EXPECT_FALSE(tree->setCellText(3, 9, "2"));  // only two looks
}

TEST_F(OptionsTreeTest, CheckAllAndTheTwoColumns) {
  tree->SetAllTestsEnabled(false);
  for (bool enabled : tree->EnabledTests()) EXPECT_FALSE(enabled);
  tree->SetAllTestsEnabled(true);
  for (bool enabled : tree->EnabledTests()) EXPECT_TRUE(enabled);

  tree->resize(400, 300);
  tree->show();
  // Events are processed so the resize reaches the header before its widths are read.
  QApplication::processEvents();
  EXPECT_EQ(tree->header()->sectionSize(1), COptionsTree::kValueWidth);
  // Column 1 keeps kValueWidth at both sizes, and column 0 takes the rest of the viewport width.
  EXPECT_EQ(tree->header()->sectionSize(0), tree->viewport()->width() - COptionsTree::kValueWidth);
  tree->resize(600, 300);
  QApplication::processEvents();
  EXPECT_EQ(tree->header()->sectionSize(1), COptionsTree::kValueWidth);
  EXPECT_EQ(tree->header()->sectionSize(0), tree->viewport()->width() - COptionsTree::kValueWidth);
}

}  // namespace
}  // namespace tsaa::ui
