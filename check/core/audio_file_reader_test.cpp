// SPDX-License-Identifier: GPL-3.0-or-later
// Reading recordings in the formats users bring: every container and coding
// decodes to exactly the floats the program's own decoder gives for its own
// files, and broken or odd files are refused with a clear text.

#include "app/base/audio_file_reader.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/graphs/spectrum_engine.h"
#include "app/run/wav_file.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

using Bytes = std::vector<uint8_t>;

// Tests WavReader, AudioFileStream and StreamSpectrum against files that WriteWavFile produces and
// libsndfile then rewrites into other containers, codings and channel layouts. Each reference
// waveform comes from OwnDecode, which runs DecodeInterleaved over the program's own WAV bytes.
// ExpectSameBits compares results with memcmp, so even signed zeros must match. Noise seeds a
// fixed generator, so every run writes the same samples. Error cases go through ReadError, which
// turns a thrown WavError into its text and returns "accepted" otherwise, so a wrongly accepted
// file shows up as a mismatched string.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Samples stay within ±0.98, below full scale, so every coding holds them without clipping; the
// seed makes the file reproducible.
Waveform Noise(int32_t count, float rate, unsigned seed) {
  Waveform w(count, rate);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.98f, 0.98f);
  for (int32_t i = 0; i < count; ++i) {
    w.left()[i] = d(rng);
    w.right()[i] = d(rng);
  }
  return w;
}

// What the program's own decoder makes of a file it wrote: the raw bytes
// after the 44-byte header through DecodeInterleaved.
Waveform OwnDecode(const std::string& path, int32_t code, int channels, int32_t count, float rate) {
  const Bytes b = ReadBytes(path);
  Waveform w(count, rate);
  // The 44-byte offset assumes the plain header WriteWavFile writes; the span past it is decoded
  // into both channels of the waveform.
  const size_t done = DecodeInterleaved(code, channels, std::span<const uint8_t>(b).subspan(44), w.leftSpan(),
                                        w.rightSpan());
  // Every written frame must decode; a short count means the reference itself is incomplete.
  EXPECT_EQ(done, size_t(count));
  return w;
}

void ExpectSameBits(const Waveform& a, const Waveform& b, const std::string& what) {
  ASSERT_EQ(a.count(), b.count()) << what;
  // memcmp compares bit patterns, so 0.0 against -0.0, or two NaNs with different payloads, count
  // as different, unlike ==.
  EXPECT_EQ(std::memcmp(a.left(), b.left(), size_t(a.count()) * sizeof(float)), 0) << what << " left";
  EXPECT_EQ(std::memcmp(a.right(), b.right(), size_t(a.count()) * sizeof(float)), 0) << what << " right";
}

// Copies `from` into a file of libsndfile format `format` sample for sample:
// integers through int (exact for every width up to 32 bits), floats through double.
void Convert(const std::string& from, const std::string& to, int format, int channelsOut = 0,
             const std::vector<int>& map = {}) {
  SF_INFO in{};
  // A null handle fails the helper at once, printing libsndfile's text for the failed open.
  SNDFILE* src = sf_open(from.c_str(), SFM_READ, &in);
  ASSERT_NE(src, nullptr) << sf_strerror(nullptr);
  SF_INFO out{};
  out.samplerate = in.samplerate;
  // A channelsOut of 0 keeps the source's channel count; a map then picks the source channel for
  // each output channel.
  out.channels = channelsOut > 0 ? channelsOut : in.channels;
  out.format = format;
  // Stops the test on a container and subtype pair libsndfile refuses to write, printing the
  // format in hex.
  ASSERT_TRUE(sf_format_check(&out)) << std::hex << format;
  SNDFILE* dst = sf_open(to.c_str(), SFM_WRITE, &out);
  ASSERT_NE(dst, nullptr) << sf_strerror(nullptr);
  // Only the subtype bits choose the path: float and double data go through double, and every
  // integer width goes through int.
  const bool isFloat = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
  const sf_count_t block = 4096;
  std::vector<double> d(size_t(block * in.channels)), dout(size_t(block * out.channels));
  std::vector<int> i(size_t(block * in.channels)), iout(size_t(block * out.channels));
  // Fixed seed, so the noise channels are the same on each run.
  std::mt19937 rng(5);
  for (;;) {
    const sf_count_t n = isFloat ? sf_readf_double(src, d.data(), block) : sf_readf_int(src, i.data(), block);
    // Zero frames marks the end of the source.
    if (n <= 0) break;
    for (sf_count_t f = 0; f < n; ++f) {
      for (int c = 0; c < out.channels; ++c) {
        // map[c] < 0: a channel of noise the analysis must not see.
        const int from = map.empty() ? c : map[size_t(c)];
        // std::max keeps the source index valid for a noise channel, whose source value is then
        // ignored.
        const size_t o = size_t(f * out.channels + c), s = size_t(f * in.channels + std::max(from, 0));
        // For floats the noise is one of 2001 steps of 0.001 from -1 to 1: rng() % 2001 gives
        // 0..2000, minus 1000, over 1000. For integers it is any 32-bit value.
        if (isFloat) dout[o] = from < 0 ? double(int(rng() % 2001) - 1000) / 1000.0 : d[s];
        else iout[o] = from < 0 ? int(rng()) : i[s];
      }
    }
    const sf_count_t written = isFloat ? sf_writef_double(dst, dout.data(), n) : sf_writef_int(dst, iout.data(), n);
    // A short write fails the test rather than leaving a truncated copy to compare.
    ASSERT_EQ(written, n);
  }
  sf_close(src);
  // Closing the output finishes its header; a nonzero result means the copy is unusable.
  ASSERT_EQ(sf_close(dst), 0);
}

