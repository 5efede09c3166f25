// SPDX-License-Identifier: GPL-3.0-or-later
// Our real-input FFT against FFTW (FFTW_MEASURE, one thread) at the sizes the
// measurements use. Each size runs FFTW first and then ours; ours reports the
// FFTW time of the same size and the ratio ours / FFTW as counters (thread CPU
// time, microseconds per transform).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <ctime>
#include <complex>
#include <map>
#include <random>
#include <vector>

#include "signal/fft.h"

namespace {

std::map<int64_t, double> g_fftwMicros;

std::vector<double> Noise(size_t n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

// Thread CPU time per iteration in microseconds: on a shared machine the wall
// clock also counts the time other processes hold the core.
double ThreadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

template <typename F>
double TimedLoop(benchmark::State& state, F body) {
  const double t0 = ThreadMicros();
  int64_t iters = 0;
  for (auto _ : state) {
    body();
    ++iters;
  }
  return (ThreadMicros() - t0) / double(iters ? iters : 1);
}

void BM_Fftw(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE);
  const auto x = Noise(n);
  std::copy(x.begin(), x.end(), in);
  const double us = TimedLoop(state, [&] {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out[1][0]);
  });
  g_fftwMicros[state.range(0)] = us;
  state.counters["us"] = us;
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}

void BM_Ours(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  const auto x = Noise(n);
  std::vector<std::complex<double>> out(n / 2 + 1);
  tsaa::fft::RealForward(x, out);  // builds the tables of this size
  const double us = TimedLoop(state, [&] {
    tsaa::fft::RealForward(x, out);
    benchmark::DoNotOptimize(out[1]);
  });
  state.counters["us"] = us;
  const auto it = g_fftwMicros.find(state.range(0));
  if (it != g_fftwMicros.end()) {
    state.counters["fftw_us"] = it->second;
    state.counters["ratio"] = us / it->second;
  }
}

}  // namespace

// Plain FFTW (without its threads library) plans for one thread.
#define REGISTER_PAIR(n)                                                          \
  BENCHMARK(BM_Fftw)->Arg(n)->Unit(benchmark::kMicrosecond)->Name("fftw_r2c/" #n); \
  BENCHMARK(BM_Ours)->Arg(n)->Unit(benchmark::kMicrosecond)->Name("ours_r2c/" #n)
REGISTER_PAIR(512);
REGISTER_PAIR(1024);
REGISTER_PAIR(2048);
REGISTER_PAIR(4096);
REGISTER_PAIR(16384);
REGISTER_PAIR(65536);
REGISTER_PAIR(262144);
REGISTER_PAIR(1048576);
