// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/graph_notes.h"
#include "app/words/graph_words.h"
#include "app/graphs/png_writer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/graphs/spectrum_plot.h"
#include "app/results/spectrum_data.h"
#include "core/plot_test_support.h"
#include "support/check_paths.h"
#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// Registers the offscreen GUI application for the whole program, so that every plot below is
// rendered with fonts available; Google Test takes ownership of the environment.
[[maybe_unused]] auto* const kGui = ::testing::AddGlobalTestEnvironment(new plotcheck::GuiEnvironment);

// A picture of exactly `colours` colours: stripes of distinct grey-blue shades.
QImage Stripes(int colours, int width = 64, int height = 40) {
  // A 64 × 40 picture has 2560 pixels, enough for every index up to the 1000 colours of the
  // largest case to appear at least once.
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Index i gives qRgb(i & 0xFF, (i * 7) & 0xFF, (i >> 8) * 60 + 10). Red alone keeps the
      // first 256 indices apart, and blue keeps later ones apart. For example, i = 257 gives (1,
      // 7, 70), which differs from i = 1 at (1, 7, 10).
      int i = (x + y * width) % colours;
      img.setPixel(x, y, qRgb(i & 0xFF, (i * 7) & 0xFF, (i >> 8) * 60 + 10));
    }
  return img;
}

