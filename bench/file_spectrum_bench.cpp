// Averaged spectrum of a 10-minute 48 kHz stereo recording at the dialog's
// defaults (16384 points, 75 % overlap, Kaiser), with and without padding.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "app/graphs/spectrum_engine.h"

namespace {

tsaa::Waveform TenMinutes() {
  const int rate = 48000, count = rate * 600;
  tsaa::Waveform w(count, float(rate));
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.0f, 1e-4f);
  for (int i = 0; i < count; ++i) {
    w.left()[i] = float(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / rate)) + noise(rng);
    w.right()[i] = float(0.25 * std::sin(2 * std::numbers::pi * 3000.0 * i / rate)) + noise(rng);
  }
  return w;
}

void BM_FileSpectrum(benchmark::State& state) {
  static const tsaa::Waveform w = TenMinutes();
  tsaa::SpectrumAnalysisOptions o;
  o.sampleRate = 48000.0f;
  o.zeroPaddingIndex = int(state.range(0));
  for (auto _ : state) {
    auto data = tsaa::WaveformSpectrum(w, 2, o);
    benchmark::DoNotOptimize(data);
  }
  const double samples = 2.0 * w.count();
  state.counters["samples/s"] = benchmark::Counter(samples * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileSpectrum)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
