// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/results/result_file.h"
#include "app/results/test_data_codes.h"
#include "app/words/results_words.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using check::RecordingInteraction;

// As the front ends use the file functions: the outcome, told in the program's words.
bool Told(RecordingInteraction& ui, const ResultFileOutcome& outcome) {
  // Reporting comes before the check, so a successful outcome can still leave a warning in the
  // recording, as the dropped-result cases rely on.
  TellResultFileOutcome(ui, outcome);
  return outcome.ok();
}

// Only the sample rate of this format is read by the helpers below; after reading, the whole
// struct is compared with what was written.
const StreamFormat kFormat{48000, 24, 2, 3, 1};

// Frequencies are log-spaced: point i is fLow·(fHigh/fLow)^(i/(points-1)), so with 136 points from
// 20 to 20000 point 0 is 20 Hz and point 135 is 20000 Hz. Points must be at least 2 or the
// exponent divides by zero. The left row rises 0.01 dB per point and the right falls 0.02, so a
// swapped row fails the comparison.
FRData Curve(int points, float fLow, float fHigh, float base) {
  FRData d(2, points, float(kFormat.sampleRate));
  for (int i = 0; i < points; ++i) {
    d.frequencies[size_t(i)] = fLow * std::pow(fHigh / fLow, float(i) / float(points - 1));
    d.levels[0][size_t(i)] = base + 0.01f * float(i);
    d.levels[1][size_t(i)] = base - 0.02f * float(i);
  }
  return d;
}

// Each bin falls from base by b mod 50 and the right channel sits 1 dB below the left, giving a
// repeating pattern that differs by channel; the bin count comes from SpectrumData itself.
SpectrumData Spectrum(int32_t fft, float base) {
  SpectrumData s(2, fft, float(kFormat.sampleRate));
  for (int c = 0; c < 2; ++c)
    for (int b = 0; b < s.bins; ++b) s.spectra[size_t(c)][size_t(b)] = base - float(b % 50) - float(c);
  return s;
}

// A slot with all nine results, as analysis would leave it.
ResultSet FullSlot(int32_t fft = 1024, int sweptPoints = 600) {
  const float f4[] = {-0.5f, 0.25f, -0.125f, 0.0625f};
  const float f6[] = {-80.5f, -81.5f, -90.25f, -91.75f, -70, -71};
  const float f8[] = {-85, -86, -92.5f, -93.5f, -60, -61, 0.01f, -0.02f};
  const float thd[] = {0.004f, 0.005f, 0.006f, 0.007f, 0.008f, 0.009f, 0, 0};
  const float dr[] = {95.5f, 96.5f, 98.25f, 99.75f, 0.1f, -0.1f};
  const float imd[] = {0.012f, 0.013f, 0.011f, 0.014f};
  const float simd[] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f};
  // Results are put in slot order, the same order the loader uses for names in its warnings:
  // frequency response first, THD at tones last.
  ResultSet s;
  s.put(MakeCurveResult(ResultKind::FR, f4, kFormat, Curve(136, 20, 20000, -1)));
  s.put(MakeSpectrumResult(ResultKind::Noise, f8, kFormat, Spectrum(fft, -100)));
  s.put(MakeSpectrumResult(ResultKind::DR, dr, kFormat, Spectrum(fft, -110)));
  s.put(MakeSpectrumResult(ResultKind::THD, thd, kFormat, Spectrum(fft, -20)));
  s.put(MakeSpectrumResult(ResultKind::IMD, imd, kFormat, Spectrum(fft, -30)));
  s.put(MakeCurveResult(ResultKind::CT, f6, kFormat, Curve(136, 20, 20000, -90)));
  s.put(MakeCurveResult(ResultKind::ImdSwept, simd, kFormat, Curve(sweptPoints, 100, 20000, -80)));
  // This curve reaches 96 kHz, past 65535, so it exercises the frequency wrap on writing.
  s.put(MakeCurveResult(ResultKind::FRS, f4, kFormat, Curve(sweptPoints, 20, 96000, -3)));
  s.put(MakeCurveResult(ResultKind::ThdAc, f4, kFormat, Curve(12, 50, 16000, -70)));
  return s;
}

