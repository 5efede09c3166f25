// SPDX-License-Identifier: GPL-3.0-or-later
// Slot operations without a window: the sampling-mode line, the subtraction of
// frequency responses with its checks, and a microphone file on a slot's grid.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/results/slot_operations.h"
#include "app/words/results_words.h"
#include "result_fixture.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// As the front ends use the slot operations: the outcome, told in the program's words.
bool Told(check::RecordingInteraction& ui, SubtractOutcome outcome) {
  // Reports the outcome through the recording interaction, so each test can check the words the
  // user would see in ui.messages, then turns it into a pass flag in which only Done counts as
  // success.
  TellSubtractOutcome(ui, outcome);
  return outcome == SubtractOutcome::Done;
}
// The same for loading a microphone file, where success is whatever outcome.ok() says; the message
// check and the flag come from one call.
bool Told(check::RecordingInteraction& ui, const MicrophoneLoadOutcome& outcome) {
  TellMicrophoneLoadOutcome(ui, outcome);
  return outcome.ok();
}

TEST(SlotOperations, SamplingModeText) {
  struct Case {
    int bits, rate;
    const char* text;
  };
  // The cases set the formatting: 33 bits reads as 32-bit, 12 bits drops the bit depth and leaves
  // only the rate, and rates are printed in kHz without trailing zeros (44100 reads 44.1, 96000
  // reads 96).
  const Case cases[] = {{33, 48000, "32-bit, 48 kHz"}, {16, 44100, "16-bit, 44.1 kHz"}, {24, 96000, "24-bit, 96 kHz"},
                        {8, 22050, "8-bit, 22.05 kHz"},   {32, 192000, "32-bit, 192 kHz"}, {12, 44100, "44.1 kHz"},
                        {24, 176400, "24-bit, 176.4 kHz"}, {16, 88200, "16-bit, 88.2 kHz"}};
  for (const Case& c : cases) {
    ResultSet slot;
    auto r = NewTestData(ResultKind::DR);  // rows 1..8 only: the first present one decides
    r->format.bits = c.bits;
    r->format.sampleRate = c.rate;
    slot.put(std::move(r));
    // A second result with other bits is put after the DR result; if SamplingModeText read it
    // instead, every case would come out as 16-bit.
    auto later = NewTestData(ResultKind::CT);
    later->format.bits = 16;
    slot.put(std::move(later));
    EXPECT_EQ(SamplingModeText(slot), c.text);
  }
  // A slot holding no results gives an empty line, not a default mode.
  EXPECT_EQ(SamplingModeText(ResultSet{}), "");
}

TEST(SlotOperations, SubtractingASlotFromItselfIsFlat) {
  ResultSet corrected = fixture::FullSlot("A");
  const ResultSet reference = fixture::FullSlot("A");
  check::RecordingInteraction ui;
  // SubtractSlots changes corrected in place; the reference is built separately from the same
  // fixture, so the two responses are equal point by point and every difference must be exactly
  // zero.
  ASSERT_TRUE(Told(ui, SubtractSlots(corrected, reference)));
  const auto& fr = static_cast<const TestDataFR&>(*corrected.get(ResultKind::FR));
  for (int ch = 0; ch < 2; ++ch)
    for (float v : fr.curves->levels[size_t(ch)]) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(fr.maxFull, 0.0f);
  EXPECT_EQ(fr.minBand, 0.0f);
  // Summary prints the band extremes signed with two decimals, so a flat difference reads +0.00
  // twice.
  EXPECT_EQ(fr.Summary(), "+0.00, +0.00");
  EXPECT_EQ(fr.rating, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Frequency responses were subtracted successfully.\nDo not apply this operation more than once!");
  EXPECT_EQ(ui.messages[0].caption, "Info");
  // The frequencies stay; the other results are untouched.
  EXPECT_EQ(fr.curves->frequencies, reference.get(ResultKind::FR)->curveData()->frequencies);
  EXPECT_EQ(corrected.get(ResultKind::Noise)->spectrumData()->spectra,
            reference.get(ResultKind::Noise)->spectrumData()->spectra);
}

TEST(SlotOperations, SubtractionRecomputesTheFiguresOverBothBands) {
  // Points at 10, 30, 1000, 16000 and 21000 Hz; the difference is 0, -2, 1, 5, 9 dB.
  FRData c(2, 5, 44100), r(2, 5, 44100);
  // The 10 Hz and 21000 Hz points lie outside both ranges, so their differences of 0 and 9 dB must
  // not reach any figure; the 9 dB would otherwise become maxFull.
  c.frequencies = r.frequencies = {10, 30, 1000, 16000, 21000};
  const float diff[5] = {0, -2, 1, 5, 9};
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < 5; ++i) {
      // Reference levels run from -3 to +1 dB rather than being constant, so the figures only come
      // out right if the subtraction works point by point.
      r.levels[size_t(ch)][size_t(i)] = float(i) - 3.0f;
      c.levels[size_t(ch)][size_t(i)] = r.levels[size_t(ch)][size_t(i)] + diff[i];
    }
  auto corrected = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, c);
  auto reference = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, r);
  auto& fr = static_cast<TestDataFR&>(*corrected);
  ASSERT_EQ(SubtractResponse(fr, static_cast<const TestDataFR&>(*reference)), SubtractOutcome::Done);
  EXPECT_EQ(fr.minFull, -2.0f);  // 20 Hz .. 20 kHz: 30, 1000, 16000
  EXPECT_EQ(fr.maxFull, 5.0f);
  EXPECT_EQ(fr.minBand, 1.0f);  // 40 Hz .. 15 kHz: 1000 only
  EXPECT_EQ(fr.maxBand, 1.0f);
  // The summary follows the band figures (1, 1), not the full-range ones (-2, 5).
  EXPECT_EQ(fr.Summary(), "+1.00, +1.00");
}