// Compares RGB only: the alpha byte of the Qt pixel is masked off to match DecodedPng::at's
// 0xRRGGBB packing. Because ASSERT is used in a helper, it returns from the helper at the first
// mismatch.
void ExpectSamePixels(const QImage& img, const plotcheck::DecodedPng& d) {
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width, img.width());
  ASSERT_EQ(d.height, img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      ASSERT_EQ(d.at(x, y), img.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
}

TEST(PngWriter, PaletteDepthFollowsColourCount) {
  const std::string dir = check::tempDir("png_depth");
  struct Case {
    int colours;
    int depth;
    int colourType;  // 3 palette, 2 RGB
  };
  // The depth is the smallest of 1, 2, 4 or 8 bits whose palette holds the colour count. For
  // example, 5 colours need 3 bits, so the writer uses 4; 17 need 5, so it uses 8. Above 256
  // colours the file is 8-bit RGB instead of a palette.
  const Case cases[] = {{1, 1, 3},  {2, 1, 3},  {3, 2, 3},   {4, 2, 3},   {5, 4, 3},
                        {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}, {1000, 8, 2}};
  for (const Case& c : cases) {
    QImage img = Stripes(c.colours);
    // Checks that the stripes really have the intended count, so that a wrong depth points at the
    // writer and not at the picture.
    ASSERT_EQ(CountColours(img, 100000), c.colours);
    const std::string file = dir + "/d" + std::to_string(c.colours) + ".png";
    // Depth and colour type must not depend on the filter or strategy index. Each combination
    // overwrites the same file before it is read back.
    for (int filter = 0; filter < kPngFilterCount; ++filter) {
      for (int strategy = 0; strategy < kPngStrategyCount; ++strategy) {
        ASSERT_EQ(WritePng(file, PlanesFromImage(img), false, filter, strategy), 0);
        plotcheck::DecodedPng d = plotcheck::ReadPng(file);
        EXPECT_EQ(d.bitDepth, c.depth) << c.colours;
        EXPECT_EQ(d.colourType, c.colourType) << c.colours;
        ExpectSamePixels(img, d);
      }
    }
  }
}

// Expected rounding: -3 → 0, 0.49 → 0, 254.5 → 255, 900 → 255, 0.5 → 1, 1.49 → 1, 255.4 → 255, and
// NaN → 0.
TEST(PngWriter, PlanesAreRoundedAndLimited) {
  ColourPlanes p;
  p.width = 4;
  p.height = 1;
  p.red = {-3.0f, 0.49f, 254.5f, 900.0f};
  p.green = {0.5f, 1.49f, 12.0f, 255.4f};
  p.blue = {0.0f, 0.0f, 0.0f, std::nanf("")};
  const std::string file = check::tempDir("png_round") + "/r.png";
  ASSERT_EQ(WritePng(file, p, false, 5, 0), 0);
  plotcheck::DecodedPng d = plotcheck::ReadPng(file);
  ASSERT_TRUE(d.ok);
  // Pixels 0 and 1 both become (0, 1, 0), so the four pixels hold only three colours.
  EXPECT_EQ(d.at(0, 0), 0x000100u);
  EXPECT_EQ(d.at(1, 0), 0x000100u);
  EXPECT_EQ(d.at(2, 0), 0xFF0C00u);
  EXPECT_EQ(d.at(3, 0), 0xFFFF00u);
  EXPECT_EQ(d.bitDepth, 2);  // three colours
}

// What the optimised save wrote, checked against every encoding it could
// have chosen: its own choice re-encoded byte for byte, and within 2 % of the
// smallest of every filter and strategy at level 9.
void ExpectOptimisedChoice(const ColourPlanes& planes, bool palette, const std::string& file) {
  // Twelve reference encodings: index i % 6 picks the filter mask and i / 6 the strategy (0 or 1).
  std::array<size_t, 12> full{};
  for (int i = 0; i < 12; ++i) {
    auto bytes = EncodePng(planes, kPngFilterMasks[size_t(i % 6)], i / 6);
    ASSERT_TRUE(bytes);
    full[size_t(i)] = bytes->size();
  }
  const size_t smallest = *std::min_element(full.begin(), full.end());
  PngOptimiseReport report;
  ASSERT_EQ(WritePng(file, planes, true, 5, 0, &report), 0);
  // The two final encodings, one per strategy, are always counted. RGB pictures add six fast
  // trials and sometimes one combined trial.
  int encodings = 2;
  if (palette) {
    // A palette picture skips the filter trials, so the winner and the chosen mask are those of
    // the first entry.
    EXPECT_EQ(report.winner, 0);
    EXPECT_EQ(report.chosenMask, kPngFilterMasks[0]);
  } else {
    // The filter is the smallest fast trial's (the earlier of equals).
    for (int f = 0; f < 6; ++f) {
      // The report's trial sizes must equal these strategy-0 encodings at the trial level, byte
      // count for byte count.
      auto trial = EncodePng(planes, kPngFilterMasks[size_t(f)], 0, kPngTrialLevel);
      ASSERT_TRUE(trial);
      EXPECT_EQ(report.trialSizes[size_t(f)], trial->size()) << f;
    }
    encodings += 6;
    const size_t bestTrial = *std::min_element(report.trialSizes.begin(), report.trialSizes.end());
    ASSERT_GE(report.winner, 0);
    EXPECT_EQ(report.trialSizes[size_t(report.winner)], bestTrial);
    // Every earlier index must be strictly larger, so ties between trials go to the lowest index.
    for (int f = 0; f < report.winner; ++f) EXPECT_GT(report.trialSizes[size_t(f)], bestTrial);
    const int wf = report.winner;
    if (wf != 0 && wf != 5) {
      // The combined-filter trial joins the winner with the best other single filter.
      int other = -1;
      // The partner is the smallest of filters 1 to 4 other than the winner, with ties going to
      // the lower index. For example, with winner 2 and trials 900, 850 and 800 for filters 1, 3
      // and 4, the partner becomes 1, then 3, then 4.
      for (int f = 1; f <= 4; ++f)
        if (f != wf && (other < 0 || report.trialSizes[size_t(f)] < report.trialSizes[size_t(other)])) other = f;
      EXPECT_EQ(report.combinedMask, kPngFilterMasks[size_t(wf)] | kPngFilterMasks[size_t(other)]);
      EXPECT_EQ(report.chosenMask, report.combinedKept ? report.combinedMask : kPngFilterMasks[size_t(wf)]);
      ++encodings;
    } else {
      // When filter 0 or filter 5 wins, no combined trial is run and the combined mask stays 0.
      EXPECT_EQ(report.combinedMask, 0);
      EXPECT_EQ(report.chosenMask, kPngFilterMasks[size_t(wf)]);
    }
  }
  // The total is 2 for a palette picture, and 8 or 9 for an RGB one.
  EXPECT_EQ(report.encodings, encodings);
  // The file is the chosen filters at level 9 with the smaller strategy, byte for byte.
  std::array<std::vector<uint8_t>, 2> finals;
  for (int s = 0; s < 2; ++s) {
    auto bytes = EncodePng(planes, report.chosenMask, s);
    ASSERT_TRUE(bytes);
    finals[size_t(s)] = *bytes;
    EXPECT_EQ(report.finalSizes[size_t(s)], bytes->size());
  }
  // Strategy 1 is kept only when it is strictly smaller; equal sizes keep strategy 0.
  const int keep = finals[1].size() < finals[0].size() ? 1 : 0;
  EXPECT_EQ(report.chosenStrategy, keep);
  std::ifstream in(file, std::ios::binary);
  // Reads the whole written file as raw bytes, so that it can be compared with the kept final
  // encoding.
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, finals[size_t(keep)]);
  // The file may exceed the smallest of the twelve reference encodings by at most 2 %.
  EXPECT_LE(double(written.size()), 1.02 * double(smallest));
}

