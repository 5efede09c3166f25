// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/wav_file.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "app/run/run_words.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using Bytes = std::vector<uint8_t>;

// Put16 and Put32 append the value lowest byte first, the little-endian order of every RIFF field.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies exactly four characters, so ids are passed as four-character literals such as "fmt " with
// its trailing space.
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}
// Reads back a little-endian 32-bit field from a file's bytes; the caller must keep at + 3 inside
// the buffer.
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Builds the basic 16-byte format record, with byte rate and block align derived from bits / 8: 2
// channels at 44100 Hz and 16 bits give 176400 and 4, while 12 bits counts as 1 byte per sample in
// both derived fields.
Bytes FmtChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes b;
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * (bits / 8));
  Put16(b, channels * (bits / 8));
  Put16(b, bits);
  return b;
}

// The header size comes from claimedSize, not from the body, so tests can claim more or fewer
// bytes than follow; pad appends the zero byte RIFF places after an odd-sized body, which
// claimedSize does not include.
Bytes Chunk(const char* id, const Bytes& body, uint32_t claimedSize, bool pad) {
  Bytes b;
  PutId(b, id);
  Put32(b, claimedSize);
  b.insert(b.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) b.push_back(0);
  return b;
}

// The RIFF size is written as zero first and patched once every chunk is appended, because it
// counts all bytes after the first 8.
Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, 0);
  PutId(b, "WAVE");
  for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
  const uint32_t riff = uint32_t(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);
  return b;
}

// The path is derived only from name, so writing the same name again rewrites the same file, as
// the truncation loop does for each cut.
std::string WriteBytes(const std::string& name, const Bytes& bytes) {
  const std::string path = check::tempDir("wav_" + name) + "/" + name + ".wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixed seed makes the noise the same on every run; right is -0.5 times left, and frame 0 is
// set to full scale +1 and -1 so the writer's full-scale limit is exercised.
Waveform Ramp(int32_t count, float rate) {
  Waveform w(count, rate);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.99f, 0.99f);  // clear of the clipping limits
  for (int32_t i = 0; i < count; ++i) {
    w.left()[i] = d(rng);
    w.right()[i] = -0.5f * w.left()[i];
  }
  w.left()[0] = 1.0f;
  w.right()[0] = -1.0f;
  return w;
}

