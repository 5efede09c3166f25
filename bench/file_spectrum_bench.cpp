// SPDX-License-Identifier: GPL-3.0-or-later
// Averaged spectrum at the dialog's defaults (16384 points, 75 % overlap,
// Kaiser): of a 10-minute 48 kHz stereo recording held in memory, with and
// without padding; and of 10- and 60-minute 16-bit WAV files read block by
// block, with the CPU seconds per minute of audio and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/base/audio_file_reader.h"
#include "app/graphs/spectrum_engine.h"
#include "app/run/wav_file.h"

namespace {

constexpr int kRate = 48000;

void Fill(tsaa::Waveform& w, int64_t first, std::mt19937& rng) {
  std::normal_distribution<float> noise(0.0f, 1e-4f);
  for (int i = 0; i < w.count(); ++i) {
    const double t = double(first + i) / kRate;
    w.left()[i] = float(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * t)) + noise(rng);
    w.right()[i] = float(0.25 * std::sin(2 * std::numbers::pi * 3000.0 * t)) + noise(rng);
  }
}

tsaa::Waveform TenMinutes() {
  tsaa::Waveform w(kRate * 600, float(kRate));
  std::mt19937 rng(1);
  Fill(w, 0, rng);
  return w;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// A 16-bit stereo file of `minutes`, written ten seconds at a time so that
// writing it never holds the whole signal; removed when the program ends.
const std::string& FileOf(int minutes) {
  static std::vector<std::string> made;
  static std::string paths[61];
  std::string& path = paths[minutes];
  if (!path.empty()) return path;
  path = "/tmp/tsaa-bench-spectrum-" + std::to_string(::getpid()) + "-" + std::to_string(minutes) + ".wav";
  if (made.empty()) std::atexit([] {
      for (const std::string& p : made) std::remove(p.c_str());
    });
  made.push_back(path);
  tsaa::WavWriter writer;
  writer.Open(path, kRate, 2, 16);
  std::mt19937 rng(1);
  tsaa::Waveform block(kRate * 10, float(kRate));
  for (int64_t at = 0; at < int64_t(minutes) * 60 * kRate; at += block.count()) {
    Fill(block, at, rng);
    writer.WriteSamples(block);
  }
  if (!writer.Close()) std::abort();
  return path;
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

void BM_StreamedWavSpectrum(benchmark::State& state) {
  const int minutes = int(state.range(0));
  const std::string& path = FileOf(minutes);
  tsaa::SpectrumAnalysisOptions o;
  o.sampleRate = float(kRate);
  const double before = PeakMegabytes();
  for (auto _ : state) {
    tsaa::AudioFileStream stream;
    stream.Open(path);
    auto data = tsaa::StreamSpectrum(stream, o);
    if (!data) state.SkipWithError("no spectrum");
    benchmark::DoNotOptimize(data);
  }
  // CPU seconds per minute of audio (the counter is inverted against CPU time).
  state.counters["s_per_min"] = benchmark::Counter(double(minutes) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["peak_growth_MB"] = PeakMegabytes() - before;
}
BENCHMARK(BM_StreamedWavSpectrum)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
