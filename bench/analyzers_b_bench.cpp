// SPDX-License-Identifier: GPL-3.0-or-later
// Time and peak heap use of the set-of-tones, swept-intermodulation, swept-sine
// and impulse-response generators and analyzers at 44100 and 192000 Hz, at the
// lengths the program uses (20 tones 100 Hz ... 10 kHz; 160000 samples at
// 44100 Hz scaled with the rate; 400000 samples for the sweeps).
//
// Peak memory is the largest number of heap bytes the call held at once above
// what was allocated before it, counted by a replacement of the global
// operator new/delete ("peak_MiB"). The FFT's twiddle tables are built on the
// first call of a size and kept for the process, so the first iteration
// carries them ("peak_MiB" is the largest over all iterations); the last
// iteration shows the call's own work memory ("steady_MiB").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "tsaa_tests.h"

namespace {

std::atomic<size_t> g_current{0};
std::atomic<size_t> g_peak{0};
size_t g_lastPeak = 0;  // the latest call's peak, without one-time tables

void* Allocate(size_t size) {
  // The block's size rides in front of it so that delete can count it back.
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  const size_t now = g_current.fetch_add(size) + size;
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void Release(void* q) {
  if (!q) return;
  void* p = static_cast<char*>(q) - 16;
  g_current.fetch_sub(*static_cast<size_t*>(p));
  std::free(p);
}

// Runs one call and returns the heap bytes it held at most beyond its start.
template <typename F>
size_t PeakOf(F&& call) {
  const size_t base = g_current.load();
  g_peak.store(base);
  call();
  g_lastPeak = g_peak.load() - base;
  return g_lastPeak;
}

void Report(benchmark::State& state, size_t peakBytes) {
  state.counters["peak_MiB"] = double(peakBytes) / (1024.0 * 1024.0);
  state.counters["steady_MiB"] = double(g_lastPeak) / (1024.0 * 1024.0);
}

struct Curves {
  explicit Curves(int32_t n) : freq(size_t(n)), a(size_t(n)), b(size_t(n)) {
    rc = {freq.data(), a.data(), b.data(), n, 0.0f, a.data(), 0};
  }
  std::vector<float> freq, a, b;
  ResponseCurves rc;
};

constexpr float kThdF1 = 100.0f, kThdF2 = 10000.0f, kThdLow = -30.0f;
constexpr int32_t kThdTones = 20;

void BM_ThdAcGenerate(benchmark::State& state) {
  const float rate = float(state.range(0));
  const int32_t count = ThdAcTellSize(rate, kThdF1, kThdF2, kThdTones, kThdLow);
  std::vector<float> l(static_cast<size_t>(count)), r(static_cast<size_t>(count));
  size_t peak = 0;
  for (auto _ : state)
    peak = std::max(peak, PeakOf([&] { ThdAcGenerateOutput(l.data(), r.data(), count, rate, 16, kThdF1, kThdF2, kThdTones, kThdLow); }));
  Report(state, peak);
}

void BM_ThdAcAnalyze(benchmark::State& state) {
  const float rate = float(state.range(0));
  const int32_t count = ThdAcTellSize(rate, kThdF1, kThdF2, kThdTones, kThdLow);
  std::vector<float> l(static_cast<size_t>(count)), r(static_cast<size_t>(count));
  ThdAcGenerateOutput(l.data(), r.data(), count, rate, 16, kThdF1, kThdF2, kThdTones, kThdLow);
  Curves c(kThdTones);
  ThdAcResult res{};
  res.curves = &c.rc;
  size_t peak = 0;
  for (auto _ : state)
    peak = std::max(peak, PeakOf([&] { ThdAcAnalyzeInput(l.data(), r.data(), count, rate, 0, &res, -15.0f, -6.0f, 0, 1); }));
  Report(state, peak);
}

int32_t ImdCount(float rate) { return int32_t(double(rate) * 160000.0 / 44100.0); }

void BM_ImdSweptGenerate(benchmark::State& state) {
  const float rate = float(state.range(0));
  const int32_t count = ImdCount(rate);
  std::vector<float> l(static_cast<size_t>(count)), r(static_cast<size_t>(count));
  size_t peak = 0;
  for (auto _ : state) peak = std::max(peak, PeakOf([&] { ImdSweptGenerateOutput(l.data(), r.data(), count, rate, 0, -3.0f); }));
  Report(state, peak);
}

void BM_ImdSweptAnalyze(benchmark::State& state) {
  const float rate = float(state.range(0));
  const int32_t count = ImdCount(rate);
  std::vector<float> l(static_cast<size_t>(count)), r(static_cast<size_t>(count));
  ImdSweptGenerateOutput(l.data(), r.data(), count, rate, 0, -3.0f);
  Curves c(600);
  ImdSweptResult res{};
  res.curves = &c.rc;
  size_t peak = 0;
  for (auto _ : state)
    peak = std::max(peak, PeakOf([&] {
                      ImdSweptAnalyzeInput(l.data(), r.data(), count, rate, 0, &res, 0, 5000.0f, 10000.0f, 15000.0f);
                    }));
  Report(state, peak);
}

constexpr int32_t kSweepCount = 400000;

void BM_FrsGenerate(benchmark::State& state) {
  const float rate = float(state.range(0));
  std::vector<float> l(kSweepCount), r(kSweepCount);
  size_t peak = 0;
  for (auto _ : state) peak = std::max(peak, PeakOf([&] { FRSGenerateOutput(l.data(), r.data(), kSweepCount, rate, 0); }));
  Report(state, peak);
}

void BM_FrsAnalyze(benchmark::State& state) {
  const float rate = float(state.range(0));
  std::vector<float> l(kSweepCount), r(kSweepCount);
  FRSGenerateOutput(l.data(), r.data(), kSweepCount, rate, 0);
  Curves c(600);
  FRSResult res{};
  res.curves = &c.rc;
  std::vector<float> work(65536), spectrum(8193), third(8193);
  size_t peak = 0;
  for (auto _ : state)
    peak = std::max(peak, PeakOf([&] {
                      FRSAnalyzeInput(l.data(), r.data(), kSweepCount, rate, 0, &res, work.data(), spectrum.data(),
                                      third.data(), 0, 0);
                    }));
  Report(state, peak);
}

constexpr int32_t kMlsCount = 300000;

void BM_MlsAnalyze(benchmark::State& state) {
  std::vector<float> seq(kMlsCount), r(kMlsCount);
  MLSGenerateOutput(seq.data(), r.data(), kMlsCount);
  std::vector<float> l(kMlsCount);
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    l = seq;
    state.ResumeTiming();
    peak = std::max(peak, PeakOf([&] { MLSAnalyzeInput(l.data(), r.data(), kMlsCount); }));
  }
  Report(state, peak);
}

void BM_IrGenerate(benchmark::State& state) {
  const float rate = float(state.range(0));
  std::vector<float> l(kSweepCount), r(kSweepCount);
  size_t peak = 0;
  for (auto _ : state) peak = std::max(peak, PeakOf([&] { IRGenerateOutput(l.data(), r.data(), kSweepCount, rate); }));
  Report(state, peak);
}

void BM_IrAnalyze(benchmark::State& state) {
  const float rate = float(state.range(0));
  std::vector<float> sweep(kSweepCount), r(kSweepCount);
  IRGenerateOutput(sweep.data(), r.data(), kSweepCount, rate);
  std::vector<float> l(kSweepCount);
  FRSResult res{};
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    l = sweep;
    state.ResumeTiming();
    peak = std::max(peak, PeakOf([&] { IRAnalyzeInput(l.data(), r.data(), kSweepCount, rate, 0, &res, 0); }));
  }
  Report(state, peak);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

BENCHMARK(BM_ThdAcGenerate)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThdAcAnalyze)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImdSweptGenerate)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImdSweptAnalyze)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrsGenerate)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrsAnalyze)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MlsAnalyze)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrGenerate)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrAnalyze)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
