// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the test block by its sync tone in synthetic recordings: position,
// polarity, normalisation, short and silent recordings, clipping count.

#include <gtest/gtest.h>

#include <cmath>

#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/recording_analysis.h"
#include "app/run/run_failure.h"
#include "app/run/run_tests.h"
#include "app/run/run_words.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 50000;

// A block whose samples tell their own index: a slow ramp with one spike.
Waveform MarkedBlock() {
  Waveform b(kBlock, kRate);
  for (int32_t i = 0; i < kBlock; ++i) b.left()[i] = b.right()[i] = 0.1f * std::sin(0.001f * float(i));
  b.left()[20000] = b.right()[20000] = 0.5f;
  return b;
}

// The framed block with `before` samples of noise-free silence added in front
// and `after` behind, scaled by `gain`.
Waveform Recording(const Waveform& block, int32_t before, int32_t after, float gain = 1.0f) {
  Waveform framed = AddSyncFrame(block, 1000.0f);
  Waveform rec(before + framed.count() + after, kRate);
  for (int32_t i = 0; i < framed.count(); ++i) {
    rec.left()[before + i] = framed.left()[i] * gain;
    rec.right()[before + i] = framed.right()[i] * gain;
  }
  return rec;
}

int32_t SpikeAt(const Waveform& w) {
  int32_t at = -1;
  float best = 0.0f;
  for (int32_t i = 0; i < w.count(); ++i)
    if (std::fabs(w.left()[i]) > best) best = std::fabs(w.left()[i]), at = i;
  return at;
}

SyncSearch Plain() { return SyncSearch{1000.0f, false, {}}; }

TEST(FindTestSignal, ExtractsTheBlockWithinOneSearchStepWhereverTheRecordingStarts) {
  const Waveform block = MarkedBlock();
  for (int32_t before : {0, 7, 44100, 100003}) {
    Waveform rec = Recording(block, before, 3 * 44100);
    uint8_t pl = 9, pr = 9;
    auto found = FindTestSignal(rec, kBlock, &pl, &pr, Plain());
    ASSERT_TRUE(found) << before;
    EXPECT_EQ(found->block.count(), kBlock);
    EXPECT_EQ(found->available, kBlock);
    // The correlation places the block to the sample.
    EXPECT_EQ(SpikeAt(found->block), 20000) << before;
    EXPECT_EQ(found->start, before + 33075) << before;
    EXPECT_EQ(pl, 0);
    EXPECT_EQ(pr, 0);
  }
}

TEST(FindTestSignal, PolarityOfEachChannel) {
  const Waveform block = MarkedBlock();
  struct Case {
    float left, right;
    uint8_t pl, pr;
  };
  for (const Case& c : {Case{1, -1, 0, 1}, Case{-1, 1, 1, 0}, Case{-1, -1, 1, 1}, Case{1, 1, 0, 0}}) {
    Waveform rec = Recording(block, 30000, 20000);
    for (int32_t i = 0; i < rec.count(); ++i) rec.left()[i] *= c.left, rec.right()[i] *= c.right;
    uint8_t pl = 7, pr = 7;
    ASSERT_TRUE(FindTestSignal(rec, kBlock, &pl, &pr, Plain()));
    EXPECT_EQ(pl, c.pl);
    EXPECT_EQ(pr, c.pr);
  }
}

TEST(FindTestSignal, NormalisationBringsAQuietToneBackToMinus6dB) {
  const Waveform block = MarkedBlock();
  // The tone recorded at -12 dBFS: every sample comes back 6 dB higher.
  Waveform rec = Recording(block, 30000, 20000, std::pow(10.0f, -6.0f / 20.0f));
  uint8_t pl = 0, pr = 0;
  auto found = FindTestSignal(rec, kBlock, &pl, &pr, SyncSearch{1000.0f, true, {}});
  ASSERT_TRUE(found);
  const int32_t spike = SpikeAt(found->block);
  EXPECT_NEAR(found->block.left()[spike], 0.5f, 0.003f);

  // A block sample already at full scale: the gain stops where that sample reaches 0 dBFS.
  Waveform loud = MarkedBlock();
  loud.left()[20000] = 1.0f;
  Waveform rec2 = Recording(loud, 30000, 20000);
  for (int32_t i = 0; i < 30000 + 33075; ++i) rec2.left()[i] *= 0.5f, rec2.right()[i] *= 0.5f;  // tone at -12 dB
  auto found2 = FindTestSignal(rec2, kBlock, &pl, &pr, SyncSearch{1000.0f, true, {}});
  ASSERT_TRUE(found2);
  EXPECT_FLOAT_EQ(found2->block.left()[SpikeAt(found2->block)], 1.0f);

  // A tone at -46 dBFS peak (the whole recording 40 dB down) is found to the
  // sample and brought back to -6 dBFS as well.
  Waveform rec3 = Recording(block, 30000, 20000, std::pow(10.0f, -40.0f / 20.0f));
  auto found3 = FindTestSignal(rec3, kBlock, &pl, &pr, SyncSearch{1000.0f, true, {}});
  ASSERT_TRUE(found3);
  EXPECT_EQ(SpikeAt(found3->block), 20000);
  EXPECT_NEAR(found3->block.left()[20000], 0.5f, 0.003f);
  EXPECT_NEAR(found3->factor, 100.0f, 0.5f);
  EXPECT_EQ(found3->start, 30000 + 33075);
}