// 1000 stereo 16-bit frames make 4000 data bytes after the 44-byte header, 4044 in all, and the
// RIFF size is 4044 - 8 = 4036.
TEST(WavFile, HeaderOfSixteenBitStereoFile) {
  const std::string path = check::tempDir("wav_header") + "/signal.wav";
  ASSERT_TRUE(WriteWavFile(path, Waveform(1000, 44100.0f), 16));
  const Bytes b = ReadBytes(path);
  ASSERT_EQ(b.size(), 4044u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Get32(b, 4), 4036u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Get32(b, 16), 16u);
  EXPECT_EQ(b[20] | b[21] << 8, 1);      // PCM
  EXPECT_EQ(b[22] | b[23] << 8, 2);      // channels
  EXPECT_EQ(Get32(b, 24), 44100u);
  EXPECT_EQ(Get32(b, 28), 44100u * 4);  // byte rate
  EXPECT_EQ(b[32] | b[33] << 8, 4);      // block align
  EXPECT_EQ(b[34] | b[35] << 8, 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(Get32(b, 40), 4000u);
}

// Codes 8 to 32 write integer PCM (tag 1) with that many bits, and code 33 writes 32-bit float
// (tag 3); step is one integer unit as a fraction of full scale, 1 / 2^(bits - 1).
TEST(WavFile, RoundTripEveryFormatCode) {
  struct Case { int32_t code; int bits; int tag; double step; };
  for (const Case c : {Case{8, 8, 1, 1.0 / 128}, Case{16, 16, 1, 1.0 / 32768}, Case{24, 24, 1, 1.0 / 8388608},
                       Case{32, 32, 1, 1.0 / 2147483648.0}, Case{33, 32, 3, 0.0}}) {
    SCOPED_TRACE(c.code);
    const Waveform w = Ramp(5000, 96000.0f);
    const std::string path = check::tempDir("wav_roundtrip") + "/rt.wav";
    ASSERT_TRUE(WriteWavFile(path, w, c.code));
    const Bytes b = ReadBytes(path);
    // For example, 5000 stereo 24-bit frames give 44 + 5000 * 2 * 3 = 30044 bytes.
    EXPECT_EQ(b.size(), 44u + 5000u * 2 * (c.bits / 8));
    EXPECT_EQ(b[20], c.tag);
    WavReader reader;
    const Waveform r = reader.Read(path);
    EXPECT_EQ(reader.sampleRate, 96000);
    EXPECT_EQ(reader.bits, c.bits);
    EXPECT_EQ(reader.formatCode(), c.code);
    EXPECT_EQ(reader.channels, 2);
    EXPECT_EQ(reader.bytesPerSample, c.bits / 8);
    EXPECT_EQ(reader.deviceIndex, 0);
    ASSERT_EQ(reader.frames, 5000);
    ASSERT_EQ(r.count(), 5000);
    EXPECT_FLOAT_EQ(r.sampleRate(), 96000.0f);
    double worst = 0;
    // The loop starts at frame 1 because frame 0 holds the full-scale values, which the writer
    // limits, so frame 0 is checked separately below.
    for (int i = 1; i < 5000; ++i) {
      worst = std::max({worst, std::fabs(double(r.left()[i]) - w.left()[i]),
                        std::fabs(double(r.right()[i]) - w.right()[i])});
    }
    if (c.code == 33) {
      EXPECT_EQ(worst, 0.0);  // float bits are copied unchanged
      EXPECT_EQ(r.left()[0], 1.0f);
    } else {
      EXPECT_LE(worst, 0.5 * c.step + 1e-6);  // rounding to the nearest step
      // Full scale is limited to 0.9999 of the integer range.
      EXPECT_NEAR(r.left()[0], 0.9999, c.step + 1e-6);
      EXPECT_NEAR(r.right()[0], -0.9999, c.step + 1e-6);
    }
  }
}

// Each 24-bit sample is three little-endian bytes scaled by 2^23 = 8388608, so -0x800000 reads as
// exactly -1 and -1 reads as -1/8388608; a mono file must give identical left and right channels.
TEST(WavFile, MonoTwentyFourBitFillsBothChannels) {
  Bytes data;
  for (int32_t v : {0x7FFFFF, -0x800000, 0x123456, -1}) {
    data.push_back(uint8_t(v));
    data.push_back(uint8_t(v >> 8));
    data.push_back(uint8_t(v >> 16));
  }
  // The claimed size 12 is four samples of three bytes each.
  const std::string path = WriteBytes("mono24", Riff({FmtChunk(1, 1, 48000, 24), Chunk("data", data, 12, false)}));
  WavReader reader;
  const Waveform r = reader.Read(path);
  EXPECT_EQ(reader.channels, 1);
  EXPECT_EQ(reader.bits, 24);
  ASSERT_EQ(r.count(), 4);
  const float expected[] = {float(0x7FFFFF) / 8388608.0f, -1.0f, float(0x123456) / 8388608.0f, -1.0f / 8388608.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(r.left()[i], expected[i], 1e-6) << i;
    EXPECT_EQ(r.left()[i], r.right()[i]) << i;
  }
}

// The LIST body is five bytes, so with padding a zero byte sits before the data chunk, and without
// padding the data chunk begins right after; both layouts must yield one frame of 16384 and
// -16384, that is 0.5 and -0.5.
TEST(WavFile, OtherChunksAreSkippedWithOrWithoutPadding) {
  Bytes data;
  for (int16_t v : {int16_t(16384), int16_t(-16384)}) Put16(data, uint16_t(v));
  const Bytes list = {'I', 'N', 'F', 'O', 'x'};  // odd size
  for (bool pad : {true, false}) {
    SCOPED_TRACE(pad);
    const std::string path = WriteBytes(
        "list", Riff({FmtChunk(1, 2, 44100, 16), Chunk("LIST", list, 5, pad), Chunk("data", data, 4, false)}));
    WavReader reader;
    const Waveform r = reader.Read(path);
    ASSERT_EQ(r.count(), 1);
    EXPECT_NEAR(r.left()[0], 0.5f, 1e-6);
    EXPECT_NEAR(r.right()[0], -0.5f, 1e-6);
  }
}

// The data is 1001 bytes, 250 four-byte frames plus one, while the header claims 4000 or
// 0xFFFFFFFF; reading stops at the file's end and drops the incomplete frame, since 1001 / 4 =
// 250.
TEST(WavFile, DataSizeBeyondTheFileReadsUpToItsEnd) {
  Bytes data;
  // Written little-endian, each word gives a left sample of 0 and a right sample of 0x4000, which
  // reads as 0.5.
  for (int i = 0; i < 250; ++i) Put32(data, 0x40000000);  // 250 stereo 16-bit frames of 0.5
  data.push_back(0x11);                                   // a partial frame
  for (uint32_t claimed : {4000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    const std::string path =
        WriteBytes("truncated", Riff({FmtChunk(1, 2, 44100, 16), Chunk("data", data, claimed, false)}));
    WavReader reader;
    const Waveform r = reader.Read(path);
    EXPECT_EQ(reader.frames, 250);
    ASSERT_EQ(r.count(), 250);
    EXPECT_NEAR(r.right()[249], 0.5f, 1e-6);
  }
}

// Each malformed file must throw WavError with the English text of its message; reaching
// ADD_FAILURE means the reader accepted the file.
TEST(WavFile, RefusalsCarryTheirTexts) {
  Bytes data(16, 0);
  struct Case { const char* name; Bytes bytes; const char* text; };
  Bytes notRiff = Riff({FmtChunk(1, 2, 44100, 16), Chunk("data", data, 16, false)});
  // Offset 8 holds the form type after "RIFF" and its size, so this keeps a RIFF file that is not
  // WAVE.
  std::memcpy(&notRiff[8], "AVI ", 4);
  // The 8-byte fmt chunk is shorter than the 16-byte record FmtChunk builds, and the expected text
  // for it is the generic read failure.
  Bytes shortFmt = Riff({Chunk("fmt ", Bytes(8, 1), 8, false), Chunk("data", data, 16, false)});
  const std::vector<Case> cases = {
      {"empty", {}, kWavCannotRead.english},
      {"short", {'R', 'I', 'F', 'F', 0}, kWavCannotRead.english},
      {"notriff", notRiff, kWavNotRiff.english},
      {"adpcm", Riff({FmtChunk(2, 2, 44100, 16), Chunk("data", data, 16, false)}), kWavNotPcm.english},
      // An extensible record too short to name its coding.
      {"extensible", Riff({FmtChunk(0xFFFE, 2, 44100, 16), Chunk("data", data, 16, false)}), kWavNotPcm.english},
      {"nochannels", Riff({FmtChunk(1, 0, 44100, 16), Chunk("data", data, 16, false)}), kWavChannels.english},
      {"rate32", Riff({FmtChunk(1, 2, 32000, 16), Chunk("data", data, 16, false)}), kWavRate.english},
      {"rate22", Riff({FmtChunk(1, 2, 22050, 16), Chunk("data", data, 16, false)}), kWavRate.english},
      {"bits12", Riff({FmtChunk(1, 2, 44100, 12), Chunk("data", data, 16, false)}), kWavBits.english},
      {"float16", Riff({FmtChunk(3, 2, 44100, 16), Chunk("data", data, 16, false)}), kWavBits.english},
      {"nofmt", Riff({Chunk("data", data, 16, false)}), kWavNoFormat.english},
      {"shortfmt", shortFmt, kWavCannotRead.english},
      {"nodata", Riff({FmtChunk(1, 2, 44100, 16)}), kWavNoData.english},
  };
  for (const Case& c : cases) {
    const std::string path = WriteBytes(c.name, c.bytes);
    WavReader reader;
    try {
      reader.Read(path);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const WavError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
  }
  EXPECT_STREQ(kWavRate.english, "Unsupported sampling rate");
  WavReader reader;
  try {
    reader.Read(check::tempDir("wav_missing") + "/none.wav");
    ADD_FAILURE();
  } catch (const WavError& e) {
    EXPECT_STREQ(e.what(), "Cannot open the file");
  }
}

// A Read that throws must leave sampleRate, bits and frames as the last successful Read set them;
// the bad file has both an unsupported rate and no data chunk.
TEST(WavFile, FailedReadKeepsTheReadersFields) {
  const std::string good = check::tempDir("wav_keep") + "/good.wav";
  ASSERT_TRUE(WriteWavFile(good, Waveform(10, 48000.0f), 24));
  WavReader reader;
  reader.Read(good);
  const std::string bad = WriteBytes("keep_bad", Riff({FmtChunk(1, 2, 176400, 16)}));
  EXPECT_THROW(reader.Read(bad), WavError);
  EXPECT_EQ(reader.sampleRate, 48000);
  EXPECT_EQ(reader.bits, 24);
  EXPECT_EQ(reader.frames, 10);
}

// The target folder does not exist, so Open fails, and the later WriteSamples and Close calls keep
// returning false while failed() stays true.
TEST(WavFile, WriterFailureIsReportedOnceAndLeavesNoFile) {
  check::RecordingInteraction ui;
  const std::string path = check::tempDir("wav_fail") + "/no/such/folder/out.wav";
  WavWriter writer;
  EXPECT_FALSE(writer.Open(path, 44100, 2, 16));
  EXPECT_FALSE(writer.WriteSamples(Waveform(100, 44100.0f)));
  EXPECT_FALSE(writer.WriteSamples(Waveform(100, 44100.0f)));
  EXPECT_FALSE(writer.Close());
  EXPECT_TRUE(writer.failed());
  // The writer says nothing itself; the session tells the failure once.
  EXPECT_TRUE(ui.messages.empty());
  TellRunNotice(ui, {RunNoticeKind::WavNotWritten});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Cannot write WAV file!");
  EXPECT_EQ(ui.messages[0].caption, "File error");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Writing goes elsewhere until Close: the old 10-frame 16-bit file stays at 44 + 40 bytes, and
// after Close the 20-frame float file is 44 + 20 * 2 * 4 = 204 bytes.
TEST(WavFile, ReplacementAppearsOnlyOnClose) {
  const std::string dir = check::tempDir("wav_replace");
  const std::string path = dir + "/signal.wav";
  ASSERT_TRUE(WriteWavFile(path, Waveform(10, 44100.0f), 16));
  {
    WavWriter writer;
    ASSERT_TRUE(writer.Open(path, 44100, 2, 33));
    ASSERT_TRUE(writer.WriteSamples(Waveform(20, 44100.0f)));
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 40u);  // the old file is untouched so far
    ASSERT_TRUE(writer.Close());
  }
  EXPECT_EQ(std::filesystem::file_size(path), 44u + 160u);
  {
    // A writer destroyed without Close must leave the previous file in place.
    WavWriter abandoned;
    ASSERT_TRUE(abandoned.Open(path, 44100, 2, 16));
    ASSERT_TRUE(abandoned.WriteSamples(Waveform(5, 44100.0f)));
  }  // never closed: discarded
  EXPECT_EQ(std::filesystem::file_size(path), 44u + 160u);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);  // no temporary file left behind
}


// The valid file claims mono 24-bit with 128 data bytes after a padded seven-byte LIST chunk;
// every prefix, and 300 copies with three random bit flips each, must either load or throw
// WavError, and any other exception fails the test.
TEST(WavFile, EveryTruncationAndByteFlipLoadsOrFailsCleanly) {
  Bytes list = {'I', 'N', 'F', 'O', 'a', 'b', 'c'};
  Bytes data;
  for (int i = 0; i < 64; ++i) Put16(data, uint16_t(i * 997));
  const Bytes valid = Riff({FmtChunk(1, 1, 44100, 24), Chunk("LIST", list, 7, true), Chunk("data", data, 128, false)});
  auto tryRead = [](const Bytes& b, const std::string& name) {
    const std::string path = WriteBytes(name, b);
    WavReader reader;
    try {
      const Waveform w = reader.Read(path);
      // A loaded waveform must never need more sample bytes than the file holds.
      EXPECT_LE(int64_t(w.count()) * reader.channels * reader.bytesPerSample, int64_t(b.size()));
    } catch (const WavError&) {
    }
  };
  for (size_t n = 0; n <= valid.size(); ++n) tryRead(Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(n)), "cut");
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    Bytes b = valid;
    // The fixed seed 3 makes the flipped positions repeat on every run.
    for (int k = 0; k < 3; ++k) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
    tryRead(b, "flip");
  }
}

}  // namespace
}  // namespace tsaa
