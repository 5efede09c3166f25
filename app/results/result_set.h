// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The nine results of one slot, always in the order FR, noise, dynamic range,
// THD, IMD, crosstalk, swept IMD, swept sine, THD at tones, and the two
// polarity bytes kept beside them. Copies are deep.

#include <array>
#include <cstdint>
#include <memory>

#include "app/results/test_data.h"

namespace tsaa {

inline constexpr int kResultSetSize = 9;

struct PolarityFlags {
  uint8_t left = 0;   // non-zero: left channel recorded inverted
  uint8_t right = 0;  // the same for the right channel
  bool operator==(const PolarityFlags&) const = default;
};

class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(const ResultSet& o) {
    for (int i = 0; i < kResultSetSize; ++i)
      if (o.items_[size_t(i)]) items_[size_t(i)] = o.items_[size_t(i)]->Clone();
  }
  ResultSet& operator=(const ResultSet& o) {
    if (this != &o) *this = ResultSet(o);
    return *this;
  }
  ResultSet(ResultSet&&) noexcept = default;
  ResultSet& operator=(ResultSet&&) noexcept = default;

  // Null when the position holds no result or is outside 0..8.
  TestData* get(int position) const { return InRange(position) ? items_[size_t(position)].get() : nullptr; }
  TestData* get(ResultKind kind) const { return get(int(kind)); }
  // Puts a result at its own position (kind index); a calibration result is refused (returned).
  std::unique_ptr<TestData> put(std::unique_ptr<TestData> result) {
    if (!result || !InRange(result->kindIndex())) return result;
    items_[size_t(result->kindIndex())] = std::move(result);
    return nullptr;
  }
  std::unique_ptr<TestData> take(int position) {
    return InRange(position) ? std::move(items_[size_t(position)]) : nullptr;
  }
  void clear(int position) {
    if (InRange(position)) items_[size_t(position)].reset();
  }
  void clear() {
    for (auto& p : items_) p.reset();
  }
  // The nine positions in order, empty ones null.
  std::array<const TestData*, kResultSetSize> all() const {
    std::array<const TestData*, kResultSetSize> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = items_[i].get();
    return out;
  }
  int count() const {
    int n = 0;
    for (const auto& p : items_) n += p ? 1 : 0;
    return n;
  }
  bool empty() const { return count() == 0; }

 private:
  static bool InRange(int position) { return position >= 0 && position < kResultSetSize; }
  std::array<std::unique_ptr<TestData>, kResultSetSize> items_;
};

}  // namespace tsaa
