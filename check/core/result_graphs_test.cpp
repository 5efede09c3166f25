// SPDX-License-Identifier: GPL-3.0-or-later
// Result graphs: per-class settings, legends, the comparison row choice, the
// refusal of results of different lengths, and the PNG export's size.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/graphs/graph_notes.h"
#include "app/words/graph_words.h"
#include "app/base/global_options.h"
#include "app/graphs/spectrum_plot.h"
#include "app/report/result_graphs.h"
#include "plot_test_support.h"
#include "result_fixture.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// Google Test takes ownership of the environment and runs its setup before any test in this
// binary. Keeping the returned pointer in a namespace-scope constant makes the registration happen
// during static initialisation.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new plotcheck::GuiEnvironment);

// Each result class is checked against one table row in three places: its static graph settings,
// the graph built from the fixture result, and the plot after ConfigurePlot.
TEST(ResultGraphs, ClassSettingsTable) {
  struct Row {
    ResultKind kind;
    const char* title;
    double viewBottom, viewTop, limitBottom, limitTop;
  };
  // The table has one row for each of the nine classes in the fixture slot. The calibration class
  // has no row because it is expected to have no graph.
  const Row rows[] = {
      {ResultKind::FR, "Frequency response", -5, 4, -100, 100},
      {ResultKind::FRS, "Frequency response & THD", -65, 24, -100, 100},
      {ResultKind::ThdAc, "THD levels", -65, 4, -100, 10},
      {ResultKind::CT, "Stereo crosstalk", -100, 0, -200, 10},
      {ResultKind::ImdSwept, "IMD (swept frequency)", -100, 0, -200, 10},
      {ResultKind::DR, "Dynamic range test", -150, 0, -200, 20},
      {ResultKind::Noise, "Noise level", -150, 0, -200, 20},
      {ResultKind::IMD, "Intermodulation distortion test", -150, 0, -200, 20},
      {ResultKind::THD, "THD test", -150, 0, -200, 20},
  };
  ResultSet slot = fixture::FullSlot();
  GlobalOptions options;
  for (const Row& r : rows) {
    const auto s = GraphSettingsFor(r.kind);
    ASSERT_TRUE(s) << r.title;
    EXPECT_STREQ(s->title, r.title);
    // The graph is built from the stored fixture result, so the title and level ranges must come
    // from the class alone and not from the curve or spectrum values.
    const auto g = MakeResultGraph(*slot.get(r.kind), options);
    ASSERT_TRUE(g) << r.title;
    EXPECT_EQ(g->title, r.title);
    EXPECT_EQ(g->levelViewBottom, r.viewBottom);
    EXPECT_EQ(g->levelViewTop, r.viewTop);
    EXPECT_EQ(g->levelLimitBottom, r.limitBottom);
    EXPECT_EQ(g->levelLimitTop, r.limitTop);
    // The plot ends up showing exactly that level view.
    SpectrumPlot plot;
    ConfigurePlot(plot, *g, options);
    EXPECT_EQ(plot.level.viewBottom, r.viewBottom) << r.title;
    EXPECT_EQ(plot.level.viewTop, r.viewTop) << r.title;
  }
  // Without settings for the calibration class, MakeResultGraph must also refuse a calibration
  // result.
  EXPECT_FALSE(GraphSettingsFor(ResultKind::Calibrat));
  TestDataCalibrat calibrat;
  EXPECT_FALSE(MakeResultGraph(calibrat, options));
}

