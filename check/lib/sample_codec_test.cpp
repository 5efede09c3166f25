// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "signal/stream_format.h"

namespace tsaa {
namespace {

// Copying the first 20 bytes of a StreamFormat as five int32 values shows the fields sit in
// initializer order with nothing in front of them. The table then covers the codes 8, 16, 24, 32
// (integer) and 33 (float, also 4 bytes); any other code, such as 20 or 0, gives 0 bytes and an
// empty label, and IsFormatCode agrees with a nonzero byte count.
TEST(StreamFormat, LayoutCodesAndLabels) {
  StreamFormat f{48000, 24, 2, 3, 5};
  int32_t raw[5];
  std::memcpy(raw, &f, sizeof raw);
  EXPECT_EQ(raw[0], 48000);
  EXPECT_EQ(raw[1], 24);
  EXPECT_EQ(raw[2], 2);
  EXPECT_EQ(raw[3], 3);
  EXPECT_EQ(raw[4], 5);

  struct Row { int32_t code; int32_t bytes; const char* label; };
  const Row rows[] = {{8, 1, "8 bit"},        {16, 2, "16 bit"},         {24, 3, "24 bit"},
                      {32, 4, "32 bit (int)"}, {33, 4, "32 bit (float)"}, {20, 0, ""}, {0, 0, ""}};
  for (const Row& r : rows) {
    EXPECT_EQ(BytesPerSample(r.code), r.bytes) << r.code;
    EXPECT_EQ(FormatLabel(r.code), r.label) << r.code;
    EXPECT_EQ(IsFormatCode(r.code), r.bytes != 0) << r.code;
  }
  const std::pair<int32_t, const char*> rates[] = {{44100, "44.1 kHz"}, {48000, "48 kHz"},   {88200, "88.2 kHz"},
                                                   {96000, "96 kHz"},   {176400, "176.4 kHz"}, {192000, "192 kHz"}};
  for (auto [rate, label] : rates) {
    EXPECT_TRUE(IsListedSampleRate(rate));
    EXPECT_EQ(SampleRateLabel(rate), label);
  }
  // A rate outside the six listed ones is rejected and gets an empty label.
  EXPECT_FALSE(IsListedSampleRate(22050));
  EXPECT_EQ(SampleRateLabel(22050), "");
}

// The scale is 2^(bits-1), so 24 gives 8388608 and 8 gives 128.
TEST(SampleCodec, InitKeepsOldCodeOutsideRangeAndScales) {
  SampleCodec c;
  c.Init(24);
  EXPECT_EQ(c.bits(), 24);
  EXPECT_EQ(c.scale(), 8388608.0);
  c.Init(12);  // not 8 and not 16..32: stays 24
  EXPECT_EQ(c.bits(), 24);
  // Although 33 is the float format code, Init rejects it like any value outside 8 and 16..32.
  c.Init(33);
  EXPECT_EQ(c.bits(), 24);
  c.Init(32);
  EXPECT_EQ(c.scale(), 2147483648.0);
  c.Init(8);
  EXPECT_EQ(c.scale(), 128.0);
}

// Input beyond ±1 is clamped, and full scale lands below the type's maximum with the same
// magnitude on both signs. 8-bit codes are unsigned around 128. For 16 bits, 0.5 times 32768 gives
// 16384 exactly. 2147268864 is the 24-bit limit 8387769 shifted left by 8.
TEST(SampleCodec, EncodeTable) {
  struct Row { int32_t bits; float x; int32_t code; };
  const Row rows[] = {
      {8, 0.0f, 128},   {8, 1.0f, 255},     {8, -1.0f, 0},      {8, 5.0f, 255},  {8, -7.0f, 0},
      {8, 0.5f, 192},  // (0.501*128 + 127.5) = 191.628
      {16, 1.0f, 32765}, {16, -1.0f, -32765}, {16, 0.99999f, 32765}, {16, 0.0f, 0},
      {16, 0.5f, 16384}, {16, -0.5f, -16384},
      // 1.5/32768: exactly half a step above 1, rounds away from zero
      {16, 1.5f / 32768.0f, 2}, {16, -1.5f / 32768.0f, -2},
      {24, 1.0f, 8387769}, {24, -1.0f, -8387769},
      {32, 1.0f, 2147268864}, {32, -1.0f, -2147268864}, {32, 100.0f, 2147268864},
  };
  SampleCodec c;
  for (const Row& r : rows) {
    c.Init(r.bits);
    EXPECT_EQ(c.Encode(r.x), r.code) << r.bits << " " << r.x;
  }
}

// 8-bit decoding matches (a - 127.5)/128 - 0.001. For example, 128 gives 0.5/128 - 0.001 =
// 0.0029062, so the midpoint code does not decode to zero. The wider formats divide by the scale,
// so -32768 gives exactly -1.
TEST(SampleCodec, DecodeValues) {
  SampleCodec c;
  c.Init(8);
  EXPECT_NEAR(c.Decode(128), 0.0029062f, 1e-7);
  EXPECT_NEAR(c.Decode(0), -1.0f - 0.001f + 0.5f / 128.0f, 1e-7);
  c.Init(16);
  EXPECT_EQ(c.Decode(-32768), -1.0f);
  EXPECT_EQ(c.Decode(16384), 0.5f);
  c.Init(24);
  EXPECT_EQ(c.Decode(-8388608), -1.0f);
  c.Init(32);
  EXPECT_EQ(c.Decode(1073741824), 0.5f);
}

// Encode adds back the 0.001 and the 127.5 that Decode removed. For example, code 0 decodes to
// -1.001 + 0.0039 and encodes to (-1 + 0.0039)·128 + 127.5 = 0.
TEST(SampleCodec, EightBitRoundTripCancelsOffsets) {
  SampleCodec c;
  c.Init(8);
  for (int a = 0; a < 256; ++a) EXPECT_EQ(c.Encode(c.Decode(a)), a) << a;
}

// Frames are interleaved left then right, with each sample little-endian. For 16 bits, -32765 is
// 0x8003 and is stored as 03 80.
TEST(Interleave, ByteLayoutPerFormat) {
  const std::vector<float> left = {1.0f, -1.0f};
  const std::vector<float> right = {0.0f, 0.5f};
  struct Row { int32_t bits; std::vector<uint8_t> bytes; };
  const Row rows[] = {
      {8, {255, 128, 0, 192}},
      {16, {0xFD, 0x7F, 0x00, 0x00, 0x03, 0x80, 0x00, 0x40}},
      // 8387769 = 0x7FFCB9, -8387769 = 0x800347, 0.5 -> 4194304 = 0x400000
      {24, {0xB9, 0xFC, 0x7F, 0, 0, 0, 0x47, 0x03, 0x80, 0x00, 0x00, 0x40}},
      // 2147268864 = 0x7FFCB900
      {32, {0x00, 0xB9, 0xFC, 0x7F, 0, 0, 0, 0, 0x00, 0x47, 0x03, 0x80, 0x00, 0x00, 0x00, 0x40}},
  };
  for (const Row& r : rows) {
    // Three extra 0xEE bytes follow the frames, so any write past the last frame changes the final
    // byte.
    std::vector<uint8_t> out(r.bytes.size() + 3, 0xEE);
    EXPECT_EQ(EncodeInterleaved(r.bits, 2, left, right, out), 2u) << r.bits;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(r.bytes.size())), r.bytes) << r.bits;
    EXPECT_EQ(out.back(), 0xEE) << "wrote past the frames";
  }
}

