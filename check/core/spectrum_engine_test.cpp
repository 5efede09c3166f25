// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/spectrum_engine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <numeric>
#include <vector>

#include "support/recording_interaction.h"

namespace tsaa {
namespace {

// Sample i is amplitude x sin(2 pi c i + phase); the default phase of 0.3 keeps the tone from
// starting at a zero crossing.
std::vector<float> Sine(int count, double cyclesPerSample, float amplitude, double phase = 0.3) {
  std::vector<float> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) s[size_t(i)] = float(amplitude * std::sin(2 * std::numbers::pi * cyclesPerSample * i + phase));
  return s;
}

// The averaged spectrum of one channel, linear amplitudes.
std::vector<float> Averaged(const std::vector<float>& x, int f, int g, int hop, int window, float beta = 9.0f) {
  // A block of f samples padded by g gives f x g / 2 + 1 bins, from DC up to half the rate; the
  // spectrum of the one channel is written straight into out.
  std::vector<float> out(size_t(f * g / 2 + 1));
  const std::span<const float> in[] = {x};
  const std::span<float> outs[] = {out};
  SaidLine error;
  // EXPECT_TRUE rather than ASSERT lets the helper return its vector; a failure still prints the
  // error in English.
  EXPECT_TRUE(FileSpectrum(in, int(x.size()), hop, outs, f, g, window, beta, false, {}, &error)) << English(error);
  return out;
}

TEST(SpectrumEngine, DecibelConversions) {
  EXPECT_EQ(ToDb(0.0f), -400.0f);
  // 9e-21 is below the 1e-20 floor, so it reads -400 dB just like zero and negative values.
  EXPECT_EQ(ToDb(9e-21f), -400.0f);
  EXPECT_EQ(ToDb(-1.0f), -400.0f);
  EXPECT_EQ(ToDb(1.0f), 0.0f);
  EXPECT_NEAR(ToDb(10.0f), 20.0f, 1e-5);
  EXPECT_NEAR(ToDb(0.5f), -6.0206f, 1e-4);
  EXPECT_NEAR(FromDb(-20.0f), 0.1f, 1e-7);
  // FromDb(-400) gives back the floor amplitude of about 1e-20.
  EXPECT_NEAR(FromDb(-400.0f) / 1e-20f, 1.0f, 1e-3);
  EXPECT_NEAR(FromDb(ToDb(0.3f)), 0.3f, 1e-6);
  SpectrumEngine engine;
  engine.size = 8;
  std::vector<float> v = {1.0f, 0.1f, 0.0f, 10.0f, 0.01f, 7.0f};
  SpectrumToDb(engine, v);  // bins 0 .. 4 only
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_NEAR(v[1], -20.0f, 1e-5);
  EXPECT_EQ(v[2], -400.0f);
  EXPECT_NEAR(v[4], -40.0f, 1e-5);
  EXPECT_EQ(v[5], 7.0f);
}

TEST(SpectrumEngine, ResolutionTextsAndDefaults) {
  struct Case { float rate; int size; const char* text; };
  // Each text is rate / size in hertz, rounded: 44100/16384 = 2.69 reads 2.7, 44100/128 = 344.5
  // reads 345, 8000/131072 = 0.061.
  for (const Case c : {Case{44100, 16384, "2.7"}, Case{44100, 128, "345"}, Case{44100, 262144, "0.17"},
                       Case{48000, 8192, "5.9"}, Case{192000, 16384, "12"}, Case{8000, 131072, "0.061"}}) {
    EXPECT_EQ(ResolutionText(c.rate, c.size), c.text) << c.rate << "/" << c.size;
  }
  const SpectrumAnalysisOptions o;
  // With the defaults the hop is a quarter of the 16384-point block and the block is not padded.
  EXPECT_EQ(o.fftSize(), 16384);
  EXPECT_EQ(o.hop(), 4096);
  EXPECT_EQ(o.padding(), 1);
  EXPECT_EQ(o.windowType, kWindowKaiser);
  EXPECT_EQ(o.kaiserBeta, 9.0f);
  EXPECT_EQ(ResolutionText(o.sampleRate, o.fftSize()), "2.7");
  SpectrumAnalysisOptions widest;
  // Index 11 gives 2^18 points; overlap index 3 makes the hop a sixteenth of that, and padding
  // index 3 makes the transform eight times the block.
  widest.fftSizeIndex = 11;
  widest.overlapIndex = 3;
  widest.zeroPaddingIndex = 3;
  EXPECT_EQ(widest.fftSize(), 262144);
  EXPECT_EQ(widest.hop(), 16384);
  EXPECT_EQ(widest.transformSize(), 2097152);
  EXPECT_TRUE(widest.valid());
  widest.kaiserBeta = 20.5f;
  // Only beta changed, so it alone makes the options invalid.
  EXPECT_FALSE(widest.valid());
}

TEST(SpectrumEngine, BinCentredSineReadsItsAmplitudeAtEveryPadding) {
  const int f = 1024, k = 37;
  const float a = 0.5f;
  // With k/f cycles per sample every block holds exactly k whole cycles, so without a window all
  // the energy falls in bin k, and in bin k x g once padded by g.
  const auto x = Sine(8192, double(k) / f, a);
  for (int g : {1, 2, 4, 8}) {
    const auto s = Averaged(x, f, g, f / 4, kWindowNone);
    EXPECT_NEAR(s[size_t(k * g)], a, 1e-5) << g;
    EXPECT_LT(s[size_t((k + 3) * g)], 1e-5) << g;  // another bin centre holds nothing
  }
}

TEST(SpectrumEngine, WindowedSineReadsTheMeanOverRmsOfItsWindow) {
  const int f = 4096, k = 400;
  const float a = 0.25f;
  const auto x = Sine(f * 6, double(k) / f, a);
  // With the weights scaled to unit mean square, a windowed tone reads amplitude x mean / rms of
  // the window; for Hann the mean is 0.5 and the rms is sqrt(3/8).
  const double hann = 0.5 / std::sqrt(3.0 / 8.0);                      // 0.8165
  const double hamming = 0.54 / std::sqrt(0.54 * 0.54 + 0.46 * 0.46 / 2);  // 0.8566
  EXPECT_NEAR(Averaged(x, f, 1, f / 2, kWindowHann)[k], a * hann, a * 1e-4);
  EXPECT_NEAR(Averaged(x, f, 1, f / 2, kWindowHamming)[k], a * hamming, a * 1e-4);
  // The same Hann factor in decibels: about -1.76 dB.
  EXPECT_NEAR(20 * std::log10(hann), -1.76, 0.005);
  // Padding keeps the scale for a windowed tone as well.
  EXPECT_NEAR(Averaged(x, f, 4, f / 2, kWindowHann)[4 * k], a * hann, a * 1e-4);
}

TEST(SpectrumEngine, ConstantReadsTwiceItsValueTimesTheMeanWeight) {
  const std::vector<float> x(2048, 0.1f);
  // DC reads twice its value, with the same single-sided scaling of 2 / N that lets a tone read
  // its amplitude.
  EXPECT_NEAR(Averaged(x, 512, 1, 256, kWindowNone)[0], 0.2f, 1e-6);
  EXPECT_NEAR(Averaged(x, 512, 1, 256, kWindowHann)[0], 0.2 * 0.5 / std::sqrt(3.0 / 8.0), 1e-4);

  // Single block with beta 0: every weight is 1 except the cleared last sample.
  SpectrumEngine engine;
  // The right channel's negative constant reads a positive magnitude of 0.2 x 63 x 2/64.
  std::vector<float> l(64, 0.1f), r(64, -0.2f), ol(33), orr(33);
  ASSERT_TRUE(TwoChannelSpectrum(engine, l, r, ol, orr, 64, 0.0f, false));
  // The call sets the engine's size to the block length, which later SpectrumToDb calls use.
  EXPECT_EQ(engine.size, 64);
  EXPECT_NEAR(ol[0], 2.0 / 64 * 0.1 * 63, 1e-6);
  EXPECT_NEAR(orr[0], 2.0 / 64 * 0.2 * 63, 1e-6);
}

TEST(SpectrumEngine, BlockWindowClearsLastSampleAndKeepsCentre) {
  const int n = 256;
  SpectrumEngine engine;
  std::vector<float> last(n, 0.0f), centre(n, 0.0f), ol(n / 2 + 1), oc(n / 2 + 1);
  last[n - 1] = 1.0f;
  centre[n / 2 - 1] = 1.0f;
  ASSERT_TRUE(TwoChannelSpectrum(engine, last, centre, ol, oc, n, 15.0f, false));
  // The last sample has weight zero, so an impulse there leaves every bin exactly zero.
  for (float v : ol) EXPECT_EQ(v, 0.0f);
  // The centre impulse has weight 1 / r in every bin: a flat spectrum.
  for (float v : oc) EXPECT_NEAR(v, oc[0], oc[0] * 1e-6);
  EXPECT_GT(oc[0], 2.0f / n);  // r < 1: the window's mean square is below the centre's
}

TEST(SpectrumEngine, TwoChannelSpectrumKeepsTheTonesPower) {
  const int n = 4096;
  const float rate = 44100.0f;
  const auto left = Sine(n, 1000.0 / rate, 0.5f);
  const auto right = Sine(n, 3000.0 / rate, 0.05f, 1.0);
  SpectrumEngine engine;
  std::vector<float> ol(n / 2 + 1), orr(n / 2 + 1);
  ASSERT_TRUE(TwoChannelSpectrum(engine, left, right, ol, orr, n, 15.0f, false));
  // With the window normalised to unit mean square the band around a tone holds its power.
  EXPECT_NEAR(BandLevelDb(ol, n, 800, 1200, rate), 20 * std::log10(0.5), 0.05);
  EXPECT_NEAR(BandLevelDb(orr, n, 2800, 3200, rate), 20 * std::log10(0.05), 0.05);
  EXPECT_LT(BandLevelDb(ol, n, 1900, 5500, rate), -100.0f);  // Kaiser 15 leaves nothing far away
  std::vector<float> db = ol;
  SpectrumToDb(engine, db);
  // 1000 Hz x 4096 / 44100 = 92.9, so bin 93 is the tone's peak.
  EXPECT_NEAR(db[93], ToDb(ol[93]), 1e-6);
  // Bad arguments write nothing and report it.
  EXPECT_FALSE(TwoChannelSpectrum(engine, left, right, ol, orr, 100, 15.0f, false));
  EXPECT_FALSE(TwoChannelSpectrum(engine, std::span(left).first(100), right, ol, orr, n, 15.0f, false));
  EXPECT_FALSE(TwoChannelSpectrum(engine, left, right, std::span(ol).first(10), orr, n, 15.0f, false));
}

TEST(SpectrumEngine, BandLevelIncludesBothEndBins) {
  std::vector<float> v(2049, 0.0f);
  v[175] = 100.0f;
  v[511] = 100.0f;
  v[176] = 3.0f;
  v[510] = 4.0f;
  // 1900 and 5500 Hz fall at 176.5 and 510.8 bins, so the band covers bins 176 to 510; the 100s in
  // bins 175 and 511 stay out, and 3 and 4 combine as sqrt(9 + 16) = 5.
  EXPECT_NEAR(BandLevelDb(v, 4096, 1900.0f, 5500.0f, 44100.0f), 20 * std::log10(5.0), 1e-4);
  // A band inside one bin reads that bin.
  EXPECT_NEAR(BandLevelDb(v, 4096, 1900.0f, 1901.0f, 44100.0f), 20 * std::log10(3.0), 1e-4);
  // A band beyond the spectrum reads silence rather than memory past its end.
  EXPECT_EQ(BandLevelDb(v, 4096, 30000.0f, 90000.0f, 44100.0f), -400.0f);
}

TEST(SpectrumEngine, WindowWeightsHaveUnitMeanSquare) {
  for (int f : {8, 1000, 16384}) {
    std::vector<float> kaiser(static_cast<size_t>(f)), hann(static_cast<size_t>(f));
    KaiserWeights(kaiser, 9.0f);
    CosineWeights(hann, 0.5f);
    for (const auto* w : {&kaiser, &hann}) {
      const double ms = std::inner_product(w->begin(), w->end(), w->begin(), 0.0) / f;
      EXPECT_NEAR(ms, 1.0, 1e-6) << f;
      EXPECT_NEAR((*w)[0], (*w)[size_t(f - 1)], 1e-6) << f;  // symmetric
    }
    // The expected ratio is that of 0.5 - 0.5 cos(2 pi (i + 0.5) / f) at i = 0 and i = f/2, so the
    // cosine is sampled at half-sample offsets; this also makes the first and last weights equal
    // and above zero.
    EXPECT_NEAR(hann[0] / hann[size_t(f / 2)], (0.5 - 0.5 * std::cos(std::numbers::pi / f)) /
                                                   (0.5 - 0.5 * std::cos(2 * std::numbers::pi * (f / 2 + 0.5) / f)),
                1e-5);
  }
}

TEST(SpectrumEngine, WaveformSpectrumRowsProgressAndShortFiles) {
  Waveform w(20000, 48000.0f);
  const auto l = Sine(20000, 3000.0 / 48000, 0.5f);
  const auto r = Sine(20000, 6000.0 / 48000, 0.1f);
  std::copy(l.begin(), l.end(), w.left());
  std::copy(r.begin(), r.end(), w.right());
  SpectrumAnalysisOptions o;
  o.sampleRate = 48000.0f;
  // fftSizeIndex 5 selects a 4096-point block, which makes 20000 samples enough and 4095 too few.
  o.fftSizeIndex = 5;  // 4096
  o.windowType = kWindowNone;
  check::RecordingInteraction ui;
  auto display = ui.openProgress("Spectrum");
  SaidLine error;
  const auto two = WaveformSpectrum(w, 2, o, ProgressTo(display.get()), &error);
  ASSERT_TRUE(two) << English(error);
  EXPECT_EQ(two->channels, 2);
  EXPECT_EQ(two->fftSize, 4096);
  EXPECT_NEAR(two->spectra[0][256], ToDb(0.5f), 0.01);  // 3 kHz is bin 256
  EXPECT_NEAR(two->spectra[1][512], ToDb(0.1f), 0.01);  // 6 kHz is bin 512
  EXPECT_LT(two->spectra[0][512], -100.0f);
  const auto& percents = ui.progress[0]->percents;
  ASSERT_FALSE(percents.empty());
  // Progress starts at 0, never goes back, and ends above 90 but below 100.
  EXPECT_EQ(percents.front(), 0);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_LT(percents.back(), 100);
  EXPECT_GT(percents.back(), 90);

  const auto one = WaveformSpectrum(w, 1, o);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->channels, 1);
  // Asking for one channel gives exactly the left spectrum of the two-channel run.
  EXPECT_EQ(one->spectra[0], two->spectra[0]);

  Waveform shortFile(4095, 48000.0f);
  EXPECT_FALSE(WaveformSpectrum(shortFile, 2, o, {}, &error));
  EXPECT_EQ(English(error),
            "The file is too short for this FFT size: it holds 4095 samples per channel, the FFT needs 4096.");
  Waveform empty(0, 48000.0f);
  // An empty file fails with the same too-short error, checked by its slot because the sample
  // counts in the text differ.
  EXPECT_FALSE(WaveformSpectrum(empty, 2, o, {}, &error));
  EXPECT_EQ(error.text.slot, said::kSpectrumTooShort.slot);
  // Padding index 9 is outside the accepted settings, so the call fails before any transform.
  o.zeroPaddingIndex = 9;
  EXPECT_FALSE(WaveformSpectrum(w, 2, o, {}, &error));
  EXPECT_EQ(English(error), "Invalid spectrum analysis settings.");
}

}  // namespace
}  // namespace tsaa