TEST(PngWriter, OptimiseFindsANearlySmallestEncodingCheaply) {
  const std::string dir = check::tempDir("png_opt");
  // Channel 1 holds the tone at bin 300. Channel 0 is overwritten below with seeded Gaussian noise
  // around -90 dB, so that every run renders the same busy curve.
  SpectrumData s = plotcheck::ToneSpectrum(4096, 48000, 300, 0.5);
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(-90, 6);
  for (float& v : s.spectra[0]) v = noise(rng);
  SpectrumPlot plot;
  SetPlotSize(plot, 544, 406);
  SetSpectrum(plot, &s);
  // The optimised choice is checked both without and with anti-aliasing.
  for (bool aa : {false, true}) {
    SCOPED_TRACE(aa);
    QImage img = RenderPlot(plot, aa, true);
    ColourPlanes planes = PlanesFromImage(img);
    // The palette-path expectations in ExpectOptimisedChoice hold only for at most 256 colours.
    ASSERT_LE(CountColours(img), 256);
    const std::string file = dir + "/opt.png";
    ExpectOptimisedChoice(planes, true, file);
    ExpectSamePixels(img, plotcheck::ReadPng(file));

    // The same picture under a soft colour wash has thousands of colours: RGB.
    QImage washed = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < washed.height(); ++y)
      for (int x = 0; x < washed.width(); ++x) {
        const QRgb c = washed.pixel(x, y);
        // Red gains x / 8 and green gains y / 8, clamped at 255. At 544 × 406 that is up to 67 and
        // 50 steps, which spreads the plot's few colours into many shades.
        washed.setPixel(x, y, qRgb(std::min(255, qRed(c) + x / 8), std::min(255, qGreen(c) + y / 8), qBlue(c)));
      }
    ASSERT_GT(CountColours(washed), 256);
    ExpectOptimisedChoice(PlanesFromImage(washed), false, file);
    ExpectSamePixels(washed, plotcheck::ReadPng(file));
  }
}

TEST(PngWriter, FailuresReturnTheirCodes) {
  QImage img = Stripes(5);
  // Code 1 means the output file could not be written, and it is returned by both the plain and
  // the optimised save.
  EXPECT_EQ(WritePng("/nonexistent-folder/x/y.png", PlanesFromImage(img), false, 5, 0), 1);
  EXPECT_EQ(WritePng("/nonexistent-folder/x/y.png", PlanesFromImage(img), true, 5, 0), 1);
  ColourPlanes bad = PlanesFromImage(img);
  bad.red.pop_back();  // planes shorter than their size says
  const std::string dir = check::tempDir("png_fail");
  // Code 2 means the planes do not match their stated size. It also covers planes that are empty.
  EXPECT_EQ(WritePng(dir + "/bad.png", bad, false, 5, 0), 2);
  EXPECT_EQ(WritePng(dir + "/bad.png", bad, true, 5, 0), 2);
  ColourPlanes empty;
  EXPECT_EQ(WritePng(dir + "/empty.png", empty, false, 5, 0), 2);
  EXPECT_FALSE(std::filesystem::exists(dir + "/bad.png"));  // nothing half-written is left
  // The empty case also leaves no file, so the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(PngWriter, ExportReportsErrorsAndProgress) {
  SpectrumData s = plotcheck::ToneSpectrum(4096, 48000, 300, 0.5);
  SpectrumPlot plot;
  SetPlotSize(plot, 300, 200);
  SetSpectrum(plot, &s);
  check::RecordingInteraction ui;
  GraphNotes notes;
  // A failed export returns a 0 × 0 size and records the fault in the notes instead of reporting
  // it itself.
  ImageSize size = ExportPng(plot, "/nonexistent-folder/g.png", true, true, &notes);
  EXPECT_EQ(size, (ImageSize{0, 0}));
  EXPECT_EQ(notes.fault, GraphWriteFault::PngNotWritten);
  // The recorded fault becomes exactly one warning message with the caption "Error".
  TellGraphNotes(ui, notes);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Error writing PNG file!");
  EXPECT_EQ(ui.messages[0].caption, "Error");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);

  auto progress = ui.openProgress("Saving");
  const std::string file = check::tempDir("png_export") + "/g.png";
  notes = {};
  // On success the notes stay empty, and progress passes through the three named stages. Only two
  // percentages are set: 40 and then 100.
  size = ExportPng(plot, file, true, true, &notes, progress.get());
  EXPECT_EQ(size, (ImageSize{300, 200}));
  EXPECT_TRUE(notes.empty());
  const auto& rec = *ui.progress.back();
  EXPECT_EQ(rec.statuses, (std::vector<std::string>{"Saving graph: Drawing...", "Saving graph: Reading...",
                                                     "Saving graph: Encoding PNG file..."}));
  EXPECT_EQ(rec.percents, (std::vector<int>{40, 100}));
}

