// SPDX-License-Identifier: GPL-3.0-or-later
// Framing, composition lengths, transform-size rules and the calibration
// signal of the run controller.

#include <gtest/gtest.h>

#include <cmath>

#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/run_tests.h"
#include "app/run/run_words.h"
#include "app/run/test_calibrat.h"
#include "app/run/test_catalogue.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// Checks how the run controller lays out signals: a sync frame with a lead-in tone around each
// block, transform sizes by rate, stretch lengths per test, selected tests joined with silent
// gaps, the fallback when the test library lacks its exports, and the left-then-right calibration
// tone. MaxAbs returns the largest absolute sample over the half-open range [from, to), or 0 for
// an empty range, so a result of exactly 0.0f proves true silence. The composition tests share a
// library loaded in SetUp and a recording interaction whose message list stays empty unless a
// failure is expected.
float MaxAbs(const float* x, int32_t from, int32_t to) {
  float m = 0.0f;
  for (int32_t i = from; i < to; ++i) m = std::max(m, std::fabs(x[i]));
  return m;
}

TEST(SyncFrame, At44100TheLeadToneAndRampsSitWhereTheFrameSays) {
  Waveform block(1000, 44100.0f);
  for (int32_t i = 0; i < 1000; ++i) block.left()[i] = block.right()[i] = 0.25f + 0.0001f * float(i);
  // The frame puts 33075 samples (0.75 s at 44100 Hz) before the block and 8820 (0.2 s) after it,
  // 41895 extra samples in all.
  Waveform w = AddSyncFrame(block, 1000.0f);

  EXPECT_EQ(LeadSamples(44100.0f), 33075);
  ASSERT_EQ(w.count(), 41895 + 1000);
  // Silence up to the tone, the tone over 22050 .. 24254, silence up to the block.
  EXPECT_EQ(MaxAbs(w.left(), 0, 22050), 0.0f);
  // The tone starts at 0.5 s and spans 2205 samples (0.05 s), so 24254 is its last sample and
  // silence resumes at 24255.
  EXPECT_EQ(MaxAbs(w.left(), 24255, 33075), 0.0f);
  EXPECT_EQ(MaxAbs(w.right(), 24255, 33075), 0.0f);
  EXPECT_GT(std::fabs(w.left()[22051]), 0.0f);
  EXPECT_GT(std::fabs(w.left()[24253]), 0.0f);
  // 22-sample ramps: the first sample is faded to zero, sample 22050 + i scaled by i / 22.
  EXPECT_EQ(w.left()[22050], 0.0f);
  const double omega = 2.0 * M_PI * 1000.0 / 44100.0;
  // a ≈ 0.501 is -6 dB as a linear amplitude.
  const double a = std::pow(10.0, -6.0 / 20.0);
  // Sample 22050 + i carries phase (i + 1)·omega, so at i = 11 the expected value is
  // a·sin(12·omega)·11/22, half the unramped level.
  for (int i : {1, 11, 21}) EXPECT_NEAR(w.left()[22050 + i], a * std::sin((i + 1) * omega) * i / 22.0, 1e-5) << i;
  EXPECT_NEAR(w.left()[22100], a * std::sin(51 * omega), 1e-5);  // past the ramp: full level
  // Both channels carry the same tone.
  EXPECT_EQ(w.left()[22100], w.right()[22100]);
  // Peak at -6 dBFS.
  EXPECT_NEAR(20.0 * std::log10(MaxAbs(w.left(), 22050, 24255)), -6.0, 0.05);
  // The block is copied unchanged and followed by 0.2 s of silence.
  for (int32_t i : {0, 1, 500, 999}) {
    EXPECT_EQ(w.left()[33075 + i], block.left()[i]);
    EXPECT_EQ(w.right()[33075 + i], block.right()[i]);
  }
  EXPECT_EQ(MaxAbs(w.left(), 34075, w.count()), 0.0f);
  // The 8820 trailing samples are 0.2 s at 44100 Hz.
  EXPECT_EQ(w.count() - 34075, 8820);
}

TEST(SyncFrame, LengthsAtEveryRate) {
  struct Case {
    float rate;
    int32_t lead, frame;
  };
  // Every case fits lead = 0.75·rate and frame = 0.95·rate, e.g. 48000 gives 36000 and 45600.
  for (const Case& c : {Case{44100, 33075, 41895}, Case{48000, 36000, 45600}, Case{96000, 72000, 91200},
                        Case{192000, 144000, 182400}}) {
    EXPECT_EQ(LeadSamples(c.rate), c.lead) << c.rate;
    EXPECT_EQ(FrameSamples(c.rate), c.frame) << c.rate;
  }
}