// Version 249, then device name, conditions and comments; the device name is what every read
// result is named after.
ResultFileHeader Header() { return {249, "Card One", "loopback 48 kHz", "after repair"}; }

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Store(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Presence must agree slot by slot, and each read result carries the device name from the header.
// Swept-sine record figures are skipped because they are taken from the curve as stored.
void ExpectSameResults(const ResultSet& a, const ResultSet& b, const std::string& name) {
  for (int i = 0; i < kResultSetSize; ++i) {
    ASSERT_EQ(a.get(i) != nullptr, b.get(i) != nullptr) << i;
    if (!a.get(i)) continue;
    const TestData& x = *a.get(i);
    const TestData& y = *b.get(i);
    EXPECT_EQ(y.Name(), name);
    EXPECT_EQ(y.format, x.format) << i;
    EXPECT_EQ(y.Summary(), x.Summary()) << i;
    EXPECT_EQ(y.rating, x.rating) << i;
    if (x.kind() != ResultKind::FRS) {
      EXPECT_EQ(y.RecordFigures(), x.RecordFigures()) << i;
    }
    if (const FRData* d = x.curveData()) {
      const FRData* e = y.curveData();
      ASSERT_TRUE(e);
      ASSERT_EQ(e->points, d->points);
      for (int p = 0; p < d->points; ++p) {
        // Frequencies are stored as whole hertz, so the expectation rounds half up, e.g. 20000.4
        // reads as 20000; for crosstalk and swept IMD a value of 65536 or more reads back 65536
        // lower, while the other curves come back whole.
        const float f = std::trunc(d->frequencies[size_t(p)] + 0.5f);
        const bool wrapped = f >= 65536.0f && (x.kind() == ResultKind::CT || x.kind() == ResultKind::ImdSwept);
        ASSERT_EQ(e->frequencies[size_t(p)], wrapped ? f - 65536.0f : f) << i << " " << p;
        // The tolerances of 0.0024 dB on curve levels and 0.0027 dB on spectra bound the loss from
        // how levels are stored.
        for (int c = 0; c < 2; ++c)
          ASSERT_NEAR(e->levels[size_t(c)][size_t(p)], d->levels[size_t(c)][size_t(p)], 0.0024) << i << " " << p;
      }
    } else {
      const SpectrumData* s = x.spectrumData();
      const SpectrumData* t = y.spectrumData();
      ASSERT_TRUE(t);
      ASSERT_EQ(t->fftSize, s->fftSize);
      EXPECT_EQ(t->sampleRate, float(kFormat.sampleRate));
      for (int c = 0; c < 2; ++c)
        for (int k = 0; k < s->bins; ++k)
          ASSERT_NEAR(t->spectra[size_t(c)][size_t(k)], s->spectra[size_t(c)][size_t(k)], 0.0027) << i << " " << k;
    }
  }
}

TEST(ResultFile, FullSlotRoundTripAndNoTemporaryLeft) {
  const std::string dir = check::tempDir("result_file_round_trip");
  const std::string path = dir + "/slot.sav";
  RecordingInteraction ui;
  const ResultSet slot = FullSlot();
  ASSERT_TRUE(Told(ui, WriteResultFile(path, Header(), slot, PolarityFlags{1, 0})));
  ASSERT_TRUE(ui.messages.empty());

  const std::vector<uint8_t> bytes = Slurp(path);
  // 151 header bytes plus a 6-byte trailer (a 4-byte length of 2 and the two flag bytes); each
  // present result adds a 4-byte length before its block.
  size_t expected = 151 + 6;
  for (int i = 0; i < kResultSetSize; ++i) expected += 4 + size_t(slot.get(i)->blobSize);
  EXPECT_EQ(bytes.size(), expected);
  // The first byte is the version; the device name follows from byte 1 as a NUL-terminated string.
  EXPECT_EQ(bytes[0], 249);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1])), "Card One");
  // The trailer ends with the left flag then the right one, so PolarityFlags{1, 0} leaves 1 second
  // to last and 0 last.
  EXPECT_EQ(bytes.back(), 0);
  EXPECT_EQ(bytes[bytes.size() - 2], 1);

  ResultSet back;
  PolarityFlags flags;
  ResultFileHeader header;
  // With no answer queued the recording lets the confirmation through; its one question shows the
  // header's comments before anything is loaded.
  ASSERT_TRUE(Told(ui, ReadResultFile(path, back, flags, &header, ConfirmLoadWithQuestion(ui))));
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0].caption, "Load test results?");
  EXPECT_NE(ui.questions[0].text.find("after repair"), std::string::npos);
  EXPECT_EQ(header.version, 249);
  EXPECT_EQ(header.deviceName, "Card One");
  EXPECT_EQ(header.conditions, "loopback 48 kHz");
  EXPECT_EQ(header.comments, "after repair");
  EXPECT_EQ(flags, (PolarityFlags{1, 0}));
  ExpectSameResults(slot, back, "Card One");

  // Saving again replaces the file in one step and leaves nothing beside it.
  ResultSet fewer;
  // Only the frequency-response result is carried over, so anything left of the longer earlier
  // file would show up as extra results.
  fewer.put(slot.get(0)->Clone());
  ASSERT_TRUE(Told(ui, WriteResultFile(path, Header(), fewer, PolarityFlags{0, 1})));
  // A null header pointer and a null confirmation are both accepted.
  ASSERT_TRUE(Told(ui, ReadResultFile(path, back, flags, nullptr, nullptr)));
  EXPECT_EQ(back.count(), 1);
  EXPECT_EQ(flags, (PolarityFlags{0, 1}));
  // Exactly one entry in the folder: the replacement left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// A slot from a recording whose channel held no test signal: that channel's figures and the curve rows
