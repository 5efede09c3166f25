// SPDX-License-Identifier: GPL-3.0-or-later
// The lock-free hand-overs between a device's thread and the analysis: the
// stereo ring and the settings mailbox.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "signal/spsc_ring.h"
#include "signal/triple_buffer.h"

namespace tsaa {
namespace {

// Eight frames of room and five rounds of six frames pushed then popped send 30 frames through the
// ring, so the write position wraps several times and order must survive each wrap.
TEST(StereoRing, KeepsOrderAcrossTheWrapAndCountsWhatDidNotFit) {
  StereoRing ring(8);
  ASSERT_EQ(ring.capacity(), 8u);
  std::vector<float> l(6), r(6), outL(8), outR(8);
  float next = 0.0f;
  float expected = 0.0f;
  for (int round = 0; round < 5; ++round) {
    for (size_t i = 0; i < 6; ++i) l[i] = next, r[i] = -next, next += 1.0f;
    ASSERT_EQ(ring.Push(l.data(), r.data(), 6), 6u);
    ASSERT_EQ(ring.Pop(outL.data(), outR.data(), 8), 6u);
    for (size_t i = 0; i < 6; ++i) {
      ASSERT_EQ(outL[i], expected);
      ASSERT_EQ(outR[i], -expected);
      expected += 1.0f;
    }
  }
  EXPECT_EQ(ring.overruns(), 0u);
  // Interleaved left/right pairs: frame k holds (2k+1, 2k+2), so 10 frames are offered to an empty
  // ring of 8.
  const float frames2[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // Only 8 fit: one overrun is counted and 2 frames are dropped, and frame 7 reading (15, 16)
  // shows the first eight were kept and the last two lost.
  EXPECT_EQ(ring.PushInterleaved(frames2, 10), 8u);
  EXPECT_EQ(ring.overruns(), 1u);
  EXPECT_EQ(ring.droppedFrames(), 2u);
  ASSERT_EQ(ring.Pop(outL.data(), outR.data(), 8), 8u);
  EXPECT_EQ(outL[7], 15.0f);
  EXPECT_EQ(outR[7], 16.0f);
}

// The producer pushes only when 64 more frames fit, so no frame may be lost. Each frame carries
// its own index on both channels, so the consumer checks order and channel pairing at once.
TEST(StereoRing, ProducerAndConsumerThreadsLoseNothing) {
  StereoRing ring(1024);
  constexpr int kFrames = 400000;
  std::thread producer([&] {
    std::vector<float> block(64);
    int sent = 0;
    while (sent < kFrames) {
      for (int i = 0; i < 64; ++i) block[size_t(i)] = float(sent + i);
      if (ring.available() + 64 <= ring.capacity()) {  // never overrun in this test
        ring.Push(block.data(), block.data(), 64);
        sent += 64;
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::vector<float> l(100), r(100);
  int got = 0;
  bool inOrder = true;
  // 400000 is 6250 blocks of 64, so the consumer's total reaches kFrames exactly, whatever sizes
  // its pops of up to 100 return.
  while (got < kFrames) {  // a multiple of the producer's 64
    const size_t n = ring.Pop(l.data(), r.data(), 100);
    for (size_t i = 0; i < n; ++i) inOrder = inOrder && l[i] == float(got + int(i)) && r[i] == l[i];
    got += int(n);
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.overruns(), 0u);
}

struct Pair {
  int64_t a = 0, b = 0;
};

// Before any write Read returns false. The writer stores (i, -i), so a reader that caught a
// half-written value would see a != -b.
TEST(TripleBuffer, ReaderSeesWholeValuesAndTheLatest) {
  TripleBuffer<Pair> box;
  Pair seen;
  EXPECT_FALSE(box.Read(seen));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int64_t i = 1; i <= 200000; ++i) box.Write({i, -i});
    done = true;
  });
  bool whole = true;
  int64_t last = 0;
  bool monotonic = true;
  while (!done) {
    if (box.Read(seen)) {
      whole = whole && seen.a == -seen.b;
      // Strictly greater: the test also requires that Read returns true only for a value newer
      // than the last one read.
      monotonic = monotonic && seen.a > last;
      last = seen.a;
    }
  }
  writer.join();
  // After the join the final value, 200000, is either newly read here or was already the last one
  // seen in the loop.
  if (box.Read(seen)) last = seen.a;
  EXPECT_TRUE(whole);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(last, 200000);
}

}  // namespace
}  // namespace tsaa