// Code 33 copies the raw float bits, so values beyond ±1 and NaN survive. The check uses memcmp
// because NaN never compares equal.
TEST(Interleave, FloatCopiesBitsWithoutLimiting) {
  const std::vector<float> left = {3.25f, -7.0f, 1e-30f};
  const std::vector<float> right = {-2.5f, 0.0f, NAN};
  std::vector<uint8_t> bytes(3 * 8);
  ASSERT_EQ(EncodeInterleaved(33, 2, left, right, bytes), 3u);
  std::vector<float> l(3), r(3);
  ASSERT_EQ(DecodeInterleaved(33, 2, bytes, l, r), 3u);
  EXPECT_EQ(std::memcmp(l.data(), left.data(), 12), 0);
  EXPECT_EQ(std::memcmp(r.data(), right.data(), 12), 0);
}

TEST(Interleave, RoundTripWithinOneStep) {
  std::vector<float> left(1000), right(1000);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = float(0.99 * std::sin(0.01 * double(i)));  // 8-bit tops out at 0.9951
    right[i] = float(-0.7 * std::cos(0.013 * double(i)));
  }
  for (int32_t bits : {8, 16, 24, 32}) {
    std::vector<uint8_t> bytes(left.size() * 2 * size_t(BytesPerSample(bits)));
    ASSERT_EQ(EncodeInterleaved(bits, 2, left, right, bytes), left.size());
    std::vector<float> l(left.size()), r(left.size());
    ASSERT_EQ(DecodeInterleaved(bits, 2, bytes, l, r), left.size());
    // At 16 bits half a step is 2^-16, about 1.5e-5.
    const double tol = std::ldexp(1.0, -(bits - 1)) * 0.5 + 1e-7;  // half a step
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_NEAR(l[i], left[i], tol) << bits << " " << i;
      ASSERT_NEAR(r[i], right[i], tol) << bits << " " << i;
    }
  }
}

// The first frame, 00 00 80, is 0x800000; it sign-extends to -8388608 and decodes to -1. The
// seventh byte does not complete a frame, so only two frames are decoded.
TEST(Interleave, MonoFillsBothChannelsAndSignExtends24) {
  const std::vector<uint8_t> bytes = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01};  // two 24-bit frames + stray byte
  std::vector<float> l(4, 9.0f), r(4, 9.0f);
  ASSERT_EQ(DecodeInterleaved(24, 1, bytes, l, r), 2u);
  EXPECT_EQ(l[0], -1.0f);
  EXPECT_EQ(r[0], -1.0f);
  EXPECT_FLOAT_EQ(l[1], 8388607.0f / 8388608.0f);
  EXPECT_EQ(r[1], l[1]);
  EXPECT_EQ(l[2], 9.0f);  // nothing beyond whole frames
}

// An unknown code or a channel count of 3 writes nothing. Otherwise the shorter buffer sets the
// frame count: 15 bytes hold one 8-byte 32-bit stereo frame, and a two-float left span allows only
// two frames.
TEST(Interleave, RefusesUnknownCodesAndShortBuffers) {
  std::vector<float> l(4), r(4);
  std::vector<uint8_t> bytes(16);
  EXPECT_EQ(EncodeInterleaved(20, 2, l, r, bytes), 0u);
  EXPECT_EQ(EncodeInterleaved(16, 3, l, r, bytes), 0u);
  EXPECT_EQ(DecodeInterleaved(12, 2, bytes, l, r), 0u);
  EXPECT_EQ(EncodeInterleaved(32, 2, l, r, std::span<uint8_t>(bytes).first(15)), 1u);
  EXPECT_EQ(DecodeInterleaved(16, 2, bytes, std::span<float>(l).first(2), r), 2u);
}

}  // namespace
}  // namespace tsaa