// its signal went into are stored as no measurement; reading gives no summary and no rating wherever
// the channel took part, and the rest as written.
TEST(ResultFile, AnEmptyChannelReadsBackAsNoMeasurement) {
  const std::string dir = check::tempDir("result_file_empty_channel");
  // What stands is compared with the healthy slot as it reads back: swept sine takes its figures from
  // the curve as stored, whose frequencies are whole hertz.
  const ResultSet healthy = FullSlot(1024, 200);
  // Expected values are taken from this read-back copy, so rounding on disk does not count as a
  // difference.
  ResultSet healthyBack;
  {
    RecordingInteraction ui;
    PolarityFlags flags;
    ASSERT_TRUE(Told(ui, WriteResultFile(dir + "/healthy.sav", Header(), healthy, PolarityFlags{})));
    ASSERT_TRUE(Told(ui, ReadResultFile(dir + "/healthy.sav", healthyBack, flags, nullptr, nullptr)));
  }
  // Rows of each curve result that hold the channel's signal: swept IMD one per channel, FR too but
  // relative to the left, crosstalk crosses them, swept sine and THD at tones measure the left alone.
  struct Rows {
    ResultKind kind;
    std::array<std::vector<int>, 2> of;  // by channel
  };
  // For each curve kind and each forgotten channel, the level rows that must read back as NaN;
  // kinds without curves are absent and skip the row check.
  const Rows rows[] = {{ResultKind::FR, {{{0, 1}, {1}}}},
                       {ResultKind::CT, {{{0, 1}, {0, 1}}}},
                       {ResultKind::ImdSwept, {{{0}, {1}}}},
                       {ResultKind::FRS, {{{0, 1}, {}}}},
                       {ResultKind::ThdAc, {{{0, 1}, {}}}}};
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    ResultSet slot;
    for (int i = 0; i < kResultSetSize; ++i) {
      std::unique_ptr<TestData> r = healthy.get(i)->Clone();
      // Each result is a clone, so forgetting a channel never touches the healthy slot.
      ForgetChannel(*r, channel);
      slot.put(std::move(r));
    }
    const std::string path = dir + "/slot" + std::to_string(channel) + ".sav";
    RecordingInteraction ui;
    ASSERT_TRUE(Told(ui, WriteResultFile(path, Header(), slot, PolarityFlags{})));
    ResultSet back;
    PolarityFlags flags;
    ASSERT_TRUE(Told(ui, ReadResultFile(path, back, flags, nullptr, nullptr)));
    // The slot tells which channel it holds no measurement of (and so no polarity).
    EXPECT_TRUE(ChannelUnmeasured(back.all(), channel));
    EXPECT_FALSE(ChannelUnmeasured(back.all(), 1 - channel));
    for (int i = 0; i < kResultSetSize; ++i) {
      const TestData& was = *healthyBack.get(i);
      const TestData& read = *back.get(i);
      SCOPED_TRACE(int(was.kind()));
      // Every healthy result must have a rating, or the kNoRating check below would pass by
      // accident.
      ASSERT_NE(was.rating, kNoRating);
      // Only the right channel of a left-only result leaves it standing.
      const bool stands = channel == 1 && (was.kind() == ResultKind::FRS || was.kind() == ResultKind::ThdAc);
      // A summary of "-" is how a result with no measurement reads.
      EXPECT_EQ(read.Summary(), stands ? was.Summary() : std::string("-"));
      EXPECT_EQ(read.rating, stands ? was.rating : kNoRating);
      // The other channel's figures stand exactly; the empty one's are no measurement.
      const std::vector<Figure> before = was.Figures();
      for (const Figure& f : read.Figures()) {
        // Figures are matched by name, so a name the healthy result lacks fails the test.
        const auto same = std::ranges::find_if(before, [&](const Figure& g) { return g.name == f.name; });
        ASSERT_NE(same, before.end());
        for (int c = 0; c < f.count; ++c) {
          // Crosstalk crosses the channels and the response figures span both; THD at tones has none.
          bool gone = f.count == 2 ? c == channel : !stands && was.kind() != ResultKind::ThdAc;
          gone = gone || was.kind() == ResultKind::CT;
          if (gone)
            EXPECT_TRUE(std::isnan(f.values[size_t(c)])) << f.name;
          else
            EXPECT_EQ(f.values[size_t(c)], same->values[size_t(c)]) << f.name;
        }
      }
      const FRData* curves = read.curveData();
      if (!curves) continue;
      const FRData& original = *was.curveData();
      const auto entry = std::ranges::find_if(rows, [&](const Rows& r) { return r.kind == was.kind(); });
      ASSERT_NE(entry, std::end(rows));
      for (int row = 0; row < 2; ++row) {
        // A row listed in the table must be all NaN; any other row must equal the healthy
        // read-back exactly, point by point.
        const bool gone = std::ranges::find(entry->of[size_t(channel)], row) != entry->of[size_t(channel)].end();
        for (int p = 0; p < original.points; ++p) {
          const float v = curves->levels[size_t(row)][size_t(p)];
          if (gone)
            ASSERT_TRUE(std::isnan(v)) << row << " " << p;
          else
            ASSERT_EQ(v, original.levels[size_t(row)][size_t(p)]) << row << " " << p;
        }
      }
    }
  }
}

