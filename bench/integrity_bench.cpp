// What checking a recording against its stimulus costs beside the analysis:
// the nine-test signal at 48000 and 192000 Hz, found by its sync tone and
// checked (SyncSearch, Integrity), against the whole analysis of the same
// recording (Analysis), which includes both.

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>

#include "app/base/global_options.h"
#include "app/run/library_binding.h"
#include "app/run/recording_analysis.h"
#include "app/run/run_tests.h"
#include "app/base/user_interaction.h"
#include "bench/quiet_interaction.h"

namespace tsaa {
namespace {

using Quiet = bench::Quiet;

TestLibrary& Library() {
  static TestLibrary library;
  if (!library.loaded()) library.Load();
  return library;
}

struct Composed {
  Quiet ui;
  GlobalOptions options;
  RunTests run{Library(), ui, options};
  explicit Composed(int rate) {
    // Without the library every stretch would be silent and nothing analysed.
    if (!Library().loaded()) throw std::runtime_error("libtests.so not loaded");
    StreamFormat f;
    f.sampleRate = rate;
    f.bits = kFormat24;
    f.bytesPerSample = 3;
    run.SetStreamFormats(f, f);
    run.FillTestParameters();
    run.Select({1, 2, 3, 4, 5, 6, 7, 8, 9});
    run.ComposeTestSignal();
  }
  // The framed signal with some silence in front, as a loopback records it.
  Waveform Recording() const {
    const Waveform& s = *run.signal;
    Waveform w(s.count() + 4000, s.sampleRate());
    std::memcpy(w.left() + 4000, s.left(), size_t(s.count()) * sizeof(float));
    std::memcpy(w.right() + 4000, s.right(), size_t(s.count()) * sizeof(float));
    return w;
  }
};

// Finding the sync tone by correlation (and cutting the block).
void SyncSearch(benchmark::State& state) {
  Composed c(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Waveform rec = c.Recording();
    state.ResumeTiming();
    uint8_t pl = 0, pr = 0;
    auto found = FindTestSignal(rec, c.run.testsLength, &pl, &pr, tsaa::SyncSearch{1000.0f, true, c.run.timing});
    benchmark::DoNotOptimize(found);
  }
}

// The check of the cut block against the stimulus alone.
void Integrity(benchmark::State& state) {
  Composed c(int(state.range(0)));
  Waveform rec = c.Recording();
  uint8_t pl = 0, pr = 0;
  auto found = FindTestSignal(rec, c.run.testsLength, &pl, &pr, tsaa::SyncSearch{1000.0f, true, c.run.timing});
  for (auto _ : state) {
    IntegrityReport report = c.run.CheckRecording(*found);
    benchmark::DoNotOptimize(report);
  }
}

// What an analysis of a file does before reading it: the analyzers' state
// and the stimulus the check compares with.
void Prepare(benchmark::State& state) {
  Composed c(int(state.range(0)));
  StreamFormat f;
  f.sampleRate = int(state.range(0));
  f.bits = kFormat24;
  f.bytesPerSample = 3;
  for (auto _ : state) {
    c.run.PrepareForAnalysis(f);
    benchmark::DoNotOptimize(c.run.stimulus);
  }
}

void Analysis(benchmark::State& state) {
  Composed c(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Waveform rec = c.Recording();
    state.ResumeTiming();
    const bool done = c.run.AnalyzeRecording(std::move(rec));
    int results = 0;
    for (const auto& r : c.run.results) results += r ? 1 : 0;
    state.counters["done"] = done ? 1 : 0;
    state.counters["results"] = results;
  }
}

BENCHMARK(SyncSearch)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Integrity)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Prepare)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Analysis)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tsaa
