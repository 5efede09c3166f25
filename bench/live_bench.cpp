// SPDX-License-Identifier: GPL-3.0-or-later
// The live analyzer's pipeline as it runs in real time: the generator renders
// what the output plays, the input's blocks pass the lock-free ring, and the
// worker analyses both channels' figures every quarter of the FFT size (75 %
// overlap) and adds a display frame at least ten times a second.
// "framesPerIteration" counts the figure frames of ten seconds. "cpuPerAudioSecond" is the CPU
// time one second of audio costs: the fraction of one core the analyzer
// keeps busy.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/graphs/live_processor.h"
#include "signal/live_generator.h"
#include "signal/spsc_ring.h"

namespace {

constexpr size_t kBlock = 1024;
constexpr double kSecondsPerIteration = 10.0;

void LivePipeline(benchmark::State& state) {
  const double rate = double(state.range(0));
  tsaa::GeneratorSettings g;
  g.frequency = 1000.0;
  g.levelDbfs = -6.0;
  g.ditherBits = 24;
  tsaa::LiveGenerator generator(rate, g);
  tsaa::StereoRing ring{static_cast<size_t>(rate)};
  tsaa::LiveAnalysisSettings settings;
  settings.fftSize = int(state.range(1));
  settings.averaging = tsaa::LiveAveraging::Exponential;
  settings.peakHold = true;
  tsaa::LiveProcessor processor(rate, settings);
  std::vector<float> l(kBlock), r(kBlock), inL(kBlock), inR(kBlock);
  const size_t blocks = size_t(kSecondsPerIteration * rate) / kBlock;
  int64_t frames = 0;
  for (auto _ : state) {
    for (size_t b = 0; b < blocks; ++b) {
      generator.Render(l.data(), r.data(), kBlock);
      ring.Push(l.data(), r.data(), kBlock);
      const size_t n = ring.Pop(inL.data(), inR.data(), kBlock);
      frames += processor.Feed({inL.data(), n}, {inR.data(), n});
    }
  }
  benchmark::DoNotOptimize(processor.latest());
  state.counters["framesPerIteration"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  state.counters["overruns"] = double(ring.overruns());
  state.counters["cpuPerAudioSecond"] = benchmark::Counter(
      kSecondsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(LivePipeline)
    ->Args({48000, 65536})
    ->Args({192000, 65536})
    ->Args({48000, 262144})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