// Results that cannot tell a channel apart never make it unmeasured: crosstalk crosses the channels, swept
// sine and THD at tones take no part of the right one, and an FR right row is relative to the left one.
TEST(ResultFile, OnlyResultsThatTellAChannelApartNameItUnmeasured) {
  // Small slots of one or two kinds let each kind's effect on ChannelUnmeasured be seen alone.
  const ResultSet healthy = FullSlot(1024, 200);
  struct Case {
    std::vector<ResultKind> kinds;
    // The channel forgotten in every listed result, or -1 to forget channel 0 only in THD once the
    // slot is built.
    int forgotten;
    std::array<bool, 2> unmeasured;
  };
  const Case cases[] = {
      {{ResultKind::CT}, 0, {false, false}},
      {{ResultKind::CT}, 1, {false, false}},
      {{ResultKind::FRS, ResultKind::ThdAc}, 1, {false, false}},
      {{ResultKind::FRS, ResultKind::ThdAc}, 0, {true, false}},
      {{ResultKind::FR}, 0, {true, false}},
      {{ResultKind::FR}, 1, {false, true}},
      {{ResultKind::THD, ResultKind::Noise}, 1, {false, true}},
      // One result that still holds the channel outweighs any that do not.
      {{ResultKind::FR, ResultKind::THD}, -1, {false, false}},
  };
  for (const Case& c : cases) {
    ResultSet slot;
    for (ResultKind k : c.kinds) {
      std::unique_ptr<TestData> r = healthy.get(k)->Clone();
      if (c.forgotten >= 0) ForgetChannel(*r, c.forgotten);
      slot.put(std::move(r));
    }
    // The frequency response stays whole here, so both answers stay false although THD lost the
    // left channel.
    if (c.forgotten < 0) ForgetChannel(*slot.get(ResultKind::THD), 0);
    for (int channel = 0; channel < 2; ++channel)
      EXPECT_EQ(ChannelUnmeasured(slot.all(), channel), c.unmeasured[size_t(channel)])
          << int(c.kinds[0]) << " forgot " << c.forgotten << " asked " << channel;
  }
  // A healthy slot names no channel unmeasured, and neither does an empty set.
  EXPECT_FALSE(ChannelUnmeasured(healthy.all(), 0));
  EXPECT_FALSE(ChannelUnmeasured(healthy.all(), 1));
  EXPECT_FALSE(ChannelUnmeasured(ResultSet().all(), 0));
}

TEST(ResultFile, HeaderTextsAreCutTo49Bytes) {
  // Each text field takes 50 bytes, at most 49 of text plus a NUL, so the 80-byte name must be cut
  // to 49.
  ResultFileHeader h{249, std::string(80, 'n'), "x", ""};
  h.conditions = std::string(48, 'c') + "\xC3\xA9";  // a two-byte character would straddle byte 49
  const std::vector<uint8_t> bytes = EncodeResultFileHeader(h);
  // 1 version byte plus three 50-byte fields at offsets 1, 51 and 101 gives 151.
  ASSERT_EQ(bytes.size(), 151u);
  EXPECT_EQ(bytes[0], 249);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1])), std::string(49, 'n'));
  EXPECT_EQ(bytes[50], 0);
  // The cut falls before the two-byte character rather than through it, leaving 48 bytes; the
  // empty comments field stays all zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[51])), std::string(48, 'c'));
  for (size_t i = 101; i < 151; ++i) EXPECT_EQ(bytes[i], 0);
}

// A file image of the given layout: the strings, `entries` entries, an optional trailer.
std::vector<uint8_t> Image(int firstByte, const ResultSet& slot, int entries, bool trailer, PolarityFlags flags) {
  ByteWriter w;
  std::vector<uint8_t> text(150, 0);
  const char* name = firstByte < 240 ? "Legacy card" : "Old card";
  std::memcpy(text.data(), name, std::strlen(name));
  if (firstByte >= 240) w.u8(uint8_t(firstByte));
  w.bytes().insert(w.bytes().end(), text.begin(), text.end());
  for (int i = 0; i < entries; ++i) {
    TestData* r = slot.get(i);
    if (!r) {
      w.i32(0);
      continue;
    }
    std::vector<uint8_t> block = r->Serialize();
    w.i32(int32_t(block.size()));
    w.bytes().insert(w.bytes().end(), block.begin(), block.end());
  }
  if (trailer) {
    // The trailer is a 4-byte length of 2 followed by the left and the right flag.
    w.i32(2);
    w.u8(flags.left);
    w.u8(flags.right);
  }
  return std::move(w.bytes());
}

