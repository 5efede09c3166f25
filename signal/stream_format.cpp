// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/stream_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tsaa {

bool IsFormatCode(int32_t bits) {
  for (int32_t c : kFormatCodes)
    if (c == bits) return true;
  return false;
}

int32_t BytesPerSample(int32_t bits) {
  if (bits == kFormatFloat) return 4;
  // Example: code 24 gives 3 bytes; float gives 4 even though its code is 33.
  return IsFormatCode(bits) ? bits / 8 : 0;
}

std::string FormatLabel(int32_t bits) {
  switch (bits) {
    case kFormat8: return "8 bit";
    case kFormat16: return "16 bit";
    case kFormat24: return "24 bit";
    case kFormat32: return "32 bit (int)";
    case kFormatFloat: return "32 bit (float)";
    default: return {};
  }
}

bool IsListedSampleRate(int32_t rate) {
  for (int32_t r : kSampleRates)
    if (r == rate) return true;
  return false;
}

std::string SampleRateLabel(int32_t rate) {
  switch (rate) {
    case 44100: return "44.1 kHz";
    case 48000: return "48 kHz";
    case 88200: return "88.2 kHz";
    case 96000: return "96 kHz";
    case 176400: return "176.4 kHz";
    case 192000: return "192 kHz";
    default: return {};
  }
}

std::string RateText(int32_t rate) {
  char text[32];
  // "%.3f" always prints a point, so the stripping below stops there. Example: 22050 prints 22.050
  // and becomes 22.05; 48000 prints 48.000 and loses both its zeros and the point.
  std::snprintf(text, sizeof text, "%.3f", rate / 1000.0);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + " kHz";
}

namespace {

// Half away from zero, then toward zero; the value is already within int32 range.
int32_t RoundHalfAway(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

}  // namespace

void SampleCodec::Init(int32_t bits) {
  // Any other code, 33 included, leaves bits_ as it was; scale_ is then recomputed from that
  // unchanged value.
  if (bits == 8 || (bits >= 16 && bits <= 32)) bits_ = bits;
  // The scale is 2^(bits - 1): 16 bits give 32768, and 24 bits give 8388608.
  scale_ = std::ldexp(1.0, bits_ - 1);
}

int32_t SampleCodec::Encode(float x) const {
  if (std::isnan(x)) x = 0.0f;  // no defined code for NaN; silence is the safe choice
  if (bits_ == 8) {
    // Maps the float range onto unsigned bytes around 127.5. Example: x = 0 gives 127.628, which
    // rounds to 128.
    double v = (double(x) + 0.001) * 128.0 + 127.5;
    // Limit before converting so that far out-of-range input cannot overflow.
    if (v > 255.0) return 255;
    if (v < 0.0) return 0;
    int32_t r = RoundHalfAway(v);
    return r > 255 ? 255 : r;
  }
  // Clamping below 1 keeps the product inside the signed range. At 16 bits, +1.0 would give 32768;
  // 0.9999 gives 32764.72, which rounds to 32765.
  const float limit = 0.9999f;
  if (x > limit) x = limit;
  if (x < -limit) x = -limit;
  return RoundHalfAway(scale_ * double(x));
}

float SampleCodec::Decode(int32_t a) const {
  // 0.0078125 is 1/128, undoing the scale Encode applies to 8-bit values.
  if (bits_ == 8) return float((double(a) - 127.5) * 0.0078125) - 0.001f;
  return float(double(a) / scale_);
}

namespace {

void StoreLE(uint8_t* p, int32_t v, int bytes) {
  uint32_t u = static_cast<uint32_t>(v);
  // Low byte first; for 24 bits only the three low bytes of the two's-complement value are
  // written.
  for (int b = 0; b < bytes; ++b) p[b] = uint8_t(u >> (8 * b));
}

int32_t LoadLE(const uint8_t* p, int bytes, bool signExtend) {
  uint32_t u = 0;
  for (int b = 0; b < bytes; ++b) u |= uint32_t(p[b]) << (8 * b);
  // Example: the 24-bit bytes FF FF FF load as 0xFFFFFF. Bit 23 is set, so the high byte is filled
  // with ones and the result is -1.
  if (signExtend && bytes < 4 && (u & (1u << (8 * bytes - 1)))) u |= ~0u << (8 * bytes);
  return static_cast<int32_t>(u);
}

}  // namespace

size_t EncodeInterleaved(int32_t bits, int channels, std::span<const float> left, std::span<const float> right,
                         std::span<uint8_t> out) {
  const int bps = BytesPerSample(bits);
  if (bps == 0 || (channels != 1 && channels != 2)) return 0;
  const size_t frameBytes = size_t(bps) * size_t(channels);
  // Only whole frames that fit in `out` are written; `right` is checked only for stereo, because
  // mono reads `left` alone.
  size_t frames = std::min(left.size(), out.size() / frameBytes);
  if (channels == 2) frames = std::min(frames, right.size());
  SampleCodec codec;
  codec.Init(bits);
  for (size_t i = 0; i < frames; ++i) {
    uint8_t* p = out.data() + i * frameBytes;
    for (int c = 0; c < channels; ++c) {
      const float x = c == 0 ? left[i] : right[i];
      uint8_t* s = p + size_t(c) * size_t(bps);
      // Float samples bypass the codec: their bits are copied as they are.
      if (bits == kFormatFloat)
        std::memcpy(s, &x, 4);
      else
        StoreLE(s, codec.Encode(x), bps);
    }
  }
  return frames;
}

size_t DecodeInterleaved(int32_t bits, int channels, std::span<const uint8_t> in, std::span<float> left,
                         std::span<float> right) {
  const int bps = BytesPerSample(bits);
  if (bps == 0 || (channels != 1 && channels != 2)) return 0;
  const size_t frameBytes = size_t(bps) * size_t(channels);
  // `right` limits the count even for mono, since it receives a copy of each left value.
  const size_t frames = std::min({in.size() / frameBytes, left.size(), right.size()});
  SampleCodec codec;
  codec.Init(bits);
  auto decodeAt = [&](const uint8_t* s) -> float {
    if (bits == kFormatFloat) {
      float f;
      std::memcpy(&f, s, 4);
      return f;
    }
    // 8-bit samples are unsigned; the wider ones signed (24-bit sign-extended).
    return codec.Decode(LoadLE(s, bps, bits != kFormat8));
  };
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* p = in.data() + i * frameBytes;
    left[i] = decodeAt(p);
    right[i] = channels == 2 ? decodeAt(p + bps) : left[i];
  }
  return frames;
}

}  // namespace tsaa