// Responses with no point between 40 Hz and 15 kHz leave that band without
// extremes: no measurement ("-", no rating), never "-1000.00, +1000.00".
TEST(SlotOperations, SubtractionOverAnEmptyBandIsNoMeasurement) {
  // Both curves keep their constructed levels; only the placement of the two points decides the
  // outcome: 10 Hz lies outside both ranges and 16000 Hz lies outside the 40 Hz .. 15 kHz band.
  FRData c(2, 2, 44100), r(2, 2, 44100);
  c.frequencies = r.frequencies = {10, 16000};
  auto corrected = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, c);
  auto reference = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, r);
  auto& fr = static_cast<TestDataFR&>(*corrected);
  ASSERT_EQ(SubtractResponse(fr, static_cast<const TestDataFR&>(*reference)), SubtractOutcome::Done);
  EXPECT_TRUE(std::isnan(fr.minBand));
  EXPECT_TRUE(std::isnan(fr.maxBand));
  EXPECT_EQ(fr.maxFull, 0.0f);  // 16000 Hz lies within 20 Hz .. 20 kHz
  EXPECT_EQ(fr.Summary(), "-");
  // An empty band also withholds the rating, marked kNoRating, rather than rating a made-up range.
  EXPECT_EQ(fr.rating, kNoRating);
}

TEST(SlotOperations, SubtractionFiguresComeFromTheWorseChannel) {
  // Left difference 0, -2, 1, 5, 9 dB; right 0, -3, 1, 6, 9: the right spans more.
  FRData c(2, 5, 44100), r(2, 5, 44100);
  c.frequencies = r.frequencies = {10, 30, 1000, 16000, 21000};
  const float diff[2][5] = {{0, -2, 1, 5, 9}, {0, -3, 1, 6, 9}};
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < 5; ++i) c.levels[size_t(ch)][size_t(i)] = diff[ch][i];
  auto corrected = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, c);
  auto reference = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, r);
  auto& fr = static_cast<TestDataFR&>(*corrected);
  ASSERT_EQ(SubtractResponse(fr, static_cast<const TestDataFR&>(*reference)), SubtractOutcome::Done);
  // Both extremes come from the right channel (-3 and 6), so the full-range figures are the
  // minimum and maximum taken over both channels together.
  EXPECT_EQ(fr.minFull, -3.0f);
  EXPECT_EQ(fr.maxFull, 6.0f);
  EXPECT_EQ(fr.minBand, 1.0f);
  EXPECT_EQ(fr.maxBand, 1.0f);
}