TEST(ResultFile, EveryLayoutByFirstByte) {
  const ResultSet slot = FullSlot(256, 200);
  // Per first byte: how many entries that layout holds and whether a polarity trailer follows
  // them.
  struct Row { int first; int entries; bool trailer; };
  // Below 240 (including the name's own first letter): 4 entries; 255 and 251: 7 entries, no
  // trailer; 250: 7 with trailer; 249 down to 240: 9 with trailer.
  const Row rows[] = {{'L', 4, false}, {0, 4, false},   {239, 4, false}, {255, 7, false}, {251, 7, false},
                      {250, 7, true},  {249, 9, true},  {245, 9, true},  {240, 9, true}};
  for (const Row& r : rows) {
    std::vector<uint8_t> image = Image(r.first, slot, r.entries, r.trailer, {1, 1});
    // For 'L' this changes nothing, since it is already the first letter of "Legacy card".
    if (r.first < 240) image[0] = uint8_t(r.first);  // the device name's own first byte
    // What follows the entries a layout reads must be ignored.
    std::vector<uint8_t> extra = Image(249, slot, 9, true, {1, 1});
    std::vector<uint8_t> withTail = image;
    // Skipping the 151-byte header appends a v249 image's nine entries and trailer; layouts that
    // end in a trailer are not extended.
    if (!r.trailer) withTail.insert(withTail.end(), extra.begin() + 151, extra.end());
    for (const std::vector<uint8_t>* bytes : {&image, &withTail}) {
      RecordingInteraction ui;
      ResultSet back;
      PolarityFlags flags;
      ResultFileHeader header;
      // No confirmation is passed, so the read loads without asking.
      ASSERT_TRUE(Told(ui, ReadResultBytes(*bytes, back, flags, &header, nullptr))) << r.first;
      EXPECT_TRUE(ui.messages.empty());
      EXPECT_EQ(back.count(), r.entries) << r.first;
      for (int i = r.entries; i < kResultSetSize; ++i) EXPECT_FALSE(back.get(i));
      EXPECT_EQ(flags, (r.trailer ? PolarityFlags{1, 1} : PolarityFlags{})) << r.first;
      // A file without a version byte reads as version 255.
      EXPECT_EQ(header.version, r.first < 240 ? 255 : r.first);
      if (r.first >= 240) {
        EXPECT_EQ(header.deviceName, "Old card");
        // The header's device name names each loaded result.
        EXPECT_EQ(back.get(0)->Name(), "Old card");
      } else if (r.first == 'L') {
        EXPECT_EQ(header.deviceName, "Legacy card");
      }
    }
  }
}

// A v249 image with a hand-made entry at position 0 and a noise result after it.
std::vector<uint8_t> WithEntry(int32_t length, const std::vector<uint8_t>& block, bool alsoNoise = true) {
  ByteWriter w;
  // The given length may differ from the block's size, so the length check can be tried on its
  // own.
  w.bytes() = EncodeResultFileHeader(Header());
  w.i32(length);
  w.bytes().insert(w.bytes().end(), block.begin(), block.end());
  const ResultSet slot = FullSlot(64, 20);
  if (alsoNoise) {
    // Slot 1 holds the noise result, so its presence shows whether the reader went on past entry
    // 0.
    std::vector<uint8_t> noise = slot.get(1)->Serialize();
    w.i32(int32_t(noise.size()));
    w.bytes().insert(w.bytes().end(), noise.begin(), noise.end());
  } else {
    w.i32(0);
  }
  for (int i = 2; i < kResultSetSize; ++i) w.i32(0);
  // Left 0 and right 1, so a read that reached the trailer reports PolarityFlags{0, 1}.
  w.i32(2);
  w.u8(0);
  w.u8(1);
  return std::move(w.bytes());
}

// A hand-made frequency-response block: four float figures, an int 0, five format ints, the point
// count n, n frequency codes of 20 + 10·i, then two rows of n level codes, which puts 44 bytes
// before the first frequency. Bytes beyond the curve are padded with 0xA5 up to padTo.
std::vector<uint8_t> FrBlock(int32_t n, size_t padTo = 0) {
  ByteWriter w;
  for (int i = 0; i < 4; ++i) w.f32(0.5f * float(i));
  w.i32(0);
  for (int32_t v : {44100, 16, 2, 2, 0}) w.i32(v);
  w.i32(n);
  for (int32_t i = 0; i < n; ++i) w.u16(uint16_t(20 + 10 * i));
  for (int r = 0; r < 2; ++r)
    for (int32_t i = 0; i < n; ++i) w.u16(uint16_t(40000 + i));
  if (w.bytes().size() < padTo) w.bytes().resize(padTo, 0xA5);
  return std::move(w.bytes());
}

