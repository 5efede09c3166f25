// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis of the nine-test signal against its floor. BM_Analysis runs
// `tsaa-cli analyze`'s path on a copy of the measurement library that counts
// its transforms by size; BM_Floor then does only what no analysis can avoid:
// decoding the file into float arrays and FFTW (FFTW_MEASURE, planned outside
// the timing) doing the same number of transforms of the same sizes.
// "x_floor" is the analysis time over the floor's (process CPU time both).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/base/audio_file_reader.h"
#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "bench/quiet_interaction.h"
#include "app/run/library_binding.h"
#include "app/run/run_tests.h"

namespace tsaa {
namespace {

// The same test numbers go to both writing and analysing, so the analysis reads exactly the tests
// the file holds.
const std::vector<int32_t> kAllNine{1, 2, 3, 4, 5, 6, 7, 8, 9};

using Quiet = bench::Quiet;

// Loads the counting build once per process; while loading fails, loaded() stays false and each
// later call tries again.
TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(TSAA_COUNTED_LIBRARY);
  return library;
}

using TakeCounts = void (*)(uint64_t*, uint64_t*);

// Indexed by log2 of the transform size, one slot per power of two up to 2^31.
struct Counts {
  std::array<uint64_t, 32> forward{}, inverse{};
};

// Taking the counts also clears them in the library. If the symbol is not found, the counts stay
// zero.
Counts TakeTransformCounts() {
  Counts c;
  auto take = reinterpret_cast<TakeCounts>(Library().Symbol("TsaaBenchTakeTransformCounts"));
  if (take) take(c.forward.data(), c.inverse.data());
  return c;
}

std::string SignalPath(int rate) {
  return (std::filesystem::temp_directory_path() / ("tsaa_floor_bench_" + std::to_string(rate) + ".wav")).string();
}

// Writes each rate's file once per process, and later calls for that rate reuse it.
void EnsureSignal(int rate) {
  static std::map<int, bool> made;
  if (made[rate]) return;
  Quiet ui;
  GlobalOptions options;
  RunTests run(Library(), ui, options);
  run.outputFormat = run.inputFormat = StreamFormat{rate, 16, 2, 2, 0};
  run.WriteTestSignalFile(kAllNine, SignalPath(rate));
  made[rate] = true;
}

// CPU time of the whole process, as MeasureProcessCPUTime uses, so work on any thread is counted.
double ProcessSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// BM_Analysis fills these and BM_Floor reads them, so BM_Floor needs a BM_Analysis run of the same
// rate first.
std::map<int, Counts> g_counts;
std::map<int, double> g_analysisSeconds;

void BM_Analysis(benchmark::State& state) {
  const int rate = int(state.range(0));
  if (!Library().loaded()) return state.SkipWithError("counting library not loaded");
  EnsureSignal(rate);
  // Clears the transforms counted while the signal was written, so only the timed analyses are
  // counted.
  TakeTransformCounts();
  int64_t runs = 0;
  const double t0 = ProcessSeconds();
  for (auto _ : state) {
    Quiet ui;
    GlobalOptions options;
    // A fresh RunTests on each pass, so every run pays its own setup.
    RunTests run(Library(), ui, options);
    if (run.AnalyzeWavFileRun(kAllNine, SignalPath(rate)) != AnalysisOutcome::Done)
      return state.SkipWithError("analysis failed");
    benchmark::DoNotOptimize(run.results);
    ++runs;
  }
  g_analysisSeconds[rate] = (ProcessSeconds() - t0) / double(runs ? runs : 1);
  state.counters["analysis_s"] = g_analysisSeconds[rate];
  Counts c = TakeTransformCounts();
  uint64_t total = 0;
  for (int i = 0; i < 32; ++i) {
    // The counts add up over all runs; dividing gives the transforms of one analysis, e.g. 6
    // forward transforms of 2^14 points over 3 runs become 2.
    c.forward[size_t(i)] /= uint64_t(runs);
    c.inverse[size_t(i)] /= uint64_t(runs);
    total += c.forward[size_t(i)] + c.inverse[size_t(i)];
  }
  g_counts[rate] = c;
  state.counters["transforms"] = double(total);
}

// FFTW plans of one size and direction, with their arrays, kept for the run.
struct Plan {
  // real holds n samples and spectrum n/2+1 bins, the real-to-complex layout; the plan in the
  // chosen direction uses both.
  double* real = nullptr;
  fftw_complex* spectrum = nullptr;
  fftw_plan plan = nullptr;
  Plan(size_t n, bool inverse) {
    real = fftw_alloc_real(n);
    spectrum = fftw_alloc_complex(n / 2 + 1);
    plan = inverse ? fftw_plan_dft_c2r_1d(int(n), spectrum, real, FFTW_MEASURE)
                   : fftw_plan_dft_r2c_1d(int(n), real, spectrum, FFTW_MEASURE);
    // FFTW_MEASURE overwrites the arrays while planning, so they are filled only after the plan is
    // made, with a fixed seed so every run transforms the same data.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (size_t i = 0; i < n; ++i) real[i] = u(rng);
    for (size_t i = 0; i <= n / 2; ++i) spectrum[i][0] = spectrum[i][1] = u(rng);
  }
  // Each Plan is held by a unique_ptr and not copied, so each plan and array is freed once.
  ~Plan() {
    fftw_destroy_plan(plan);
    fftw_free(real);
    fftw_free(spectrum);
  }
};

void BM_Floor(benchmark::State& state) {
  const int rate = int(state.range(0));
  const auto it = g_counts.find(rate);
  if (it == g_counts.end()) return state.SkipWithError("run BM_Analysis of this rate first");
  const Counts& c = it->second;
  std::vector<std::pair<std::unique_ptr<Plan>, uint64_t>> plans;
  for (int i = 0; i < 32; ++i) {
    // Slot i stands for a transform of 2^i points; e.g. slot 12 makes a 4096-point plan that runs
    // c.forward[12] times per iteration.
    if (c.forward[size_t(i)]) plans.emplace_back(std::make_unique<Plan>(size_t(1) << i, false), c.forward[size_t(i)]);
    if (c.inverse[size_t(i)]) plans.emplace_back(std::make_unique<Plan>(size_t(1) << i, true), c.inverse[size_t(i)]);
  }
  // Planning above stays outside the timed span.
  const double t0 = ProcessSeconds();
  for (auto _ : state) {
    // Decoding the file into two float channels is timed, since no analysis can skip it.
    AudioFileStream stream;
    stream.Open(SignalPath(rate));
    const size_t frames = size_t(stream.info().frames);
    auto left = std::make_unique_for_overwrite<float[]>(frames);
    auto right = std::make_unique_for_overwrite<float[]>(frames);
    stream.Read({left.get(), frames}, {right.get(), frames});
    // Keeps the decoded samples from being optimised away.
    benchmark::DoNotOptimize(left[frames / 2]);
    for (auto& [plan, count] : plans)
      for (uint64_t k = 0; k < count; ++k) fftw_execute(plan->plan);
  }
  // The floor's CPU seconds per iteration, the same measure as analysis_s.
  const double floor = (ProcessSeconds() - t0) / double(state.iterations());
  state.counters["floor_s"] = floor;
  // Set only when this rate's analysis time exists; e.g. 0.9 s of analysis over a 0.3 s floor
  // gives 3.
  if (g_analysisSeconds.count(rate)) state.counters["x_floor"] = g_analysisSeconds[rate] / floor;
}

// BM_Analysis is registered first, so under the default order its counts exist when BM_Floor runs.
BENCHMARK(BM_Analysis)->Arg(44100)->Arg(192000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor)->Arg(44100)->Arg(192000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tsaa
