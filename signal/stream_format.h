// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sample format codes, sample rates, the description of one stream direction
// and the float <-> integer sample conversion used by devices and WAV files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tsaa {

// Format codes ("bits"): 8, 16, 24, 32 are integer PCM, 33 is 32-bit float.
inline constexpr int32_t kFormat8 = 8;
inline constexpr int32_t kFormat16 = 16;
inline constexpr int32_t kFormat24 = 24;
inline constexpr int32_t kFormat32 = 32;
inline constexpr int32_t kFormatFloat = 33;
inline constexpr int32_t kFormatCodes[] = {kFormat8, kFormat16, kFormat24, kFormat32, kFormatFloat};

inline constexpr int32_t kSampleRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

// One direction of a stream. Five int32 in this order; copied into every
// result and written to result files, so the layout is fixed.
struct StreamFormat {
  int32_t sampleRate = 44100;
  int32_t bits = kFormat16;
  int32_t channels = 2;
  int32_t bytesPerSample = 2;
  int32_t deviceIndex = 0;

  bool operator==(const StreamFormat&) const = default;
};
static_assert(sizeof(StreamFormat) == 20, "StreamFormat is five int32");

bool IsFormatCode(int32_t bits);
// bits / 8, 4 for float; 0 for an unknown code.
int32_t BytesPerSample(int32_t bits);
// "8 bit", "16 bit", "24 bit", "32 bit (int)", "32 bit (float)"; empty for an unknown code.
std::string FormatLabel(int32_t bits);

bool IsListedSampleRate(int32_t rate);
// "44.1 kHz" ... "192 kHz"; empty for a rate not in the list.
std::string SampleRateLabel(int32_t rate);
// Any rate in kHz with the decimals it has: "44.1 kHz", "22.05 kHz", "48 kHz".
std::string RateText(int32_t rate);

// Converts one sample between float (full scale +-1.0) and the integer formats.
// Float (code 33) is never converted by the codec: callers copy its bits.
class SampleCodec {
 public:
  // Keeps the previous code when `bits` is neither 8 nor within 16..32.
  void Init(int32_t bits);
  int32_t bits() const { return bits_; }
  double scale() const { return scale_; }

  // Rounds half away from zero. 8 bits give the unsigned byte value 0..255.
  int32_t Encode(float x) const;
  // 24-bit values must be sign-extended to 32 bits by the caller.
  float Decode(int32_t a) const;

 private:
  int32_t bits_ = 16;
  double scale_ = 32768.0;  // 2^31 does not fit an int32
};

// Frame i of an interleaved buffer starts at i * channels * bytesPerSample, left
// first; integers little-endian in their low bytes, 8-bit as unsigned bytes,
// float bits copied unchanged. `channels` is 1 or 2.

// Encodes min(left, right (if stereo), out capacity) frames; returns the frame count
// written, 0 for an unknown code or channel count.
size_t EncodeInterleaved(int32_t bits, int channels, std::span<const float> left, std::span<const float> right,
                         std::span<uint8_t> out);

// Decodes min(whole frames in `in`, left, right) frames; for one channel the right
// channel receives the left value. Returns the frame count decoded.
size_t DecodeInterleaved(int32_t bits, int channels, std::span<const uint8_t> in, std::span<float> left,
                         std::span<float> right);

}  // namespace tsaa
