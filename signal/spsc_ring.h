// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lock-free ring of stereo frames between one producer (a device's
// real-time thread) and one consumer (the analysis thread). Storage is
// allocated once; pushing never blocks, never allocates, and drops what does
// not fit, counting the frames it dropped.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsaa {

class StereoRing {
 public:
  // Room for at least `frames` frames (rounded up to a power of two).
  explicit StereoRing(size_t frames) {
    size_t n = 2;
    while (n < frames) n *= 2;
    left_.assign(n, 0.0f);
    right_.assign(n, 0.0f);
    mask_ = n - 1;
  }
  StereoRing(const StereoRing&) = delete;
  StereoRing& operator=(const StereoRing&) = delete;

  size_t capacity() const { return mask_ + 1; }

  // Producer side: copies as many frames as fit; the rest count as overrun.
  // `right` may be null (a mono source: the left goes to both).
  size_t Push(const float* left, const float* right, size_t frames) {
    return PushWith(frames, [&](size_t i, float& l, float& r) {
      l = left[i];
      r = right ? right[i] : left[i];
    });
  }

  // Producer side, interleaved stereo.
  size_t PushInterleaved(const float* frames2, size_t frames) {
    return PushWith(frames, [&](size_t i, float& l, float& r) {
      l = frames2[2 * i];
      r = frames2[2 * i + 1];
    });
  }

  // Consumer side.
  size_t available() const {
    return size_t(write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed));
  }
  size_t Pop(float* left, float* right, size_t frames) {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    const uint64_t w = write_.load(std::memory_order_acquire);
    const size_t n = std::min(size_t(w - r), frames);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = size_t(r + i) & mask_;
      left[i] = left_[at];
      right[i] = right_[at];
    }
    read_.store(r + n, std::memory_order_release);
    return n;
  }

  // Times a push found the ring full, and the frames it could not keep.
  uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
  uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  template <typename Source>
  size_t PushWith(size_t frames, Source source) {
    const uint64_t w = write_.load(std::memory_order_relaxed);
    const uint64_t r = read_.load(std::memory_order_acquire);
    const size_t room = capacity() - size_t(w - r);
    const size_t n = std::min(room, frames);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = size_t(w + i) & mask_;
      source(i, left_[at], right_[at]);
    }
    write_.store(w + n, std::memory_order_release);
    if (n < frames) {
      dropped_.fetch_add(frames - n, std::memory_order_relaxed);
      overruns_.fetch_add(1, std::memory_order_relaxed);
    }
    return n;
  }

  std::vector<float> left_, right_;
  size_t mask_ = 1;
  alignas(64) std::atomic<uint64_t> write_{0};
  alignas(64) std::atomic<uint64_t> read_{0};
  std::atomic<uint64_t> overruns_{0};
  std::atomic<uint64_t> dropped_{0};
};

}  // namespace tsaa