TEST(ResultFile, EntryLengthLimit) {
  RecordingInteraction ui;
  ResultSet back;
  PolarityFlags flags;
  // A length of 589824 is accepted; the block is padded to exactly that length and its 300-point
  // curve loads, so padding after the curve data is passed over.
  ASSERT_TRUE(Told(ui, ReadResultBytes(WithEntry(589824, FrBlock(300, 589824)), back, flags, nullptr, nullptr)));
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_TRUE(back.get(0));
  EXPECT_EQ(back.get(0)->curveData()->points, 300);
  EXPECT_TRUE(back.get(1));
  EXPECT_EQ(back.count(), 2);
  EXPECT_EQ(flags, (PolarityFlags{0, 1}));

  // One past the accepted length, -1 and the most negative int all fail the whole read.
  for (int32_t bad : {589825, -1, int32_t(0x80000000)}) {
    ui.clear();
    ResultSet untouched = FullSlot(64, 20);
    // The block is padded to 589825 bytes, so the data is there and only the length value itself
    // is rejected.
    const std::vector<uint8_t> image = WithEntry(bad, FrBlock(300, 589825));
    EXPECT_FALSE(Told(ui, ReadResultBytes(image, untouched, flags, nullptr, nullptr))) << bad;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Save file is corrupted");
    EXPECT_EQ(ui.messages[0].caption, "Error");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    // A failed read leaves the caller's set as it was, here still nine results.
    EXPECT_EQ(untouched.count(), 9);  // nothing half-loaded into the caller's set
  }
}

