// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering and writing one report graph: a two-channel spectrum of a tone
// with harmonics over a noise floor (what the distortion and noise results
// draw), and a two-channel frequency response; plain and anti-aliased
// rendering, and the optimised PNG save. Then the optimised save of the
// graphs of a full slot: CPU time of the search over all of them and the
// bytes it writes, against the exhaustive search that encodes every trial at
// level 9 ("x_exhaustive": written bytes over that search's smallest files).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/base/global_options.h"
#include "app/graphs/png_writer.h"
#include "app/graphs/spectrum_plot.h"
#include "app/report/result_graphs.h"
#include "app/results/spectrum_data.h"
#include "check/core/result_fixture.h"

namespace {

using namespace tsaa;

void EnsureApp() {
  static std::unique_ptr<QGuiApplication> app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "png_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
}

const SpectrumData& Spectrum() {
  static const SpectrumData s = [] {
    SpectrumData d(2, 32768, 48000);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(-125, 5);
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < d.bins; ++k) d.spectra[size_t(c)][size_t(k)] = noise(rng) + 3 * c;
    for (int h = 1; h <= 9; ++h) {
      int k = int(std::lround(1000.0 * h / d.binWidth));
      for (int c = 0; c < 2; ++c)
        for (int j = -2; j <= 2; ++j)
          d.spectra[size_t(c)][size_t(k + j)] = float(-3 - 20 * (h - 1) - 6 * std::abs(j) - 4 * c);
    }
    return d;
  }();
  return s;
}

const FRData& Response() {
  static const FRData r = [] {
    FRData d(2, 600, 48000);
    for (int i = 0; i < 600; ++i) {
      double f = 10 * std::pow(2400.0, i / 599.0);
      d.frequencies[size_t(i)] = float(f);
      d.levels[0][size_t(i)] = float(-0.3 * std::log10(f / 1000) * std::log10(f / 1000) + 0.05 * std::sin(i * 0.3));
      d.levels[1][size_t(i)] = float(-0.4 * std::log10(f / 1000) * std::log10(f / 1000));
    }
    return d;
  }();
  return r;
}

SpectrumPlot ReportPlot(bool spectrum) {
  SpectrumPlot p;
  SetPlotSize(p, 520, 353);  // the plot of a default-sized graph window
  if (spectrum) {
    SetSpectrum(p, &Spectrum());
    p.level.maxTop = 20;
    p.level.minBottom = -200;
    SetDbView(p, -150, 0);
  } else {
    SetResponse(p, &Response());
    p.freq.minFreq = 10;
    p.freq.maxFreq = 24000;
    SetFreqView(p, 19, 21500);
    SetDbView(p, -5, 4);
  }
  return p;
}

std::string OutFile(const char* name) { return (QDir::tempPath() + "/" + name).toStdString(); }

void BM_RenderPlain(benchmark::State& state) {
  EnsureApp();
  SpectrumPlot p = ReportPlot(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(RenderPlot(p, false, false));
}
BENCHMARK(BM_RenderPlain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RenderAntiAliased(benchmark::State& state) {
  EnsureApp();
  SpectrumPlot p = ReportPlot(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(RenderPlot(p, true, false));
}
BENCHMARK(BM_RenderAntiAliased)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The report path: render anti-aliased and write the optimised PNG.
void BM_ExportGraph(benchmark::State& state) {
  EnsureApp();
  const bool spectrum = state.range(0) != 0;
  SpectrumPlot p = ReportPlot(spectrum);
  const std::string file = OutFile(spectrum ? "tsaa_bench_spectrum.png" : "tsaa_bench_response.png");
  for (auto _ : state) {
    ImageSize size = ExportPng(p, file, true, true);
    if (size.width == 0) state.SkipWithError("export failed");
  }
}
// Process CPU time counts the encoder threads of the optimised save too.
BENCHMARK(BM_ExportGraph)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WritePngOptimised(benchmark::State& state) {
  EnsureApp();
  SpectrumPlot p = ReportPlot(true);
  const ColourPlanes planes = PlanesFromImage(RenderPlot(p, true, true));
  const std::string file = OutFile("tsaa_bench_write.png");
  for (auto _ : state) benchmark::DoNotOptimize(WritePng(file, planes, state.range(0) != 0, 5, 0));
}
BENCHMARK(BM_WritePngOptimised)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The pictures of the slot's graphs, as the report draws them.
const std::vector<ColourPlanes>& Pictures() {
  static const std::vector<ColourPlanes> pictures = [] {
    std::vector<ColourPlanes> out;
    ResultSet slot = fixture::FullSlot("[ALSA] Bench", 65536);
    const std::string file = QDir::tempPath().toStdString() + "/tsaa_png_optimise_bench.png";
    for (int k = 0; k <= int(ResultKind::ThdAc); ++k) {
      TestData* r = slot.get(ResultKind(k));
      if (!r || ExportGraph(*r, file, GlobalOptions{}).width == 0) continue;
      out.push_back(PlanesFromImage(QImage(QString::fromStdString(file))));
    }
    QDir().remove(QString::fromStdString(file));
    return out;
  }();
  return pictures;
}

// The smallest of all twelve filter and strategy trials at level 9 and the
// combined filter of the winner and the runner-up: the exhaustive search.
size_t ExhaustiveSize(const ColourPlanes& p) {
  std::array<size_t, 12> sizes{};
  for (int i = 0; i < 12; ++i) {
    auto b = EncodePng(p, kPngFilterMasks[size_t(i % 6)], i / 6, 9);
    sizes[size_t(i)] = b ? b->size() : kPngFailedSize;
  }
  const int best = int(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
  size_t smallest = sizes[size_t(best)];
  const int f = best % 6, s = best / 6;
  if (f != 0 && f != 5) {
    int other = -1;
    for (int g = 1; g <= 4; ++g)
      if (g != f && (other < 0 || sizes[size_t(s * 6 + g)] < sizes[size_t(s * 6 + other)])) other = g;
    auto b = EncodePng(p, kPngFilterMasks[size_t(f)] | kPngFilterMasks[size_t(other)], s, 9);
    if (b) smallest = std::min(smallest, b->size());
  }
  return smallest;
}

void BM_OptimiseReportGraphs(benchmark::State& state) {
  EnsureApp();
  const auto& pictures = Pictures();
  size_t written = 0;
  for (auto _ : state) {
    written = 0;
    for (const ColourPlanes& p : pictures) {
      auto bytes = OptimisePng(p);
      if (!bytes) return state.SkipWithError("encoding failed");
      written += bytes->size();
    }
  }
  size_t exhaustive = 0;
  for (const ColourPlanes& p : pictures) exhaustive += ExhaustiveSize(p);
  state.counters["graphs"] = double(pictures.size());
  state.counters["bytes"] = double(written);
  state.counters["exhaustive_bytes"] = double(exhaustive);
  state.counters["x_exhaustive"] = double(written) / double(exhaustive);
}
BENCHMARK(BM_OptimiseReportGraphs)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