TEST(ResultGraphs, FrequencyViewFollowsFullFreqs) {
  ResultSet slot = fixture::FullSlot();
  GlobalOptions options;
  for (int full : {0, 1}) {
    // With the option off, curves and spectra share one upper view of 21500 Hz. With it on, each
    // class goes to its own end.
    options.fullFrequencies = full;
    // Curves: up to the last point (FRS ends at 22000 Hz); spectra: half the rate.
    const auto frs = MakeResultGraph(*slot.get(ResultKind::FRS), options);
    const auto noise = MakeResultGraph(*slot.get(ResultKind::Noise), options);
    SpectrumPlot a, b;
    ConfigurePlot(a, *frs, options);
    ConfigurePlot(b, *noise, options);
    // The FRS fixture runs from 10 to 22000 Hz, so its view ends at 22000. The noise spectrum ends
    // at half of 44100, which is 22050.
    EXPECT_NEAR(a.freq.viewHigh, full ? 22000.0 : 21500.0, 0.01);
    EXPECT_NEAR(b.freq.viewHigh, full ? 22050.0 : 21500.0, 0.01);
    EXPECT_EQ(a.freq.viewLow, 19.0);
    EXPECT_NEAR(a.freq.minFreq, 10.0, 1e-4);          // first curve point
    // For spectra the lowest frequency is the first bin: 44100 / 4096 ≈ 10.77 Hz.
    EXPECT_NEAR(b.freq.minFreq, 44100.0 / 4096, 1e-4);  // bin width
  }
}

TEST(ResultGraphs, LegendsOfSweptSineAndTonesAndComparisons) {
  GlobalOptions options;
  // The two THD thresholds show up directly in the tones graph's two labels.
  options.thdAmpThresh1 = -15;
  options.thdAmpThresh2 = -6;
  ResultSet slot = fixture::FullSlot("Card A");
  const auto tones = MakeResultGraph(*slot.get(ResultKind::ThdAc), options);
  EXPECT_EQ(tones->labels, (std::vector<std::string>{"THD level at -15 dB", "THD level at -6 dB"}));
  const auto noise = MakeResultGraph(*slot.get(ResultKind::Noise), options);
  EXPECT_EQ(noise->labels, (std::vector<std::string>{"Left channel", "Right channel"}));

  options.frsPlotThd = true;
  auto* frs = slot.get(ResultKind::FRS)->curveData();
  // The value is taken before the graph is built, to prove that showing THD leaves the stored
  // curve unchanged.
  const float thdBefore = frs->levels[1][10];
  auto g = MakeResultGraph(*slot.get(ResultKind::FRS), options);
  EXPECT_EQ(g->labels, (std::vector<std::string>{"Frequency response", "THD"}));
  EXPECT_EQ(frs->levels[1][10], thdBefore);
  options.frsPlotThd = false;
  g = MakeResultGraph(*slot.get(ResultKind::FRS), options);
  EXPECT_EQ(g->labels[1], "");
  // Hidden in the stored result itself, so it stays hidden.
  for (float v : frs->levels[1]) ASSERT_EQ(v, -200.0f);
  for (float v : g->response->levels[1]) ASSERT_EQ(v, -200.0f);

  ResultSet other = fixture::FullSlot("Card B");
  TestData* both[] = {slot.get(ResultKind::FR), other.get(ResultKind::FR)};
  // Comparison labels are the names given to each slot by FullSlot.
  const auto cmp = MakeComparisonGraph(both, options);
  ASSERT_TRUE(cmp);
  EXPECT_EQ(cmp->labels, (std::vector<std::string>{"Card A", "Card B"}));
  // Each compared result adds one row, so comparing two results gives two channels.
  EXPECT_EQ(cmp->response->channels, 2);
}

