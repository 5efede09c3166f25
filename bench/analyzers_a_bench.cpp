// SPDX-License-Identifier: GPL-3.0-or-later
// Generation and analysis time of the noise, dynamic range, THD, IMD and
// crosstalk tests at 44100 and 192000 Hz, on recordings of 3 s (4 s for the
// crosstalk bursts) with the default 4096-point display spectrum.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tsaa_tests.h"

namespace {

// Two silent channels of rate × seconds samples, truncated; e.g. 44100 × 3.0 gives 132300 samples
// per channel.
struct Recording {
  Recording(float rate, double seconds)
      : rate(rate), count(int32_t(rate * seconds)), left(size_t(count)), right(size_t(count)) {}
  float rate;
  int32_t count;
  std::vector<float> left, right;
};

// A tone (or two) with a little noise, as a real recording would carry.
Recording MakeTones(float rate, double f1, double f2) {
  Recording r(rate, 3.0);
  // Fixed seed, so every run analyses the same recording.
  std::mt19937 gen(1);
  std::normal_distribution<double> noise(0.0, 1e-5);
  for (int32_t n = 0; n < r.count; ++n) {
    // The main tone is at 0.4; a second tone at 0.1 is added only when f2 > 0, so 0.0 gives a
    // single tone. Both channels get the same sample.
    double v = 0.4 * std::sin(2.0 * std::numbers::pi * f1 * n / rate) + noise(gen);
    if (f2 > 0) v += 0.1 * std::sin(2.0 * std::numbers::pi * f2 * n / rate);
    r.left[size_t(n)] = r.right[size_t(n)] = float(v);
  }
  return r;
}

struct OwnedPair {
  // Each channel gets size/2 + 1 bins, e.g. 2049 for 4096 points. pair points into l and r, which
  // are declared first and so are built first.
  OwnedPair(int32_t size, float rate) : l(size_t(size / 2 + 1)), r(size_t(size / 2 + 1)), pair{l.data(), r.data(), rate, size} {}
  std::vector<float> l, r;
  SpectrumPair pair;
};

void BM_NoiseAnalyze(benchmark::State& state) {
  Recording rec = MakeTones(float(state.range(0)), 1000.0, 0.0);
  OwnedPair sp(4096, rec.rate);
  NoiseResult res{};
  // res keeps a pointer into sp, so sp must outlive the loop; the same holds in the other analysis
  // benchmarks.
  res.spectra = &sp.pair;
  for (auto _ : state) {
    NsAnalyzeInput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0, &res, 4096, 0);
    benchmark::DoNotOptimize(res.noiseLeft);
  }
}

void BM_DynamicRangeAnalyze(benchmark::State& state) {
  Recording rec = MakeTones(float(state.range(0)), 1000.0, 0.0);
  OwnedPair sp(4096, rec.rate);
  DRResult res{};
  res.spectra = &sp.pair;
  for (auto _ : state) {
    DRAnalyzeInput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0, &res, 4096, 0);
    benchmark::DoNotOptimize(res.drLeft);
  }
}

void BM_ThdAnalyze(benchmark::State& state) {
  Recording rec = MakeTones(float(state.range(0)), 1000.0, 0.0);
  OwnedPair sp(4096, rec.rate);
  THDResult res{};
  res.spectra = &sp.pair;
  for (auto _ : state) {
    THDAnalyzeInput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0, &res, 1000.0f, 3.0f, 4096, 0);
    benchmark::DoNotOptimize(res.thdLeft);
  }
}

void BM_ImdAnalyze(benchmark::State& state) {
  // 60 Hz and 7000 Hz, the same frequencies passed to IMDAnalyzeInput below.
  Recording rec = MakeTones(float(state.range(0)), 60.0, 7000.0);
  OwnedPair sp(4096, rec.rate);
  IMDResult res{};
  res.spectra = &sp.pair;
  for (auto _ : state) {
    IMDAnalyzeInput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0, &res, 60.0f, 7000.0f, 6.0f, 18.0f,
                    4096, 0);
    benchmark::DoNotOptimize(res.imdLeft);
  }
}

void BM_CrosstalkGenerate(benchmark::State& state) {
  // Generation overwrites the whole 4 s recording on each pass.
  Recording rec(float(state.range(0)), 4.0);
  for (auto _ : state) {
    CTGenerateOutput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0);
    benchmark::DoNotOptimize(rec.left[100]);
  }
}

void BM_CrosstalkAnalyze(benchmark::State& state) {
  Recording rec(float(state.range(0)), 4.0);
  // Made once outside the timed loop, so the analysis reads a generated burst signal and only the
  // analysis is timed.
  CTGenerateOutput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0);
  std::vector<float> freq(136), a(136), b(136), scratch(32769);
  // rc points into freq, a and b, and res into rc, so all of them must outlive the loop.
  ResponseCurves rc{freq.data(), a.data(), b.data(), 136, 0.0f, a.data(), 0};
  CTResult res{};
  res.curves = &rc;
  for (auto _ : state) {
    CTAnalyzeInput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0, &res, nullptr, scratch.data(), 100.0f,
                   1000.0f, 10000.0f);
    benchmark::DoNotOptimize(res.ctLeftToRight1k);
  }
}

void BM_ThdGenerate(benchmark::State& state) {
  Recording rec(float(state.range(0)), 3.0);
  for (auto _ : state) {
    // The same 1000.0f and 3.0f that BM_ThdAnalyze passes.
    THDGenerateOutput(rec.left.data(), rec.right.data(), rec.count, rec.rate, 0, 1000.0f, 3.0f);
    benchmark::DoNotOptimize(rec.left[100]);
  }
}

// Appends both rates and millisecond units, so each benchmark below runs at 44100 and 192000 Hz.
#define RATES ->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_NoiseAnalyze) RATES;
BENCHMARK(BM_DynamicRangeAnalyze) RATES;
BENCHMARK(BM_ThdAnalyze) RATES;
BENCHMARK(BM_ImdAnalyze) RATES;
BENCHMARK(BM_CrosstalkAnalyze) RATES;
BENCHMARK(BM_ThdGenerate) RATES;
BENCHMARK(BM_CrosstalkGenerate) RATES;

}  // namespace