std::string ReadError(const std::string& path, ChannelChoice choice = {}) {
  WavReader reader;
  try {
    // Only WavError is caught; any other exception escapes to the test.
    reader.Read(path, choice);
  } catch (const WavError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(AudioFileReader, EveryContainerGivesTheOwnDecodersBits) {
  struct Coding { int32_t code; int subtype; };
  // Each program format code is paired with the libsndfile subtype that holds the same samples.
  const Coding codings[] = {{8, SF_FORMAT_PCM_U8}, {16, SF_FORMAT_PCM_16}, {24, SF_FORMAT_PCM_24},
                            {32, SF_FORMAT_PCM_32}, {kFormatFloat, SF_FORMAT_FLOAT}};
  const std::string dir = check::tempDir("audio_bits");
  for (const Coding& c : codings) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(c.code) + " bits, " + std::to_string(channels) + " channels");
      const std::string own = dir + "/own.wav";
      // The seed follows the code, so each coding gets different noise.
      ASSERT_TRUE(WriteWavFile(own, Noise(3000, 96000.0f, unsigned(c.code)), c.code, channels));
      const Waveform expected = OwnDecode(own, c.code, channels, 3000, 96000.0f);
      WavReader reader;
      // Reading the program's own file must give the reference decoder's bits and report WAV with
      // the written code and channel count.
      ExpectSameBits(reader.Read(own), expected, "own file");
      EXPECT_EQ(reader.formatCode(), c.code);
      EXPECT_EQ(reader.channels, channels);
      EXPECT_EQ(reader.container, "WAV");

      // The same samples in every other container that can hold them.
      struct Target { const char* name; int major; };
      for (const Target t : {Target{"wavex", SF_FORMAT_WAVEX}, Target{"rf64", SF_FORMAT_RF64},
                             Target{"w64", SF_FORMAT_W64}, Target{"aiff", SF_FORMAT_AIFF},
                             Target{"flac", SF_FORMAT_FLAC}}) {
        int subtype = c.subtype;
        // AIFF stores 8-bit samples signed, so the unsigned WAV coding becomes signed 8-bit; the
        // reader must still report code 8.
        if (t.major == SF_FORMAT_AIFF && subtype == SF_FORMAT_PCM_U8) subtype = SF_FORMAT_PCM_S8;
        if (t.major == SF_FORMAT_FLAC && (c.code == 32 || c.code == kFormatFloat)) continue;  // FLAC holds 8..24
        // FLAC likewise takes signed 8-bit in place of unsigned.
        if (t.major == SF_FORMAT_FLAC && subtype == SF_FORMAT_PCM_U8) subtype = SF_FORMAT_PCM_S8;
        const std::string path = dir + "/copy." + t.name;
        Convert(own, path, t.major | subtype);
        WavReader copy;
        ExpectSameBits(copy.Read(path), expected, t.name);
        EXPECT_EQ(copy.formatCode(), c.code) << t.name;
        // The rate survives conversion because Convert copies it from the source header.
        EXPECT_EQ(copy.sampleRate, 96000) << t.name;
      }
    }
  }
}

