// SPDX-License-Identifier: GPL-3.0-or-later
// FRAnalyzeInput on a generated multitone: four transforms of fftSize points
// per call, two Kaiser windows per channel and the peak walks over 136 rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tsaa_tests.h"

namespace {

void BM_FRAnalyzeInput(benchmark::State& state) {
  const int32_t fftSize = int32_t(state.range(0));
  // The rate at which the program chooses this size, and its signal length.
  const float rate = fftSize >= 262144 ? 192000.0f : 44100.0f;
  const int32_t count = int32_t(std::trunc(double(rate) * 80000.0 / 44100.0));
  std::vector<float> left(count), right(count);
  FRGenerateOutput(left.data(), right.data(), count, rate, 0, 0);
  std::vector<float> l(count), r(count), f(136), a(136), b(136);
  ResponseCurves rc{f.data(), a.data(), b.data(), 136, 0.0f, a.data(), 0};
  FRResult result{0, 0, 0, 0, &rc};
  for (auto _ : state) {
    state.PauseTiming();
    l = left;  // the analyzer removes DC in place
    r = right;
    state.ResumeTiming();
    FRAnalyzeInput(l.data(), r.data(), count, rate, 0, &result, fftSize, 40.0f, 15000.0f);
    benchmark::DoNotOptimize(result.maxFull);
  }
}

}  // namespace

BENCHMARK(BM_FRAnalyzeInput)->Arg(65536)->Arg(262144)->Unit(benchmark::kMillisecond);