TEST(Catalogue, TransformSizeRulesAtTheBandEdges) {
  struct Case {
    int32_t adapt;
    float rate;
    int32_t small, large;
  };
  // With adaptation on, rates below 60000 get 16384/65536, 60000 to 139999 get 32768/131072 and
  // 140000 upwards 65536/262144, the large size four times the small in each case; with adaptation
  // off both sizes stay 4096/65536 at 44100 and 192000 alike.
  for (const Case& c : {Case{1, 44100, 16384, 65536}, Case{1, 59999, 16384, 65536}, Case{1, 60000, 32768, 131072},
                        Case{1, 96000, 32768, 131072}, Case{1, 139999, 32768, 131072},
                        Case{1, 140000, 65536, 262144}, Case{1, 192000, 65536, 262144}, Case{0, 44100, 4096, 65536},
                        Case{0, 192000, 4096, 65536}}) {
    EXPECT_EQ(SmallFftSize(c.adapt, c.rate), c.small) << c.adapt << " " << c.rate;
    EXPECT_EQ(LargeFftSize(c.adapt, c.rate), c.large) << c.adapt << " " << c.rate;
  }
}

class CatalogueLengths : public ::testing::Test {
 protected:
  // An ASSERT failing in SetUp stops the test before its body, so no length is checked without a
  // loaded library.
  void SetUp() override { ASSERT_TRUE(library.LoadFrom(check::libraryPath())) << library.error(); }
  TestLibrary library;
  check::RecordingInteraction ui;
  GlobalOptions options;
};

TEST_F(CatalogueLengths, PrepareFixesEachStretchForTheRate) {
  RunTests run(library, ui, options);
  run.onNotice = [&ui = ui](const RunNotice& n) { TellRunNotice(ui, n); };
  struct Case {
    int index;
    int32_t adapt;
    float rate;
    int32_t length;
  };
  // Several expectations fit a 44100 Hz length scaled by rate/44100 and truncated:
  // 150000·48000/44100 ≈ 163265.3 gives 163265 and 80000·48000/44100 ≈ 87074.8 gives 87074; CT at
  // 96000 stays at 160000.
  for (const Case& c : {Case{kTestTHD, 1, 48000, 163265}, Case{kTestTHD, 1, 44100, 150000},
                        Case{kTestTHD, 0, 48000, 80000}, Case{kTestNoise, 0, 96000, 80000},
                        Case{kTestFR, 1, 48000, 87074}, Case{kTestFR, 0, 48000, 80000},
                        Case{kTestImdSwept, 0, 48000, 174149}, Case{kTestImdSwept, 1, 44100, 160000},
                        Case{kTestCT, 1, 96000, 160000}}) {
    run.test(c.index).Prepare(c.adapt, c.rate);
    EXPECT_EQ(run.test(c.index).length, c.length) << c.index << " " << c.adapt << " " << c.rate;
  }
  // options is changed after run is built, so the test relies on FillTestParameters reading the
  // current options: 400000 samples normally, 800000 when thorough.
  options.frsThorough = false;
  run.FillTestParameters();
  EXPECT_EQ(run.test(kTestFRS).length, 400000);
  options.frsThorough = true;
  run.FillTestParameters();
  EXPECT_EQ(run.test(kTestFRS).length, 800000);
  // Preparing lengths must raise no notice.
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CatalogueLengths, ComposedBlockJoinsStretchesWithSilentGaps) {
  RunTests run(library, ui, options);
  run.onNotice = [&ui = ui](const RunNotice& n) { TellRunNotice(ui, n); };
  StreamFormat f;  // 44100 Hz, 16 bit
  run.SetStreamFormats(f, f);
  run.FillTestParameters();

  run.Select({kTestTHD});
  run.ComposeTestSignal();
  EXPECT_EQ(run.testsLength, 150000);  // one test: no gap
  ASSERT_TRUE(run.signal);
  // The signal is the sync frame (41895) around the tests' stretch.
  EXPECT_EQ(run.signal->count(), 41895 + 150000);

  run.Select({kTestNoise, kTestTHD});
  run.ComposeTestSignal();
  // 13230 samples is 0.3 s at 44100 Hz, placed only between stretches.
  EXPECT_EQ(run.gapSamples, 13230);
  EXPECT_EQ(run.testsLength, 150000 + 13230 + 150000);
  const Waveform& s = *run.signal;
  // The tests' stretch begins right after the 0.75 s lead-in, noise first as selected.
  const int32_t lead = 33075;
  // The noise stretch holds only dither (within one 16-bit step), the gap is silent, the THD tone is loud.
  EXPECT_LE(MaxAbs(s.left(), lead, lead + 150000), 1.0f / 32768.0f);
  EXPECT_GT(MaxAbs(s.left(), lead, lead + 150000), 0.0f);
  EXPECT_EQ(MaxAbs(s.left(), lead + 150000, lead + 163230), 0.0f);
  EXPECT_EQ(MaxAbs(s.right(), lead + 150000, lead + 163230), 0.0f);
  // The THD stretch sits after noise and gap, at 33075 + 163230, and peaks near -3 dBFS.
  EXPECT_NEAR(20.0 * std::log10(MaxAbs(s.left(), lead + 163230, lead + 313230)), -3.0, 0.1);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(CatalogueBinding, MissingExportsAreReportedAndTheLayoutIsKept) {
  TestLibrary library;  // nothing loaded: every export is missing
  check::RecordingInteraction ui;
  GlobalOptions options;
  RunTests run(library, ui, options);
  run.onNotice = [&ui = ui](const RunNotice& n) { TellRunNotice(ui, n); };
  StreamFormat f;
  run.SetStreamFormats(f, f);
  run.FillTestParameters();
  run.Select({kTestNoise, kTestTHD});
  run.ComposeTestSignal();
  // One error per selected test whose export is missing.
  ASSERT_EQ(ui.messages.size(), 2u);
  for (const auto& m : ui.messages) {
    EXPECT_EQ(m.text, "TESTS.DLL library does not contain specified test");
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.icon, MessageIcon::Error);
  }
  // The layout does not depend on the library: lengths, gap and frame match the loaded case, and
  // everything from the end of the lead-in on is exact silence.
  EXPECT_EQ(run.testsLength, 150000 + 13230 + 150000);
  ASSERT_TRUE(run.signal);
  EXPECT_EQ(run.signal->count(), 41895 + run.testsLength);
  EXPECT_EQ(MaxAbs(run.signal->left(), 33075, run.signal->count()), 0.0f);

  Waveform piece(1000, 44100.0f);
  // Analyzing through a missing export yields nullptr and raises one more error.
  EXPECT_EQ(run.test(kTestTHD).Analyze(piece), nullptr);
  EXPECT_EQ(ui.messages.size(), 3u);
}

