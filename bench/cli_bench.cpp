// SPDX-License-Identifier: GPL-3.0-or-later
// The headless path of tsaa-cli: composing and writing the nine-test signal,
// and reading and analysing it, at 44100 and 192000 Hz. The signal's duration
// is reported beside the time so that the analysis can be read as a fraction
// of it ("signal_s"). Peak memory of the command itself: /usr/bin/time -v
// tsaa-cli generate|analyze ...

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "bench/quiet_interaction.h"
#include "app/run/library_binding.h"
#include "app/run/run_tests.h"

namespace tsaa {
namespace {

const std::vector<int32_t> kAllNine{1, 2, 3, 4, 5, 6, 7, 8, 9};

using Quiet = bench::Quiet;

TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.Load();
  return library;
}

std::string SignalPath(int rate) {
  return (std::filesystem::temp_directory_path() / ("tsaa_cli_bench_" + std::to_string(rate) + ".wav")).string();
}

// Composes the nine tests and writes them; returns the signal's duration in seconds.
double Generate(int rate) {
  Quiet ui;
  GlobalOptions options;
  RunTests run(Library(), ui, options);
  run.outputFormat = run.inputFormat = StreamFormat{rate, 16, 2, 2, 0};
  run.WriteTestSignalFile(kAllNine, SignalPath(rate));
  return double(run.testsLength + FrameSamples(float(rate))) / rate;
}

void BM_Generate(benchmark::State& state) {
  const int rate = int(state.range(0));
  if (!Library().loaded()) return state.SkipWithError("libtests.so not found");
  double seconds = 0.0;
  for (auto _ : state) seconds = Generate(rate);
  state.counters["signal_s"] = seconds;
}

void BM_Analyze(benchmark::State& state) {
  const int rate = int(state.range(0));
  if (!Library().loaded()) return state.SkipWithError("libtests.so not found");
  const double seconds = Generate(rate);
  for (auto _ : state) {
    Quiet ui;
    GlobalOptions options;
    RunTests run(Library(), ui, options);
    if (run.AnalyzeWavFileRun(kAllNine, SignalPath(rate)) != AnalysisOutcome::Done)
      return state.SkipWithError("analysis failed");
    benchmark::DoNotOptimize(run.results);
  }
  state.counters["signal_s"] = seconds;
}

BENCHMARK(BM_Generate)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Analyze)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace tsaa