TEST(SlotOperations, SubtractionRefusals) {
  struct Case {
    const char* what;
    int rate, points, channels;
    bool missing;
    const char* message;
  };
  // Each case changes one of rate, points, channels or presence from the values the other cases
  // keep; a mismatch in points and one in channels give the same message.
  const Case cases[] = {
      {"rate", 48000, 136, 2, false, "Sampling rates do not match.\nCannot subtract frequency responses."},
      {"points", 44100, 100, 2, false,
       "Tests do not match (different number of channels?).\nCannot subtract frequency responses."},
      {"channels", 44100, 136, 1, false,
       "Tests do not match (different number of channels?).\nCannot subtract frequency responses."},
      {"missing", 44100, 136, 2, true, "No frequency response data to subtract."},
  };
  for (const Case& k : cases) {
    ResultSet corrected = fixture::FullSlot();
    // A copy taken before the attempt, so the last checks can show that a refused subtraction
    // leaves corrected's levels and summary as they were.
    const ResultSet before = corrected;
    ResultSet reference = fixture::FullSlot();
    if (k.missing) {
      reference.clear(int(ResultKind::FR));
    } else {
      FRData c(k.channels, k.points, 44100);
      auto r = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, c);
      // The curve is built at 44100 Hz and only then given the case's rate, so the rate case
      // differs from the others in its format alone.
      r->format.sampleRate = k.rate;
      reference.put(std::move(r));
    }
    check::RecordingInteraction ui;
    EXPECT_FALSE(Told(ui, SubtractSlots(corrected, reference))) << k.what;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, k.message) << k.what;
    EXPECT_EQ(ui.messages[0].caption, "Info");
    EXPECT_EQ(corrected.get(ResultKind::FR)->curveData()->levels, before.get(ResultKind::FR)->curveData()->levels);
    EXPECT_EQ(corrected.get(ResultKind::FR)->Summary(), before.get(ResultKind::FR)->Summary());
  }
}

TEST(SlotOperations, MicrophoneFileOnTheSlotsGrid) {
  const std::string dir = check::tempDir("slot_mic");
  const std::string mdf = dir + "/m1.mdf";
  // The table gives -2, 0 and -4 dB at 20, 1000 and 20000 Hz, and the slot's grid asks for 10, 510
  // and 15000 Hz.
  std::ofstream(mdf) << "MDF v1\nx\ny\nModel=M1\nSerial=0042\na\nb\nPoints=3\nidx freq level x\n"
                        "1 20 -2 0\n2 1000 0 0\n3 20000 -4 0\n";
  FRData grid(2, 3, 44100);
  grid.frequencies = {10, 510, 15000};
  ResultSet slot;
  slot.put(fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, grid));
  check::RecordingInteraction ui;
  ResultSet out;
  ASSERT_TRUE(Told(ui, LoadMicrophoneForSlot(mdf, slot, out)));
  EXPECT_TRUE(ui.messages.empty());
  // On success out holds exactly one result, the microphone response on the slot's frequencies.
  ASSERT_EQ(out.count(), 1);
  const TestData* mic = out.get(ResultKind::FR);
  // The name joins the file's model and serial as "model #serial".
  EXPECT_EQ(mic->Name(), "M1 #0042");
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(mic->curveData()->levels[size_t(ch)][0], -2.0f);  // below the table its first level holds
    // 510 Hz lies halfway between 20 and 1000 Hz, so interpolating linearly in hertz gives -2 +
    // 0.5 x 2 = -1 dB.
    EXPECT_NEAR(mic->curveData()->levels[size_t(ch)][1], -1.0f, 1e-5);
    // 15000 Hz lies 14000/19000 of the way from 1000 to 20000 Hz: 0 + 0.737 x (-4) = -2.947 dB,
    // which shows the interpolation is linear in frequency, not in log frequency.
    EXPECT_NEAR(mic->curveData()->levels[size_t(ch)][2], -2.947f, 1e-3);
  }

  // A slot without a frequency response, and a file that is not an MDF file.
  ResultSet noFr = fixture::FullSlot();
  noFr.clear(int(ResultKind::FR));
  check::RecordingInteraction ui2;
  // The same out set is reused; only the returned flag and the messages are checked here.
  EXPECT_FALSE(Told(ui2, LoadMicrophoneForSlot(mdf, noFr, out)));
  ASSERT_EQ(ui2.messages.size(), 1u);
  EXPECT_EQ(ui2.messages[0].text, "There is no Frequency Response test in the selected slot.");
  EXPECT_EQ(ui2.messages[0].icon, MessageIcon::Warning);
  std::ofstream(dir + "/bad.mdf") << "MDF\n";
  check::RecordingInteraction ui3;
  EXPECT_FALSE(Told(ui3, LoadMicrophoneForSlot(dir + "/bad.mdf", slot, out)));
  // An unreadable file gives two messages in order: the reading error, then the notice that
  // nothing was loaded.
  ASSERT_EQ(ui3.messages.size(), 2u);
  EXPECT_EQ(ui3.messages[0].text, "Cannot read file or invalid MDF file.");
  EXPECT_EQ(ui3.messages[1].text, "MDF file not loaded.");
}

}  // namespace
}  // namespace tsaa