TEST(ResultGraphs, ComparisonTakesTheRowOfTheTable) {
  // Noise: left A-weighted -90 / -95, right -92 / -93: the right channel of the
  // first and the left channel of the second.
  auto noise = [](float l, float r) {
    // The loop overwrites every bin. Rows repeating with periods of 7 and 5 make it possible to
    // tell which channel of which result was copied.
    SpectrumData s = fixture::FloorSpectrum(1024, -140, 1000, -90);
    for (int k = 0; k < s.bins; ++k) {
      s.spectra[0][size_t(k)] = -100.0f - float(k % 7);  // tell the rows apart
      s.spectra[1][size_t(k)] = -120.0f - float(k % 5);
    }
    return fixture::Spectrum(ResultKind::Noise, {0, 0, l, r, 0, 0, 0, 0}, std::move(s));
  };
  auto first = noise(-90, -92), second = noise(-95, -93);
  // For Noise the row is 1 when figure 2 is greater than figure 3. Here -90 > -92 gives 1, and -95
  // < -93 gives 0.
  EXPECT_EQ(ComparisonRow(*first), 1);
  EXPECT_EQ(ComparisonRow(*second), 0);
  TestData* list[] = {first.get(), second.get()};
  const auto g = MakeComparisonGraph(list, GlobalOptions{});
  ASSERT_TRUE(g && g->spectrum);
  EXPECT_EQ(g->spectrum->spectra[0], first->spectrumData()->spectra[1]);
  EXPECT_EQ(g->spectrum->spectra[1], second->spectrumData()->spectra[0]);

  // The other classes: the figures that decide, row 1 only when the test holds.
  struct Case {
    ResultKind kind;
    std::vector<float> figures;
    int row;
  };
  // In every class but CT, the row is 1 when the first figure of the deciding pair is greater. In
  // CT it is 1 when the second is greater. Ties always give row 0.
  const Case cases[] = {
      {ResultKind::CT, {0, 0, -80, -70, 0, 0}, 1},         // L->R < R->L: the worse one
      {ResultKind::CT, {0, 0, -70, -80, 0, 0}, 0},
      {ResultKind::CT, {0, 0, -70, -70, 0, 0}, 0},
      {ResultKind::ImdSwept, {0, 0, 0.02f, 0.01f, 0, 0}, 1},
      {ResultKind::ImdSwept, {0, 0, 0.01f, 0.01f, 0, 0}, 0},
      {ResultKind::DR, {0, 0, 95, 90, 0, 0}, 1},
      {ResultKind::DR, {0, 0, 90, 95, 0, 0}, 0},
      {ResultKind::THD, {0.02f, 0.01f, 0, 0, 0, 0, 0, 0}, 1},
      {ResultKind::THD, {0.01f, 0.01f, 0, 0, 0, 0, 0, 0}, 0},
      {ResultKind::IMD, {0.03f, 0.02f, 0, 0}, 1},
      {ResultKind::IMD, {0.02f, 0.03f, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // Only the figures decide the row, so any curve or spectrum of the right kind will do.
    std::unique_ptr<TestData> r =
        c.kind == ResultKind::CT || c.kind == ResultKind::ImdSwept
            ? fixture::Curve(c.kind, c.figures, fixture::RippleCurve(50, 20, 20000, -80, 3))
            : fixture::Spectrum(c.kind, c.figures, fixture::FloorSpectrum(256, -120, 1000, -10));
    ASSERT_TRUE(r);
    EXPECT_EQ(ComparisonRow(*r), c.row) << int(c.kind);
  }
  // Curves of the response classes always give row 0 of each result.
  ResultSet a = fixture::FullSlot("A"), b = fixture::FullSlot("B");
  // The A and B fixtures have equal figures. Changing one left-channel point of B and finding it
  // in channel 1 shows that row 0 is taken.
  b.get(ResultKind::FR)->curveData()->levels[0][3] = 7.5f;
  TestData* frs[] = {a.get(ResultKind::FR), b.get(ResultKind::FR)};
  const auto fr = MakeComparisonGraph(frs, GlobalOptions{});
  EXPECT_EQ(fr->response->levels[1][3], 7.5f);
  // The comparison takes its frequency axis from the first result.
  EXPECT_EQ(fr->response->frequencies, a.get(ResultKind::FR)->curveData()->frequencies);
}

TEST(ResultGraphs, DifferentLengthsAreRefusedNotRead) {
  const std::string dir = check::tempDir("graphs_refusal");
  auto tones = [](int n) {
    return fixture::Curve(ResultKind::ThdAc, {}, fixture::RippleCurve(n, 100, 10000, -60, 4));
  };
  auto twenty = tones(20), ten = tones(10);
  auto small = fixture::Spectrum(ResultKind::THD, {0, 0, 0, 0, 0, 0, 0, 0}, fixture::FloorSpectrum(1024, -120, 1000, -3));
  auto large = fixture::Spectrum(ResultKind::THD, {0, 0, 0, 0, 0, 0, 0, 0}, fixture::FloorSpectrum(4096, -120, 1000, -3));
  ResultSet slot = fixture::FullSlot();
  // Four pairs are refused: tone curves of 20 and 10 points in both orders, spectra from 1024- and
  // 4096-point FFTs, and FR with 136 points against FRS with 600.
  const std::vector<std::vector<TestData*>> refused = {
      {twenty.get(), ten.get()}, {ten.get(), twenty.get()}, {small.get(), large.get()},
      {slot.get(ResultKind::FR), slot.get(ResultKind::FRS)}};
  for (const auto& list : refused) {
    SaidText error;
    EXPECT_FALSE(MakeComparisonGraph(list, GlobalOptions{}, &error));
    // The refusal fills both a language slot and its English text.
    EXPECT_GE(error.slot, 0);
    EXPECT_STRNE(error.english, "");
    check::RecordingInteraction ui;
    const std::string png = dir + "/refused.png";
    GraphNotes notes;
    // A refused export returns a zero size, writes no file, and records the NoComparison fault.
    EXPECT_EQ(ExportComparisonGraph(list, png, GlobalOptions{}, &notes), ImageSize{});
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_EQ(notes.fault, GraphWriteFault::NoComparison);
    // TellGraphNotes turns that fault into exactly one message, which reuses the refusal's English
    // text.
    TellGraphNotes(ui, notes);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Cannot compare results");
    EXPECT_EQ(ui.messages[0].text, error.english);
  }
  SaidText error;
  // The return value is ignored here, because only the wording for a points mismatch is checked.
  MakeComparisonGraph(std::vector<TestData*>{twenty.get(), ten.get()}, GlobalOptions{}, &error);
  EXPECT_STREQ(error.english, "Results cannot be compared: they hold different numbers of points.");
}

TEST(ResultGraphs, ExportWritesTheWindowSizedImage) {
  const std::string dir = check::tempDir("graphs_export");
  GlobalOptions options;
  ResultSet slot = fixture::FullSlot();
  GraphNotes notes;
  for (ResultKind k : {ResultKind::FR, ResultKind::THD}) {
    const std::string png = dir + "/g" + std::to_string(int(k)) + ".png";
    const ImageSize size = ExportGraph(*slot.get(k), png, options, &notes);
    // The image is the window size minus 24 pixels in width and 53 in height. With the default 544
    // x 406 that gives 520 x 353.
    EXPECT_EQ(size, (ImageSize{544 - 24, 406 - 53}));
    const auto decoded = plotcheck::ReadPng(png);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, size.width);
    EXPECT_EQ(decoded.height, size.height);
  }
  options.specWindowWidth = 800;
  options.specWindowHeight = 500;
  TestData* two[] = {slot.get(ResultKind::Noise), slot.get(ResultKind::Noise)};
  // The same subtraction from 800 x 500 gives 776 x 447.
  EXPECT_EQ(ExportComparisonGraph(two, dir + "/cmp.png", options, &notes), (ImageSize{776, 447}));
  EXPECT_TRUE(notes.empty());

  // No container: (0, 0) and no file.
  TestDataFR bare;
  // A default TestDataFR has no curve data, so the export gives a zero size and no file.
  EXPECT_EQ(ExportGraph(bare, dir + "/bare.png", options, &notes), ImageSize{});
  EXPECT_FALSE(std::filesystem::exists(dir + "/bare.png"));
  TestDataCalibrat calibrat;
  EXPECT_EQ(ExportGraph(calibrat, dir + "/cal.png", options, &notes), ImageSize{});
}

TEST(ResultGraphs, ZeroFirstFrequencyMovesOnTheLogAxis) {
  FRData c = fixture::RippleCurve(10, 20, 20000, 0, 1);
  c.frequencies[0] = 0;
  auto r = fixture::Curve(ResultKind::FR, {0, 0, 0, 0}, c);
  const auto g = MakeResultGraph(*r, GlobalOptions{});
  // A zero frequency cannot be shown on a log axis, so the graph puts it at 0.3 times the second
  // point. That is 0.3 × 20 × 1000^(1/9) ≈ 0.3 × 43.1 ≈ 12.9 Hz.
  EXPECT_FLOAT_EQ(g->response->frequencies[0], 0.3f * c.frequencies[1]);
  EXPECT_EQ(r->curveData()->frequencies[0], 0.0f);  // only the graph's copy moves
}

}  // namespace
}  // namespace tsaa