TEST(PngWriter, ExportRendersAgainPerCurveAboveTwoHundredFiftySixColours) {
  // Eight curves of crossing noisy responses, anti-aliased in one pass, blend
  // into far more than 256 colours.
  FRData r(8, 400, 48000);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-60, 0);
  for (int i = 0; i < 400; ++i) {
    r.frequencies[size_t(i)] = float(20 * std::pow(1000.0, i / 399.0));
    for (int c = 0; c < 8; ++c) r.levels[size_t(c)][size_t(i)] = u(rng);
  }
  SpectrumPlot plot;
  SetPlotSize(plot, 544, 406);
  SetResponse(plot, &r);
  SetFreqView(plot, 19, 21000);
  SetDbView(plot, -70, 10);
  // Thicker lines overlap more, which multiplies the blended colours in a single anti-aliased
  // pass.
  plot.style.lineWidth = 3;
  QImage once = RenderPlot(plot, true, false);
  QImage perCurve = RenderPlot(plot, true, true);
  ASSERT_GT(CountColours(once, 100000), 256);
  const std::string file = check::tempDir("png_rerender") + "/g.png";
  EXPECT_EQ(ExportPng(plot, file, true, false), (ImageSize{544, 406}));
  plotcheck::DecodedPng d = plotcheck::ReadPng(file);
  // The exported file must match the per-curve rendering pixel for pixel, not the single-pass one.
  ExpectSamePixels(perCurve, d);
  // The colour type follows the per-curve rendering's own count: palette (3) at up to 256 colours,
  // RGB (2) above.
  EXPECT_EQ(d.colourType, CountColours(perCurve) > 256 ? 2 : 3);

  // Few colours: the first rendering is written as it is, as a palette image.
  SpectrumData s = plotcheck::ToneSpectrum(4096, 48000, 300, 0.5);
  SetSpectrum(plot, &s);
  plot.topsOnly = 0;
  QImage plain = RenderPlot(plot, false, false);
  ASSERT_LE(CountColours(plain), 256);
  EXPECT_EQ(ExportPng(plot, file, false, true), (ImageSize{544, 406}));
  d = plotcheck::ReadPng(file);
  ExpectSamePixels(plain, d);
  // With few colours the export stays a palette image (colour type 3).
  EXPECT_EQ(d.colourType, 3);
}

TEST(PngWriter, InvertedBackgroundSwallowsLightEdges) {
  SpectrumData s = plotcheck::ToneSpectrum(4096, 48000, 853, 0.5);
  SpectrumPlot plot;
  SetPlotSize(plot, 544, 406);
  SetSpectrum(plot, &s);
  plot.style.invert = true;
  plot.topsOnly = 0;
  QImage img = RenderPlot(plot, true, false);
  // No pixel of the drawing area is a light curve edge: every written
  // pixel is either background, grid or at least as dark as 230 in some component.
  const PlotLayout& l = plot.layout;
  int light = 0;
  for (int y = l.top; y <= l.bottom; ++y)
    for (int x = l.left; x <= l.right; ++x) {
      QRgb c = img.pixel(x, y) & 0xFFFFFF;
      if (c == 0xFFFFFF || c == 0xC0C0C0) continue;
      // A pixel counts as light when all three components are at least 230, that is, near white
      // but not exactly white.
      if (qRed(c) >= 230 && qGreen(c) >= 230 && qBlue(c) >= 230) ++light;
    }
  EXPECT_EQ(light, 0);
}

}  // namespace
}  // namespace tsaa
