// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 16-bit value codes of result files and a bounds-checked little-endian
// reader and writer for their blocks.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tsaa {

// Curve levels: -200 .. +100 dB over 0 .. 65000; out-of-range levels clamp to 0 or 65535.
// A point without a measurement (NaN, or the analysis' -400 dB) is the top
// code, and the top code reads back as NaN: a level clamped there was never a level any curve can reach,
// and a reader that takes it for +102.5 dB still sees nothing worth a rating.
inline constexpr uint16_t kCurveNoMeasurementCode = 65535;
uint16_t CurveLevelCode(float level);
float CurveLevelFromCode(uint16_t code);
// Spectrum levels: -300 .. +50 dB over 0 .. 65000, clamped the same way.
uint16_t SpectrumLevelCode(float level);
float SpectrumLevelFromCode(uint16_t code);
// Frequencies in whole Hz, kept to the low 16 bits (65536 Hz and above wrap).
uint16_t FrequencyCode(float frequency);

class ByteWriter {
 public:
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) { raw(&v, 2); }
  void i32(int32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  // The build targets little-endian machines only; values are stored as in memory.
  void raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<uint8_t> bytes_;
};

// Reads never go past the block: a read that does not fit fails and leaves ok() false.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> block) : block_(block) {}
  size_t remaining() const { return block_.size() - pos_; }
  bool ok() const { return ok_; }
  bool has(size_t n) const { return ok_ && remaining() >= n; }
  uint16_t u16() { return get<uint16_t>(); }
  int32_t i32() { return get<int32_t>(); }
  float f32() { return get<float>(); }
  void skip(size_t n) {
    if (has(n)) pos_ += n; else ok_ = false;
  }
  uint16_t peekU16() const {
    uint16_t v = 0;
    if (has(2)) std::memcpy(&v, block_.data() + pos_, 2);
    return v;
  }

 private:
  template <class T>
  T get() {
    T v{};
    if (!has(sizeof(T))) {
      ok_ = false;
      return v;
    }
    std::memcpy(&v, block_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::span<const uint8_t> block_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace tsaa
