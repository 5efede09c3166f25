// SPDX-License-Identifier: GPL-3.0-or-later
// The description chunk a test-signal WAV carries: every value it holds reads
// back exactly, damaged texts are refused rather than half used, and the
// writer places the chunk after the samples without touching the header.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/base/audio_file_reader.h"
#include "app/run/signal_description.h"
#include "app/run/wav_file.h"
#include "support/check_paths.h"

namespace tsaa {
namespace {

GlobalOptions Unusual() {
  GlobalOptions o;
  o.calFreq = 997.5f;
  o.frsThorough = false;
  o.frsSubwoofer = true;
  o.noiseDither = false;
  o.drAmplitude = -59.25f;
  o.thdFrequency = 3001.0f / 3.0f;  // no short decimal form
  o.imdAtt2 = 16.5f;
  o.ctFreq = {120.0f, 1100.0f, 9000.0f};
  o.simdFreq = {4000.0f, 8000.0f, 12500.5f};
  o.thdF1 = 50.0f;
  o.thdTones = 7;
  o.thdLowAmp = -33.3f;
  return o;
}

TEST(SignalDescription, EveryCarriedValueReadsBackExactly) {
  const GlobalOptions made = Unusual();
  const SignalDescription d = DescribeSignal({8, 1, 4}, 96000, 24, 0, made);
  // The reader starts from other options: only what the chunk carries may change them.
  GlobalOptions base;
  base.range2020 = 0;
  base.frLow = 100.0f;
  const std::optional<SignalDescription> back = ParseSignalChunk(SignalChunkText(d), base);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tests, (std::vector<int32_t>{1, 4, 8}));
  EXPECT_EQ(back->sampleRate, 96000);
  EXPECT_EQ(back->formatCode, 24);
  EXPECT_EQ(back->adaptToRate, 0);
  const GlobalOptions& o = back->options;
  EXPECT_EQ(o.calFreq, made.calFreq);
  EXPECT_EQ(o.frsThorough, made.frsThorough);
  EXPECT_EQ(o.frsSubwoofer, made.frsSubwoofer);
  EXPECT_EQ(o.noiseDither, made.noiseDither);
  EXPECT_EQ(o.drAmplitude, made.drAmplitude);
  EXPECT_EQ(o.thdFrequency, made.thdFrequency);
  EXPECT_EQ(o.imdAtt2, made.imdAtt2);
  EXPECT_EQ(o.ctFreq, made.ctFreq);
  EXPECT_EQ(o.simdFreq, made.simdFreq);
  EXPECT_EQ(o.thdF1, made.thdF1);
  EXPECT_EQ(o.thdTones, made.thdTones);
  EXPECT_EQ(o.thdLowAmp, made.thdLowAmp);
  // Analysis-only options are the reader's own.
  EXPECT_EQ(o.range2020, 0);
  EXPECT_EQ(o.frLow, 100.0f);
}

TEST(SignalDescription, DamagedTextsAreRefused) {
  const std::string good = SignalChunkText(DescribeSignal({1, 4}, 48000, 16, 1, GlobalOptions{}));
  struct Case {
    const char* what;
    std::string text;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const Case cases[] = {
      {"no heading", good.substr(good.find('\n') + 1)},
      {"unknown test", replaced("tests=FR,THD", "tests=FR,XYZ")},
      {"no test", replaced("tests=FR,THD", "tests=")},
      {"not a number", replaced("calFreq=1000", "calFreq=1kHz")},
      {"not finite", replaced("calFreq=1000", "calFreq=nan")},
      {"line without =", good + "garbage\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseSignalChunk(c.text, GlobalOptions{})) << c.what;
  // A key of a later version is skipped, not fatal.
  EXPECT_TRUE(ParseSignalChunk(good + "someLaterKey=1\n", GlobalOptions{}));

  bool damaged = false;
  RiffChunk chunk{kSignalChunkId, {}};
  const std::string bad = replaced("tests=FR,THD", "tests=FR,XYZ");
  chunk.body.assign(bad.begin(), bad.end());
  EXPECT_FALSE(FindSignalDescription({chunk}, GlobalOptions{}, &damaged));
  EXPECT_TRUE(damaged);
  EXPECT_FALSE(FindSignalDescription({RiffChunk{"LIST", {1, 2}}}, GlobalOptions{}, &damaged));
  EXPECT_FALSE(damaged);
}

TEST(SignalDescription, ChunkFollowsTheSamplesOfEvenAndOddDataSizes) {
  const std::string dir = check::tempDir("signal_description");
  const RiffChunk chunk = SignalChunk(DescribeSignal({2}, 44100, 8, 1, GlobalOptions{}));
  for (int32_t frames : {1000, 1001}) {
    // 8-bit mono: an odd frame count makes an odd data chunk that needs its pad byte.
    Waveform w(frames, 44100.0f);
    for (int32_t i = 0; i < frames; ++i) w.left()[i] = w.right()[i] = float(i % 50) / 100.0f;
    const std::string path = dir + "/f" + std::to_string(frames) + ".wav";
    ASSERT_TRUE(WriteWavFile(path, w, 8, 1, &chunk));

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
      return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
             uint32_t(bytes[at + 3]) << 24;
    };
    const size_t pad = size_t(frames) & 1u;
    const size_t body = chunk.body.size() + (chunk.body.size() & 1u);
    ASSERT_EQ(bytes.size(), 44 + size_t(frames) + pad + 8 + body);
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(u32(40), uint32_t(frames));  // the data size is the samples' alone
    const size_t at = 44 + size_t(frames) + pad;
    EXPECT_EQ(std::memcmp(&bytes[at], kSignalChunkId, 4), 0);
    EXPECT_EQ(u32(at + 4), chunk.body.size());

    WavReader reader;
    const Waveform back = reader.Read(path);
    EXPECT_EQ(back.count(), frames);
    const std::optional<SignalDescription> d = FindSignalDescription(reader.chunks, GlobalOptions{});
    ASSERT_TRUE(d) << frames;
    EXPECT_EQ(d->tests, std::vector<int32_t>{2});
  }
}

}  // namespace
}  // namespace tsaa