TEST(ResultFile, WorkedEdgeCases) {
  RecordingInteraction ui;
  ResultSet back;
  // The flags start at 1 so their reset to 0 is visible.
  PolarityFlags flags{1, 1};

  // Ends right after the header: no results, flags 0.
  const std::vector<uint8_t> headerOnly = EncodeResultFileHeader(Header());
  ASSERT_TRUE(Told(ui, ReadResultBytes(headerOnly, back, flags, nullptr, nullptr)));
  EXPECT_TRUE(back.empty());
  // No trailer means both flags read 0, not what the caller passed in.
  EXPECT_EQ(flags, PolarityFlags{});
  // ... and says so.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Some results could not be loaded: frequency response, noise level, dynamic range, THD, IMD + noise, "
            "stereo crosstalk, swept IMD, swept-sine response, THD at a set of tones.");
  ui.clear();

  // n = 301 drops only that test.
  ASSERT_TRUE(
      Told(ui, ReadResultBytes(WithEntry(int32_t(FrBlock(301).size()), FrBlock(301)), back, flags, nullptr, nullptr)));
  EXPECT_FALSE(back.get(0));
  EXPECT_TRUE(back.get(1));
  EXPECT_EQ(flags, (PolarityFlags{0, 1}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Some results could not be loaded: frequency response.");
  ui.clear();

  // 20 Hz .. 96 kHz wraps on writing and unwraps on reading; -250 dB is code 0.
  FRData d(2, 5, 192000.0f);
  d.frequencies = {20, 1000, 65535, 70000, 96000};
  d.levels[0] = {-250, 0, 1, 2, 3};
  d.levels[1] = {-1, -2, -3, -4, -5};
  const float figs[4] = {};
  ResultSet slot;
  slot.put(MakeCurveResult(ResultKind::FR, figs, kFormat, d));
  std::vector<uint8_t> block = slot.get(0)->Serialize();
  uint16_t code;
  // Offset 44 is where frequency codes start, as in FrBlock; code 4 is the 96 kHz point, stored as
  // 96000 - 65536 = 30464.
  std::memcpy(&code, &block[44 + 2 * 4], 2);
  EXPECT_EQ(code, 96000 - 65536);
  // Offset 44 + 2·5 is just past the five frequency codes: the first level code of the left row,
  // which held -250 dB.
  std::memcpy(&code, &block[44 + 2 * 5], 2);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(Told(ui, ReadResultBytes(EncodeResultFile(Header(), slot, {}), back, flags, nullptr, nullptr)));
  const FRData* e = back.get(0)->curveData();
  // For frequency response the stored 30464 reads back as 96000, and every other frequency comes
  // back as written.
  EXPECT_EQ(e->frequencies, (std::vector<float>{20, 1000, 65535, 70000, 96000}));
  // Code 0 reads back as -200 dB, not the -250 dB written, so levels below that floor are not
  // kept.
  EXPECT_EQ(e->levels[0][0], -200.0f);

  // The trailer: length 2 needs both bytes; another length leaves the flags at 0.
  std::vector<uint8_t> image = EncodeResultFile(Header(), ResultSet(), {1, 1});
  // Dropping the last byte leaves a trailer of length 2 with one flag byte, which fails as
  // corrupted instead of loading.
  image.pop_back();
  EXPECT_FALSE(Told(ui, ReadResultBytes(image, back, flags, nullptr, nullptr)));
  EXPECT_EQ(ui.messages.back().text, "Save file is corrupted");
  image = EncodeResultFile(Header(), ResultSet(), {1, 1});
  // Six bytes from the end is the first byte of the trailer length; setting it to 3 gives a length
  // other than 2, which loads with both flags 0.
  image[image.size() - 6] = 3;
  ASSERT_TRUE(Told(ui, ReadResultBytes(image, back, flags, nullptr, nullptr)));
  EXPECT_EQ(flags, PolarityFlags{});
}

TEST(ResultFile, FailuresAndCancel) {
  const std::string dir = check::tempDir("result_file_failures");
  RecordingInteraction ui;
  ResultSet back = FullSlot(64, 20);
  PolarityFlags flags;

  EXPECT_FALSE(Told(ui, ReadResultFile(dir + "/missing.sav", back, flags, nullptr, nullptr)));
  EXPECT_EQ(ui.messages.back().text, "Cannot open file.");
  // 150 bytes is one short of the 151-byte header.
  Store(dir + "/short.sav", std::vector<uint8_t>(150, 'A'));
  EXPECT_FALSE(Told(ui, ReadResultFile(dir + "/short.sav", back, flags, nullptr, nullptr)));
  EXPECT_EQ(ui.messages.back().text, "Cannot read file or invalid save file.");
  EXPECT_FALSE(Told(ui, ReadResultFile(dir, back, flags, nullptr, nullptr)));  // a folder reads nothing
  EXPECT_EQ(ui.messages.back().text, "Cannot read file or invalid save file.");
  // None of these failures touched the caller's nine results.
  EXPECT_EQ(back.count(), 9);

  EXPECT_FALSE(Told(ui, WriteResultFile(dir + "/no/such/folder/x.sav", Header(), back, {})));
  EXPECT_EQ(ui.messages.back().text, "Cannot create file.");
  EXPECT_EQ(ui.messages.back().caption, "Error");

  ASSERT_TRUE(Told(ui, WriteResultFile(dir + "/ok.sav", Header(), back, {})));
  const size_t before = ui.messages.size();
  // The queued false answers the confirmation question with no.
  ui.questionAnswers.push_back(false);
  ResultSet target;
  EXPECT_FALSE(Told(ui, ReadResultFile(dir + "/ok.sav", target, flags, nullptr, ConfirmLoadWithQuestion(ui))));
  EXPECT_TRUE(target.empty());
  // Cancelling makes ok() false, yet TellResultFileOutcome adds no message.
  EXPECT_EQ(ui.messages.size(), before);  // cancelling says nothing

  // The reader and the writer say what happened, and only the words above speak.
  RecordingInteraction asker;
  struct Case {
    ResultFileOutcome outcome;
    ResultFileStatus status;
  };
  const Case cases[] = {
      {ReadResultFile(dir + "/missing.sav", back, flags, nullptr, nullptr), ResultFileStatus::CannotOpen},
      {ReadResultFile(dir + "/short.sav", back, flags, nullptr, nullptr), ResultFileStatus::Unreadable},
      {ReadResultFile(dir, back, flags, nullptr, nullptr), ResultFileStatus::Unreadable},
      {WriteResultFile(dir + "/no/such/folder/x.sav", Header(), back, {}), ResultFileStatus::CannotCreate},
      {ReadResultFile(dir + "/ok.sav", target, flags, nullptr, ConfirmLoadWithQuestion(asker)), ResultFileStatus::Done},
      {ReadResultFile(dir + "/ok.sav", target, flags, nullptr, [](const ResultFileHeader&) { return false; }),
       ResultFileStatus::Cancelled},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.outcome.status, c.status);
    // None of these cases lists any dropped result.
    EXPECT_TRUE(c.outcome.dropped.empty());
  }
  EXPECT_TRUE(asker.messages.empty());
  EXPECT_EQ(asker.questions.size(), 1u);
}