TEST(FindTestSignal, TooShortRecordingIsReportedAndSilenceRaisesTheFailure) {
  const Waveform block = MarkedBlock();
  check::RecordingInteraction ui;
  uint8_t pl = 0, pr = 0;
  // One sample less than the lead plus the block.
  Waveform shortRec(33075 + kBlock - 1, kRate);
  EXPECT_FALSE(FindTestSignal(shortRec, kBlock, &pl, &pr, Plain()));
  EXPECT_TRUE(ui.messages.empty());  // the search only finds; the analysis tells
  TellRunNotice(ui, {RunNoticeKind::NotRecorded});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Test waveform was not recorded properly.");
  EXPECT_EQ(ui.messages[0].caption, "Audio device error");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);

  Waveform silence(200000, kRate);
  try {
    FindTestSignal(silence, kBlock, &pl, &pr, Plain());
    FAIL() << "no failure raised";
  } catch (const RunFailure& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot detect test signal in the recorded waveform.\nProbably the input level is too low. Try to "
                 "check I/O levels.\nNo hardware error occured.");
  }
}

TEST(FindTestSignal, ABlockRunningPastTheEndIsMarkedShort) {
  const Waveform block = MarkedBlock();
  // Long enough for the length check, but the signal starts late and is cut.
  Waveform full = Recording(block, 20000, 0);
  Waveform rec(full.count() - 15000, kRate);
  std::copy(full.left(), full.left() + rec.count(), rec.left());
  std::copy(full.right(), full.right() + rec.count(), rec.right());
  uint8_t pl = 0, pr = 0;
  auto found = FindTestSignal(rec, kBlock, &pl, &pr, Plain());
  ASSERT_TRUE(found);
  // The block starts at 20000 + 33075; the recording holds 20000 + 41895 + kBlock - 15000.
  EXPECT_EQ(found->available, kBlock - 15000 + 8820);
  EXPECT_EQ(found->block.left()[kBlock - 1], 0.0f);
}

TEST(Clipping, EachIndexCountsOnceAndTheTextCarriesThePercentage) {
  Waveform b(1000, kRate);
  b.left()[10] = 0.995f;
  b.right()[20] = -0.995f;
  EXPECT_EQ(CountClippedSamples(b, 1000), 2);
  b.right()[10] = 0.995f;
  EXPECT_EQ(CountClippedSamples(b, 1000), 2);
  b.left()[30] = 0.99f;  // not above the limit
  EXPECT_EQ(CountClippedSamples(b, 1000), 2);
  EXPECT_EQ(ClippingText(2, 1000),
            "The CLIPPING has occurred in the recorded test signal.\n0.200% of the samples are clipped.\n"
            "The test results can be inaccurate.\nIt is recommended to run the test again with lower levels.");
}

TEST(AnalyzeRecording, SilenceShowsTheSyncMessagePassesTheFailureOnAndLeavesNoResult) {
  TestLibrary library;
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run(library, ui, options);
  std::vector<RunNotice> heard;
  run.onNotice = [&ui, &heard](const RunNotice& n) {
    heard.push_back(n);
    TellRunNotice(ui, n);
  };
  run.testsLength = 100000;
  run.gapSamples = 13230;
  run.Select({kTestNoise});
  run.OpenProgress();
  EXPECT_THROW(run.AnalyzeRecording(Waveform(300000, kRate)), RunFailure);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Cannot find sync signal at the recorded waveform.\nTry to adjust playback/recording levels.");
  EXPECT_EQ(ui.messages[0].caption, "Error");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, RunNoticeKind::NoSync);
  for (const auto& r : run.results) EXPECT_EQ(r, nullptr);
  ASSERT_EQ(ui.progress.size(), 1u);
  EXPECT_TRUE(ui.progress[0]->closed);
  EXPECT_EQ(ui.progress[0]->statuses.back(), "Analyzing recorded test data...");
}

}  // namespace
}  // namespace tsaa
