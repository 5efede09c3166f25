// SPDX-License-Identifier: GPL-3.0-or-later
// Result graphs and HTML reports: one report graph exported as the report
// writes it (anti-aliased, optimised PNG), and the whole single-slot report of
// a slot holding all nine results (seven graphs), plus a three-slot
// comparison. Peak memory is the process's resident peak after the run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QDir>
#include <QGuiApplication>
#include <memory>
#include <string>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "bench/quiet_interaction.h"
#include "app/report/html_report.h"
#include "app/report/result_graphs.h"
#include "check/core/result_fixture.h"

namespace {

using namespace tsaa;

void EnsureApp() {
  static std::unique_ptr<QGuiApplication> app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "report_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
}

using SilentInteraction = bench::Quiet;

std::string OutDir() {
  const std::string dir = QDir::tempPath().toStdString() + "/tsaa_report_bench";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

// Spectra of the length the analysis uses for its long transforms at 44.1 kHz.
constexpr int kFftSize = 65536;

void PeakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = double(u.ru_maxrss) / 1024.0;
}

// Arg 0: the frequency response graph; 1: the THD spectrum graph.
void BM_OneGraph(benchmark::State& state) {
  EnsureApp();
  ResultSet slot = fixture::FullSlot("[ALSA] Bench", kFftSize);
  TestData& r = *slot.get(state.range(0) == 0 ? ResultKind::FR : ResultKind::THD);
  const std::string file = OutDir() + "/one.png";
  for (auto _ : state) benchmark::DoNotOptimize(ExportGraph(r, file, GlobalOptions{}));
  PeakMemory(state);
}
BENCHMARK(BM_OneGraph)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SlotReport(benchmark::State& state) {
  EnsureApp();
  const ResultSet slot = fixture::FullSlot("[ALSA] Bench", kFftSize);
  ReportOptions options;
  options.deviceName = "[ALSA] Bench";
  options.language = state.range(0) ? ReportLanguage::Russian : ReportLanguage::English;
  SilentInteraction ui;
  const std::string file = OutDir() + "/report.htm";
  for (auto _ : state)
    if (!WriteSlotReport(file, {&slot, {}, "[ALSA] Bench"}, options, GlobalOptions{}, ui))
      state.SkipWithError("report not written");
  PeakMemory(state);
}
BENCHMARK(BM_SlotReport)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ComparisonReport(benchmark::State& state) {
  EnsureApp();
  const ResultSet a = fixture::FullSlot("A", kFftSize), b = fixture::FullSlot("B", kFftSize),
                  c = fixture::FullSlot("C", kFftSize);
  const ReportSlot slots3[] = {{&a, {}, "A"}, {&b, {}, "B"}, {&c, {}, "C"}};
  SilentInteraction ui;
  const std::string file = OutDir() + "/comparison.htm";
  for (auto _ : state)
    if (!WriteComparisonReport(file, slots3, ReportOptions{}, GlobalOptions{}, ui))
      state.SkipWithError("report not written");
  PeakMemory(state);
}
BENCHMARK(BM_ComparisonReport)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