// A file cut where an entry starts loads what is before the cut and names
// every result after it; a whole file loads without a word.
TEST(ResultFile, FileCutAtAnEntryNamesTheDroppedResults) {
  // The header size constant marks where the first entry's length begins.
  const std::vector<uint8_t> valid = EncodeResultFile(Header(), FullSlot(64, 30), {0, 0});
  const char* names[9] = {"frequency response", "noise level", "dynamic range", "THD", "IMD + noise",
                          "stereo crosstalk", "swept IMD", "swept-sine response", "THD at a set of tones"};
  // pos walks from one entry start to the next, each step adding the 4-byte length and the length
  // read from the file.
  size_t pos = kResultFileHeaderSize;
  for (int cutBefore = 0; cutBefore <= 9; ++cutBefore) {
    RecordingInteraction ui;
    ResultSet back;
    PolarityFlags flags;
    // The cut is at pos, before entry cutBefore; at 9 the whole file including the trailer is
    // read.
    ASSERT_TRUE(Told(ui, ReadResultBytes(std::span(valid).first(cutBefore == 9 ? valid.size() : pos), back, flags,
                                         nullptr, nullptr)))
        << cutBefore;
    EXPECT_EQ(back.count(), cutBefore) << cutBefore;
    // Read again without telling, to check which results the outcome lists as dropped.
    const ResultFileOutcome quiet =
        ReadResultBytes(std::span(valid).first(cutBefore == 9 ? valid.size() : pos), back, flags, nullptr, nullptr);
    ASSERT_EQ(quiet.dropped.size(), size_t(9 - cutBefore)) << cutBefore;
    // Dropped results are listed in slot order, starting with the first entry the cut removed.
    for (size_t i = 0; i < quiet.dropped.size(); ++i) EXPECT_EQ(int(quiet.dropped[i]), cutBefore + int(i));
    std::string expected;
    for (int i = cutBefore; i < 9; ++i) expected += (expected.empty() ? "" : ", ") + std::string(names[i]);
    if (cutBefore == 9) {
      EXPECT_TRUE(ui.messages.empty());
    } else {
      ASSERT_EQ(ui.messages.size(), 1u) << cutBefore;
      EXPECT_EQ(ui.messages[0].text, "Some results could not be loaded: " + expected + ".");
    }
    if (cutBefore < 9) {
      int32_t length = 0;
      // The length is read in host byte order.
      std::memcpy(&length, valid.data() + pos, 4);
      pos += 4 + size_t(length);
    }
  }
}

// Every truncation and many bit flips of a valid file either load or fail with
// one message; a load never holds a container that disagrees with its counts.
TEST(ResultFile, DamagedFilesLoadOrFailCleanly) {
  const std::vector<uint8_t> valid = EncodeResultFile(Header(), FullSlot(64, 30), {1, 0});
  RecordingInteraction ui;
  int loads = 0, failures = 0;
  // A failed read must give one message and leave the fresh set empty; a load may give at most one
  // warning, and each result must sit in the slot of its own kind with every row as long as its
  // count says. ValueAt is called so a lookup runs on each loaded spectrum.
  auto check = [&](const std::vector<uint8_t>& bytes) {
    ui.clear();
    ResultSet back;
    PolarityFlags flags;
    const bool ok = Told(ui, ReadResultBytes(bytes, back, flags, nullptr, nullptr));
    (ok ? loads : failures)++;
    if (!ok) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_TRUE(back.empty());
      return;
    }
    // A load that lost results says which, in one warning.
    ASSERT_LE(ui.messages.size(), 1u);
    if (!ui.messages.empty()) {
      EXPECT_EQ(ui.messages[0].text.rfind("Some results could not be loaded: ", 0), 0u) << ui.messages[0].text;
      EXPECT_EQ(ui.messages[0].caption, "Warning");
    }
    for (int i = 0; i < kResultSetSize; ++i) {
      const TestData* r = back.get(i);
      if (!r) continue;
      ASSERT_EQ(r->kindIndex(), i);
      if (const FRData* d = r->curveData()) {
        ASSERT_EQ(d->frequencies.size(), size_t(d->points));
        for (const auto& row : d->levels) ASSERT_EQ(row.size(), size_t(d->points));
      } else {
        const SpectrumData* s = r->spectrumData();
        ASSERT_TRUE(s);
        // For an FFT size of 64 this is 33 bins.
        ASSERT_EQ(s->bins, s->fftSize / 2 + 1);
        for (const auto& row : s->spectra) ASSERT_EQ(row.size(), size_t(s->bins));
        (void)s->ValueAt(1234.5f, 1);
      }
    }
  };
  // Every prefix, from the empty file to the whole one.
  for (size_t n = 0; n <= valid.size(); ++n) check(std::vector<uint8_t>(valid.begin(), valid.begin() + long(n)));
  // A fixed seed makes the 4000 trials the same on every run.
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<uint8_t> bytes = valid;
    // One to four flipped bits per trial, in rotation.
    const int flips = 1 + trial % 4;
    for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
    check(bytes);
  }
  // Lengths and counts are where damage matters most: flip their high bytes.
  for (size_t pos = 151; pos + 4 <= valid.size(); ++pos) {
    std::vector<uint8_t> bytes = valid;
    // The top bit of the fourth byte of each 4-byte window after the header is flipped; where that
    // window is a length or count, its value becomes negative or very large.
    bytes[pos + 3] ^= 0x80;
    check(bytes);
  }
  // Both counts above 1000 show the damage produces loads and failures alike, so both paths are
  // exercised.
  EXPECT_GT(loads, 1000);
  EXPECT_GT(failures, 1000);
}

}  // namespace
}  // namespace tsaa
