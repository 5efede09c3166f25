// SPDX-License-Identifier: GPL-3.0-or-later
// The optimised PNG save of the report graphs of a full slot: CPU time of the
// search over the nine graphs and the bytes it writes, against the exhaustive
// search that encodes every trial at level 9 ("x_exhaustive": written bytes
// over that search's smallest file).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/base/global_options.h"
#include "app/graphs/png_writer.h"
#include "app/results/report/result_graphs.h"
#include "check/core/result_fixture.h"

namespace {

using namespace tsaa;

void EnsureApp() {
  static std::unique_ptr<QGuiApplication> app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "png_optimise_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
}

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
