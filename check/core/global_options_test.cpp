// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/base/global_options.h"

#include <gtest/gtest.h>

namespace tsaa {
namespace {

TEST(GlobalOptions, ApplyCopiesTreeAndTurnsLevelsIntoAttenuations) {
  Settings tree;
  tree.params.thdAmplitude = -6.5f;
  tree.params.imdA1 = -4.0f;
  tree.params.imdA2 = -20.0f;
  tree.calFreq = 997.0f;
  tree.mono = true;
  tree.specWindowWidth = 700;
  GlobalOptions o;
  // Nothing in this tree needs correcting, so ApplyOptions reports false; the reversed range in
  // the next test is the case that yields true.
  EXPECT_FALSE(ApplyOptions(tree, o));
  // The tree keeps THD and IMD levels as negative dB and the object keeps positive attenuations,
  // so -6.5 becomes 6.5, -4 becomes 4 and -20 becomes 20.
  EXPECT_FLOAT_EQ(o.thdAttenuation, 6.5f);
  EXPECT_FLOAT_EQ(o.imdAtt1, 4.0f);
  EXPECT_FLOAT_EQ(o.imdAtt2, 20.0f);
  EXPECT_FLOAT_EQ(o.calFreq, 997.0f);
  EXPECT_TRUE(o.mono);
  EXPECT_EQ(o.specWindowWidth, 700);
  // Defaults of a first start reach the object unchanged.
  EXPECT_FLOAT_EQ(o.frLow, 40.0f);
  // Fields the tree never set come through as the first-start defaults, which shows that
  // ApplyOptions copies every field and not only those changed here.
  EXPECT_FLOAT_EQ(o.frHigh, 15000.0f);
  EXPECT_FLOAT_EQ(o.drAmplitude, -60.0f);
  EXPECT_FLOAT_EQ(o.drFrequency, 997.0f);
  EXPECT_EQ(o.thdTones, 20);
  EXPECT_EQ(o.graphColors[2], 0xFFFF00u);
}

TEST(GlobalOptions, ReversedFrequencyRangeIsSwappedInTreeAndObject) {
  Settings tree;
  tree.params.frLow = 20000.0f;
  tree.params.frHigh = 100.0f;
  GlobalOptions o;
  // A low bound above the high bound is swapped in both places, and the true return tells the
  // caller that the tree itself was changed.
  EXPECT_TRUE(ApplyOptions(tree, o));
  EXPECT_FLOAT_EQ(o.frLow, 100.0f);
  EXPECT_FLOAT_EQ(o.frHigh, 20000.0f);
  EXPECT_FLOAT_EQ(tree.params.frLow, 100.0f);
  EXPECT_FLOAT_EQ(tree.params.frHigh, 20000.0f);
}

TEST(GlobalOptions, ResetKeepsLanguageSkinAndSelection) {
  Settings tree;
  tree.language = "Russian";
  tree.skinNum = 1;
  tree.enabledTests[3] = false;
  tree.saveWav = true;
  tree.calFreq = 500.0f;
  tree.lineWidth = 3;
  tree.graphColors[0] = 0x123456;
  tree.params.frLow = 20.0f;
  tree.params.thdTones = 5;
  tree.specWindowHeight = 300;  // not a cell: untouched
  GlobalOptions o;
  // Every cell of the options returns to its default, while the language, the skin and the choice
  // of enabled tests stay as they were.
  ResetOptions(tree, o);
  EXPECT_EQ(tree.language, "Russian");
  EXPECT_EQ(tree.skinNum, 1);
  EXPECT_FALSE(tree.enabledTests[3]);
  // saveWav is a cell, so it goes back to false even though enabledTests is kept.
  EXPECT_FALSE(tree.saveWav);
  EXPECT_FLOAT_EQ(tree.calFreq, 1000.0f);
  EXPECT_EQ(tree.lineWidth, 1);
  EXPECT_EQ(tree.graphColors[0], 0xFFFFFFu);
  EXPECT_FLOAT_EQ(tree.params.frLow, 40.0f);
  EXPECT_EQ(tree.params.thdTones, 20);
  EXPECT_EQ(tree.specWindowHeight, 300);
  // ResetOptions applies at once.
  EXPECT_FLOAT_EQ(o.frLow, 40.0f);
  EXPECT_FLOAT_EQ(o.calFreq, 1000.0f);
  // The object takes the tree's untouched window height, not a default.
  EXPECT_EQ(o.specWindowHeight, 300);
}

TEST(GlobalOptions, CheckAllSetsEveryEnableBox) {
  Settings tree;
  // Both calls set every entry, so each of the two loops checks the whole array.
  SetAllTestsEnabled(tree, false);
  for (bool b : tree.enabledTests) EXPECT_FALSE(b);
  SetAllTestsEnabled(tree, true);
  for (bool b : tree.enabledTests) EXPECT_TRUE(b);
}

}  // namespace
}  // namespace tsaa