TEST(Calibration, LengthsByOutputRate) {
  // By these cases, rates up to 60000 give 20000 samples, 88200 to 120000 give 40000, and 176400
  // and 192000 give 80000.
  for (auto [rate, p] : {std::pair{44100.0f, 20000}, {60000.0f, 20000}, {88200.0f, 40000}, {96000.0f, 40000},
                         {120000.0f, 40000}, {176400.0f, 80000}, {192000.0f, 80000}})
    EXPECT_EQ(CalibrationLength(rate), p) << rate;
}

TEST(Calibration, SingleAndTenfoldSignalsPutTheToneLeftThenRight) {
  const float rate = 44100.0f;
  Waveform one = MakeCalibrationWaveform(rate, 16, 1000.0f, false);
  ASSERT_EQ(one.count(), 20000);
  Waveform ten = MakeCalibrationWaveform(rate, 16, 1000.0f, true);
  // The tenfold signal holds ten repetitions of 20000 samples; the later check compares the fifth
  // (offset 80000) with the single one, allowing 2·lsb since each of two dithered samples may
  // stray by one step.
  ASSERT_EQ(ten.count(), 200000);
  // lsb is one step of a 16-bit sample, the bound for dithered silence.
  const float lsb = 1.0f / 32768.0f;
  // Offset 0 checks the single signal, 180000 the last of the ten repetitions.
  for (int32_t off : {0, 20000 * 9}) {
    const Waveform& w = off == 0 ? one : ten;
    // Left tone over [2000, 10000) at -1 dB, right silent meanwhile; then the other way round.
    EXPECT_NEAR(20.0 * std::log10(MaxAbs(w.left(), off + 2500, off + 9500)), -1.0, 0.02);
    EXPECT_LE(MaxAbs(w.right(), off + 2500, off + 9500), lsb);
    EXPECT_NEAR(20.0 * std::log10(MaxAbs(w.right(), off + 10500, off + 17500)), -1.0, 0.02);
    EXPECT_LE(MaxAbs(w.left(), off + 10500, off + 17500), lsb);
    // Dithered silence before and after.
    EXPECT_LE(MaxAbs(w.left(), off, off + 2000), lsb);
    EXPECT_LE(MaxAbs(w.right(), off + 18000, off + 20000), lsb);
  }
  // Every repetition is the same signal apart from the dither.
  for (int32_t i : {2100, 5000, 12345})
    EXPECT_NEAR(ten.left()[i + 20000 * 4], one.left()[i], 2.0f * lsb) << i;
}

}  // namespace
}  // namespace tsaa