// A float WAV widened to double is exact, so reading it back as float must restore the original
// bits.
TEST(AudioFileReader, DoubleFloatFilesReadAsTheirNearestFloats) {
  const std::string dir = check::tempDir("audio_double");
  ASSERT_TRUE(WriteWavFile(dir + "/f.wav", Noise(2000, 48000.0f, 9), kFormatFloat));
  WavReader own;
  const Waveform expected = own.Read(dir + "/f.wav");
  Convert(dir + "/f.wav", dir + "/d.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  WavReader reader;
  ExpectSameBits(reader.Read(dir + "/d.wav"), expected, "double");
  // bits reports the file's sample width, while formatCode reports the program coding it reads
  // into.
  EXPECT_EQ(reader.bits, 64);
  EXPECT_EQ(reader.formatCode(), kFormatFloat);
}

TEST(AudioFileReader, MoreThanTwoChannelsTakeTheFirstTwoOrTheChosenOnes) {
  const std::string dir = check::tempDir("audio_channels");
  ASSERT_TRUE(WriteWavFile(dir + "/st.wav", Noise(1500, 44100.0f, 3), 24));
  const Waveform expected = OwnDecode(dir + "/st.wav", 24, 2, 1500, 44100.0f);
  // Channels: left, noise, right, noise.
  Convert(dir + "/st.wav", dir + "/four.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 4, {0, -1, 1, -1});
  WavReader reader;
  // ChannelChoice is zero-based: {0, 2} takes the file's first and third channels, where the
  // source's left and right lie.
  const Waveform w = reader.Read(dir + "/four.wav", ChannelChoice{0, 2});
  ExpectSameBits(w, expected, "channels 1 and 3");
  EXPECT_EQ(reader.channels, 2);
  // channels reports the pair read, and fileChannels reports what the file holds.
  EXPECT_EQ(reader.fileChannels, 4);
  // With no choice the first two channels are read. Left matches, but the second channel is noise,
  // so right must differ.
  const Waveform first = reader.Read(dir + "/four.wav");
  EXPECT_EQ(std::memcmp(first.left(), expected.left(), 1500 * sizeof(float)), 0);
  EXPECT_NE(std::memcmp(first.right(), expected.right(), 1500 * sizeof(float)), 0);
  // Index 4 lies past the last channel, 3, of a four-channel file.
  EXPECT_EQ(ReadError(dir + "/four.wav", ChannelChoice{0, 4}), kWavNoSuchChannel.english);

  ChannelChoice c;
  // The text is one-based: "1,3" parses to 0 and 2.
  EXPECT_TRUE(ParseChannelChoice("1,3", c));
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.right, 2);
  // Refused: empty text, a single number, zero, a trailing comma, letters, a semicolon, a negative
  // number and three numbers.
  for (const char* bad : {"", "1", "0,1", "1,", "a,b", "1;2", "-1,2", "1,2,3"}) EXPECT_FALSE(ParseChannelChoice(bad, c)) << bad;

  // The desktop program asks; the answer is what is read.
  check::RecordingInteraction ui;
  // For a two-channel file AskChannels returns a choice without asking, its right channel being 1.
  EXPECT_EQ(AskChannels(ui, dir + "/st.wav")->right, 1);  // two channels: nothing to ask
}

TEST(AudioFileReader, BrokenAndOddFilesAreRefusedClearly) {
  const std::string dir = check::tempDir("audio_broken");
  ASSERT_TRUE(WriteWavFile(dir + "/s.wav", Noise(20000, 48000.0f, 4), 16));
  Convert(dir + "/s.wav", dir + "/s.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  Bytes flac = ReadBytes(dir + "/s.flac");
  // Halving the FLAC keeps its header but cuts the stream, which must read as damaged rather than
  // as an unknown format.
  flac.resize(flac.size() / 2);
  std::ofstream(dir + "/cut.flac", std::ios::binary).write(reinterpret_cast<const char*>(flac.data()),
                                                            std::streamsize(flac.size()));
  // Plain text named .wav, so the extension alone must not let it pass.
  std::ofstream(dir + "/text.wav") << "frequency level\n1000 0\n";
  // μ-law holds samples but not as linear PCM, which the reader refuses.
  Convert(dir + "/s.wav", dir + "/ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW);
  ASSERT_EQ(::mkfifo((dir + "/fifo.wav").c_str(), 0600), 0);

  EXPECT_EQ(ReadError(dir + "/cut.flac"), kWavDamaged.english);
  EXPECT_EQ(ReadError(dir + "/text.wav"), kWavUnknownFormat.english);
  EXPECT_EQ(ReadError(dir + "/ulaw.wav"), kWavNotPcm.english);
  EXPECT_EQ(ReadError(dir + "/fifo.wav"), kWavNotRegular.english);  // refused at once, not waited on
  // A directory is refused with the same text as the FIFO.
  EXPECT_EQ(ReadError(dir), kWavNotRegular.english);
  EXPECT_EQ(ReadError(dir + "/none.wav"), kWavCannotOpen.english);
  // FileErrorText appends the path in parentheses after the message.
  EXPECT_EQ(FileErrorText(kWavDamaged.english, "/x/cut.flac"), std::string(kWavDamaged.english) + " (/x/cut.flac)");

  // Only the program's five rates, whatever the container.
  SF_INFO info{};
  // 22050 Hz is not one of the accepted rates; a single frame suffices because the rate alone is
  // refused.
  info.samplerate = 22050;
  info.channels = 2;
  info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open((dir + "/slow.aiff").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  short frame[2] = {1, 2};
  sf_writef_short(f, frame, 1);
  sf_close(f);
  EXPECT_EQ(ReadError(dir + "/slow.aiff"), kWavRate.english);

  // A refused length is said in seconds before anything is read.
  WavReader reader;
  try {
    // The third argument caps the frames. 4800 frames at 48000 Hz is 0.1 s, while the 20000-frame
    // file lasts 20000 / 48000 ≈ 0.42 s, printed as 0.4.
    reader.Read(dir + "/s.wav", {}, 4800);
    // Reaching this line means the file was accepted, which fails the test.
    ADD_FAILURE();
  } catch (const WavError& e) {
    EXPECT_STREQ(e.what(), "The file is too long to analyze: 0.4 s, at most 0.1 s");
  }
}

// A data chunk that claims more than the file holds, or ends in part of a
// frame, reads as the whole frames that are there, with the full-scale values
// and silence exact, in every coding a RIFF file may hold.
TEST(AudioFileReader, ShortAndRaggedDataChunksReadTheWholeFramesThereAre) {
  const std::string dir = check::tempDir("audio_ragged");
  for (const int32_t code : {16, 24, 32, kFormatFloat}) {
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(code) + " bits, " + std::to_string(channels) + " channels");
      // 70001 frames are written, while the cuts keep 65537, so the header claims more than the
      // file holds.
      Waveform w = Noise(70001, 44100.0f, unsigned(code + channels));  // more than one read block
      // Full-scale -1 and +1 and both signed zeros at the start check the extremes and the sign of
      // zero, which ExpectSameBits tells apart.
      w.left()[0] = -1.0f;
      w.right()[0] = 1.0f;
      w.left()[1] = 0.0f;
      w.right()[1] = -0.0f;
      const std::string own = dir + "/own.wav";
      ASSERT_TRUE(WriteWavFile(own, w, code, channels));
      const Bytes b = ReadBytes(own);
      // Bytes per frame: 24-bit stereo is 2 × 3 = 6, and float stereo is 2 × 4 = 8.
      const size_t frameBytes = size_t(channels) * size_t(code == kFormatFloat ? 4 : code / 8);
      const int32_t keep = 65537;
      struct Cut { const char* name; size_t bytes; };
      // For 24-bit stereo the short cut is 44 + 65537 × 6 = 393266 bytes and ends on a frame
      // boundary; the ragged cut adds one stray byte of the next frame.
      for (const Cut cut : {Cut{"short", 44 + keep * frameBytes}, Cut{"ragged", 44 + keep * frameBytes + 1}}) {
        SCOPED_TRACE(cut.name);
        // The header still announces every frame the writer wrote.
        std::ofstream(dir + "/cut.wav", std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                              std::streamsize(cut.bytes));
        // The reference is the first 65537 frames of the full own file, decoded as the program
        // decodes them.
        const Waveform expected = OwnDecode(own, code, channels, keep, 44100.0f);
        WavReader reader;
        ExpectSameBits(reader.Read(dir + "/cut.wav"), expected, cut.name);
        // frames counts what was read, not the 70001 frames the header announces.
        EXPECT_EQ(reader.frames, keep);
      }
    }
  }
}

TEST(AudioFileReader, SmallChunksBesideTheDataAreKept) {
  const std::string dir = check::tempDir("audio_chunks");
  ASSERT_TRUE(WriteWavFile(dir + "/s.wav", Noise(10, 44100.0f, 2), 16));
  Bytes b = ReadBytes(dir + "/s.wav");
  // Chunk id, little-endian size 3, body "FR," and one pad byte, since RIFF chunks are padded to
  // an even length.
  const Bytes chunk = {'t', 's', 'e', 'l', 3, 0, 0, 0, 'F', 'R', ',', 0};  // odd size, padded
  b.insert(b.end(), chunk.begin(), chunk.end());
  // The RIFF size at offset 4 counts everything after the file's first 8 bytes, so it is rewritten
  // to cover the added chunk.
  const uint32_t riff = uint32_t(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);
  std::ofstream(dir + "/c.wav", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  WavReader reader;
  const Waveform w = reader.Read(dir + "/c.wav");
  EXPECT_EQ(w.count(), 10);
  // Exactly the added chunk is kept, its body the three bytes without the pad.
  ASSERT_EQ(reader.chunks.size(), 1u);
  EXPECT_EQ(reader.chunks[0].id, "tsel");
  EXPECT_EQ(std::string(reader.chunks[0].body.begin(), reader.chunks[0].body.end()), "FR,");
}

// The spectrum read block by block from the file equals the one computed over
// the whole file held in memory, bit for bit, for hops that do and do not
// divide the read block.
TEST(AudioFileReader, StreamedSpectrumEqualsTheInMemoryOne) {
  const std::string dir = check::tempDir("audio_stream_spectrum");
  // 200000 frames: a 1 kHz sine at 0.5 on the left and a 3 kHz sine at 0.25 on the right, each
  // with noise of 0.001 standard deviation.
  Waveform w(200000, 48000.0f);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 1e-3f);
  for (int32_t i = 0; i < w.count(); ++i) {
    w.left()[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0)) + noise(rng);
    w.right()[i] = float(0.25 * std::sin(2 * M_PI * 3000.0 * i / 48000.0)) + noise(rng);
  }
  ASSERT_TRUE(WriteWavFile(dir + "/s.wav", w, kFormatFloat));
  // A mono 24-bit copy checks the one-channel path too.
  ASSERT_TRUE(WriteWavFile(dir + "/m.wav", w, 24, 1));
  for (const char* name : {"s.wav", "m.wav"}) {
    // The overlap and padding settings vary the hop, so some hops divide the read block and some
    // do not.
    for (int overlap : {0, 1, 3}) {
      for (int pad : {0, 1}) {
        SCOPED_TRACE(std::string(name) + " overlap " + std::to_string(overlap) + " pad " + std::to_string(pad));
        SpectrumAnalysisOptions o;
        o.sampleRate = 48000.0f;
        o.fftSizeIndex = 6;  // 8192
        o.overlapIndex = overlap;
        o.zeroPaddingIndex = pad;
        WavReader reader;
        const Waveform whole = reader.Read(dir + "/" + name);
        // The reference spectrum, computed over the whole waveform in memory.
        const auto inMemory = WaveformSpectrum(whole, reader.channels, o);
        AudioFileStream stream;
        stream.Open(dir + "/" + name);
        std::vector<int> percents;
        // The callback collects progress percents, which must start at 0 and never fall.
        const auto streamed = StreamSpectrum(stream, o, [&](int p) { percents.push_back(p); });
        ASSERT_TRUE(inMemory && streamed);
        ASSERT_EQ(streamed->channels, reader.channels);
        for (int c = 0; c < streamed->channels; ++c) {
          // Exact vector equality, with no tolerance.
          ASSERT_EQ(streamed->spectra[size_t(c)], inMemory->spectra[size_t(c)]);
        }
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.front(), 0);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
      }
    }
  }
}

TEST(AudioFileReader, SpectrumRefusesSamplesThatAreNotNumbers) {
  const std::string dir = check::tempDir("audio_nan");
  Waveform w(20000, 44100.0f);
  // One NaN and one infinity, so the message counts 2.
  w.left()[12345] = std::nanf("");
  w.right()[7] = INFINITY;
  ASSERT_TRUE(WriteWavFile(dir + "/nan.wav", w, kFormatFloat));
  AudioFileStream stream;
  stream.Open(dir + "/nan.wav");
  // StreamSpectrum fills error and returns an empty result; English gives the error's English
  // text.
  SaidLine error;
  SpectrumAnalysisOptions o;
  o.fftSizeIndex = 3;
  // No progress callback is passed here.
  EXPECT_FALSE(StreamSpectrum(stream, o, {}, &error));
  EXPECT_EQ(English(error),
            "The file contains 2 samples that are not numbers (NaN or infinity).\nIts spectrum cannot be computed.");
}

}  // namespace
}  // namespace tsaa
