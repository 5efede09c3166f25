// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hands the latest value of a plain-data object from one writer thread to one
// reader thread without locks or allocation: the writer fills its own slot and
// swaps it in, the reader swaps the newest slot out. Either side may be a
// real-time thread.

#include <array>
#include <atomic>
#include <type_traits>

namespace tsaa {

template <typename T>
class TripleBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit TripleBuffer(const T& initial = T{}) { slots_.fill(initial); }

  // Writer side.
  void Write(const T& value) {
    slots_[back_] = value;
    const int old = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
    back_ = old & kIndex;
  }

  // Reader side: true (and `out` set) when a value newer than the last one read is there.
  bool Read(T& out) {
    if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return false;
    const int old = middle_.exchange(front_, std::memory_order_acq_rel);
    front_ = old & kIndex;
    out = slots_[front_];
    return true;
  }

 private:
  static constexpr int kIndex = 3;
  static constexpr int kFresh = 4;
  std::array<T, 3> slots_{};
  int back_ = 0;   // the writer's
  int front_ = 1;  // the reader's
  alignas(64) std::atomic<int> middle_{2};
};

}  // namespace tsaa
