// SPDX-License-Identifier: GPL-3.0-or-later
#include "primitives.h"

#include "signal/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace tsaa::lib;

// Unit tests for the low-level helpers: dB conversion, the random generator, tones, fades and
// clearing over a stereo View, DC removal and levels, the Bessel series and Kaiser windows,
// amplitude and averaged spectra, band power, spectrum interpolation and peak search, A-weighting
// and the curve helpers. SpectrumAt and the peak search read the shared g_grid, so each test that
// uses them assigns it first; the spectrum calls leave their own size there. Stereo owns two
// channel vectors and builds a View over them with MakeView.
struct Stereo {
  std::vector<float> l, r;
  View v;
  Stereo(int n, float fs) : l(n), r(n) { v = MakeView(l.data(), r.data(), n, fs, 7); }
};

TEST(Primitives, DbConversionsUseSinglePrecisionFactor) {
  // 20 / ln 10 rounded to float; the result for 10 below is ln 10 times this factor, which need
  // not be exactly 20.
  EXPECT_EQ(kDbFactor, 8.685889f);
  EXPECT_EQ(kDbFactorInv, float(1.0 / double(kDbFactor)));
  EXPECT_EQ(ToDb(1.0), 0.0f);
  EXPECT_NEAR(ToDb(0.5), -6.0206, 1e-4);
  // The added term is zero, so the argument is 10.
  EXPECT_EQ(ToDb(std::log(10.0) * 0 + 10.0), float(std::log(10.0) * double(kDbFactor)));
  EXPECT_NEAR(ToDb(1e-20), -400.0, 1e-3);
  // ToDb has a floor: 1e-20 reads about -400 dB, and anything below it, zero, negative or NaN,
  // reads exactly -400.
  for (double x : {0.0, 9.99e-21, -1.0, std::nan("")}) EXPECT_EQ(ToDb(x), -400.0f) << x;
  EXPECT_NEAR(FromDb(-6.0206), 0.5, 1e-5);
  EXPECT_EQ(FromDb(0.0), 1.0f);
}

TEST(Primitives, RandomGeneratorSequence) {
  SeedRandom(1);
  // Seed 1 gives this fixed sequence, every value below 32768; a change to the generator's
  // constants or order shows here.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
  for (int32_t e : expected) EXPECT_EQ(NextRandom(), e);
}

TEST(Primitives, AddTonePhasorAndTargets) {
  Stereo s(1000, 44100.0f);
  // With the View's default target mode the tone goes into the left channel only, as the untouched
  // right sample shows.
  AddTone(s.v, 0, 1000, 1000.0, 0.0, 0.0);  // target left
  const double w = 2.0 * std::numbers::pi * 1000.0 / 44100.0;
  EXPECT_NEAR(s.l[0], std::sin(w), 1e-7);  // phase 0 writes A*sin(w) first, not 0
  EXPECT_EQ(s.r[0], 0.0f);
  // Mode 2 writes both channels: right gets the -20 dB tone alone, left gets it added onto the
  // first tone.
  s.v.targetMode = 2;
  // The reference uses the phase rounded to float.
  const double phi = float(1.234);
  AddTone(s.v, 10, 990, 1000.0, -20.0, phi);
  for (int n : {0, 1, 500, 989}) {
    // -20 dB is amplitude 0.1, and sample n of a tone starting at 10 is sin(phi + (n + 1) w): the
    // phasor steps before its first write.
    const double ref = 0.1 * std::sin(phi + (n + 1) * w);
    EXPECT_NEAR(s.r[10 + n], ref, 1e-7);
    // Left holds two tones and two roundings, hence twice the tolerance.
    EXPECT_NEAR(s.l[10 + n], ref + std::sin((10 + n + 1) * w), 2e-7);
  }
  s.v.target = s.r.data();
  // Mode 1 with target set to the right array must leave left bit for bit as it was.
  s.v.targetMode = 1;
  std::vector<float> before = s.l;
  AddTone(s.v, 0, 1000, 50.0, 0.0, 0.0);
  EXPECT_EQ(before, s.l);
}

TEST(Primitives, FadesAndClear) {
  Stereo s(400, 44100.0f);
  for (int i = 0; i < 400; ++i) s.l[i] = s.r[i] = 1.0f;
  // The fade-in over samples 100 to 199 starts at 0 and ends at 0.99 (k / 100); the fade-out from
  // 300 keeps 1.0 at its first sample and reaches 0.01 at its last.
  FadeIn(s.v, 100, 100);
  FadeOut(s.v, 300, 100);
  EXPECT_EQ(s.l[99], 1.0f);
  EXPECT_EQ(s.l[100], 0.0f);
  EXPECT_EQ(s.r[199], 0.99f);
  EXPECT_EQ(s.r[300], 1.0f);
  EXPECT_EQ(s.l[399], 0.01f);
  // Samples 0 to 199 of both channels are zeroed; 200 keeps its value.
  ClearChannels(s.v, 200);
  EXPECT_EQ(s.l[199], 0.0f);
  EXPECT_EQ(s.r[200], 1.0f);
  ClearChannels(s.v, 1 << 30);  // clipped to the view
  EXPECT_EQ(s.r[399], 0.0f);
}

TEST(Primitives, MeanAndRemoveDC) {
  Stereo s(5000, 44100.0f);
  for (int i = 0; i < 5000; ++i) {
    s.l[i] = 0.25f + (i % 2 ? 0.5f : -0.5f);
    s.r[i] = -0.125f;
  }
  // Over an even number of samples the alternating ±0.5 cancels, leaving 0.25.
  EXPECT_EQ(ChannelMean(s.v, 1000, 4000), 0.25f);
  // The means come from the stretch but are subtracted from every sample: l[0] = 0.25 - 0.5 - 0.25
  // = -0.5, l[4999] = 0.75 - 0.25 = 0.5, and right loses its own -0.125.
  RemoveDC(s.v, 1000, 4000);
  EXPECT_EQ(s.l[0], -0.5f);
  EXPECT_EQ(s.l[4999], 0.5f);
  EXPECT_EQ(s.r[17], 0.0f);
}

TEST(Primitives, LevelsOfZeroAndSine) {
  Stereo s(20000, 48000.0f);
  // An all-zero signal reads the -400 floor for both RMS and peak.
  EXPECT_EQ(RmsLevelDb(s.v, 20000), -400.0f);
  EXPECT_EQ(PeakLevelDb(s.v, 10000), -400.0f);
  s.v.targetMode = 2;
  AddTone(s.v, 0, 20000, 1000.0, -6.0, 0.0);
  // A sine's RMS is its peak less 3.0103 dB: -6 - 3.0103 = -9.0103.
  EXPECT_NEAR(RmsLevelDb(s.v, 19200), -9.0103, 1e-3);
  s.r[2999] = 1.0f;  // before index 3000: not seen
  EXPECT_NEAR(PeakLevelDb(s.v, 10000), -6.0, 1e-3);
  s.l[3000] = -1.0f;
  // The spike at 3000 is inside the stretch, so the peak is full scale whatever its sign.
  EXPECT_NEAR(PeakLevelDb(s.v, 10000), 0.0, 1e-6);
}

TEST(Primitives, BesselI0Series) {
  // Exactly 1: the series' first term alone.
  EXPECT_EQ(BesselI0(0.0), 1.0);
  EXPECT_NEAR(BesselI0(1.0), 1.2660658777520082, 1e-9);
  EXPECT_NEAR(BesselI0(5.0) / 27.239871823604442, 1.0, 1e-9);
  EXPECT_NEAR(BesselI0(20.0) / 43558282.559553534, 1.0, 1e-9);
  // At large x the series stops after term 49, 1.43e-6 short of the true
  // value 5.894077055609799e24.
  EXPECT_NEAR(BesselI0(60.0) / 5.894068619137671e24, 1.0, 1e-12);
}

TEST(Primitives, KaiserWindows) {
  const int n = 1024;
  std::vector<float> w(n);
  // The mean-normalised window averages 1 and is symmetric; with beta 9 its end weights drop below
  // 0.01.
  KaiserWindowMean(w.data(), n, 9.0);
  double sum = 0.0;
  for (float x : w) sum += x;
  EXPECT_NEAR(sum / n, 1.0, 1e-6);
  EXPECT_EQ(w[0], w[n - 1]);
  EXPECT_EQ(w[100], w[n - 101]);
  EXPECT_LT(w[0], 0.01f);

  std::vector<double> block(n, 1.0);
  // The block starts as ones, so after the in-place multiply it holds the window, normalised to
  // mean square 1.
  KaiserWindowRms(block.data(), n, 30.0);
  double sq = 0.0;
  for (double x : block) sq += x * x;
  EXPECT_NEAR(sq / n, 1.0, 1e-12);
  // The edge weight is I0(0) / I0(beta) = 1 / I0(30) before normalisation, and sample n/2 sits
  // almost at u = 0, so their ratio is within 1e-15 of 1 / I0(30).
  EXPECT_NEAR(block[0] / block[n / 2], 1.0 / BesselI0(30.0), 1e-15);
}

// The window is computed four samples at a time; every weight must still be
// the scalar series' value.
TEST(Primitives, KaiserWindowMatchesScalarSeriesExactly) {
  for (int n : {9, 1000, 4099}) {
    for (double beta : {9.0, 30.0, 60.0}) {
      std::vector<double> w(n), block(n, 1.0);
      double sumSq = 0.0;
      for (int i = 0; i < n; ++i) {
        // u runs from -1 at the first sample to 1 at the last; the clamp keeps 1 - u² from going
        // below zero by rounding at the ends.
        const double u = (2.0 * i - (n - 1)) / double(n - 1);
        const double r = 1.0 - u * u;
        w[i] = BesselI0(beta * std::sqrt(r > 0.0 ? r : 0.0)) / BesselI0(beta);
        sumSq += w[i] * w[i];
      }
      const double norm = std::sqrt(sumSq / n);
      KaiserWindowRms(block.data(), n, beta);
      // Exact equality: the four-at-a-time code must round like this scalar reference, including
      // dividing by the norm last.
      for (int i = 0; i < n; ++i) ASSERT_EQ(block[i], w[i] / norm) << n << " " << beta << " " << i;
    }
  }
}

// Windows are kept between calls; with more sizes and shapes in use than are
// kept, every call still gets its own window (against the standard library's
// Bessel function, to the series' own accuracy), the same in any order.
TEST(Primitives, KaiserWindowsStayExactWithManyInUse) {
  struct Shape {
    int n;
    double beta;
  };
  std::vector<Shape> shapes;
  for (int n : {64, 1000, 2048, 4096, 5000})
    for (double beta : {9.0, 30.0, 60.0}) shapes.push_back({n, beta});
  auto reference = [](int n, double beta) {
    std::vector<double> w(static_cast<size_t>(n));
    double sumSq = 0.0;
    for (int i = 0; i < n; ++i) {
      const double u = (2.0 * i - (n - 1)) / double(n - 1);
      // std::cyl_bessel_i gives a reference independent of the library's series.
      w[size_t(i)] = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - u * u))) / std::cyl_bessel_i(0.0, beta);
      sumSq += w[size_t(i)] * w[size_t(i)];
    }
    for (double& x : w) x /= std::sqrt(sumSq / n);
    return w;
  };
  std::vector<std::vector<float>> firstMean(shapes.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < shapes.size(); ++k) {
      // The second pass runs the shapes in reverse, so each size and beta comes back after a
      // different set of others.
      const size_t j = pass == 0 ? k : shapes.size() - 1 - k;
      const Shape s = shapes[j];
      std::vector<double> block(size_t(s.n), 1.0);
      KaiserWindowRms(block.data(), s.n, s.beta);
      const std::vector<double> ref = reference(s.n, s.beta);
      for (int i = 0; i < s.n; i += 7) ASSERT_NEAR(block[size_t(i)], ref[size_t(i)], 1e-5 * ref[size_t(i)] + 1e-12) << s.n << " " << s.beta << " " << i;
      std::vector<float> mean(size_t(s.n));
      KaiserWindowMean(mean.data(), s.n, s.beta);
      // The mean windows of the second pass must match the first pass bit for bit.
      if (pass == 0)
        firstMean[j] = mean;
      else
        ASSERT_EQ(mean, firstMean[j]) << s.n << " " << s.beta;
    }
  }
}

TEST(Primitives, AmplitudeSpectrumScale) {
  const int n = 4096;
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = -0.25 + 0.5 * std::sin(2 * std::numbers::pi * 100 * i / n + 0.3) + 0.125 * (i % 2 ? -1 : 1);
  std::vector<float> a(n / 2 + 1);
  AmplitudeSpectrum(x.data(), n, a.data());
  EXPECT_NEAR(a[0], -0.25f, 1e-7);   // DC keeps its sign
  // DC and Nyquist are scaled by 1 / n, the other bins by 2 / n.
  EXPECT_NEAR(a[n / 2], 0.125f, 1e-7);
  EXPECT_NEAR(a[100], 0.5f, 1e-7);
  EXPECT_LT(a[101], 1e-7f);
  std::vector<float> xf(x.begin(), x.end()), af(n / 2 + 1);
  AmplitudeSpectrum(xf.data(), n, af.data());
  EXPECT_NEAR(af[100], 0.5f, 1e-6);
}

// Every bin the spectrum writes, however many are asked for, is the
// transform's value turned into an amplitude one bin at a time: the power
// rounded to single precision, its root scaled by 2 / n. Bins not asked for
// are left as they were.
TEST(Primitives, AmplitudesAreThePerBinFormulaExactly) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const int n : {8, 16, 64, 4096}) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[size_t(i)] = u(rng) * std::pow(10.0, 6.0 * u(rng));  // a wide range of sizes
    std::vector<std::complex<double>> X(size_t(n / 2 + 1));
    tsaa::fft::RealForward(x, X);
    for (const int last : {0, 1, 2, 5, n / 2 - 1, n / 2, n}) {
      SCOPED_TRACE(std::to_string(n) + " points, last bin " + std::to_string(last));
      std::vector<double> work(x);
      // The in-place transform needs room for n / 2 + 1 complex bins, that is n + 2 doubles.
      work.resize(size_t(n) + 2);
      // Filled with 7 so that bins the call must not write stay recognisable.
      std::vector<float> out(size_t(n / 2 + 1), 7.0f);
      AmplitudeSpectrumInPlace(work.data(), n, out.data(), last);
      for (int k = 0; k <= n / 2; ++k) {
        float expected = 7.0f;
        if (k == 0)
          expected = float(X[0].real() / n);
        else if (k == n / 2 && last >= n / 2)
          expected = float(X[size_t(k)].real() / n);
        else if (k <= last && k < n / 2)
{
          const double re = X[size_t(k)].real(), im = X[size_t(k)].imag();
          // The power is rounded to float before its root is taken.
          expected = float((2.0 / n) * std::sqrt(double(float(re * re + im * im))));
        }
        ASSERT_EQ(out[size_t(k)], expected) << k;
      }
    }
  }
}

TEST(Primitives, ZeroSignalSpectraAreSilent) {
  const int n = 65536;
  std::vector<float> zeros(n * 2), s(n / 2 + 1), l(n / 2 + 1), r(n / 2 + 1);
  // With this flag the spectrum reads in dB, so zero input gives the -400 floor in every bin.
  BlockSpectrum(n, zeros.data(), 30.0, true, s.data());
  AveragedSpectrum(zeros.data(), zeros.data(), n * 2, n / 2, n, 9.0, l.data(), r.data());
  for (int k = 0; k <= n / 2; ++k) {
    ASSERT_EQ(s[k], -400.0f);
    ASSERT_EQ(l[k], -400.0f);
    ASSERT_EQ(r[k], -400.0f);
  }
  // The last spectrum call leaves its size in the shared grid.
  EXPECT_EQ(g_grid.fftSize, n);
}

TEST(Primitives, FullScaleSineBandPower) {
  const int n = 65536;
  const float fs = 48000.0f;
  std::vector<float> x(n);
  const int bin = 1000;
  for (int i = 0; i < n; ++i) x[i] = float(std::sin(2 * std::numbers::pi * bin * i / n));
  std::vector<float> a(n / 2 + 1);
  BlockSpectrum(n, x.data(), 30.0, false, a.data());
  // Bin 1000 at 65536 points and 48000 Hz is 732.42 Hz; the ±100 Hz band takes in the window's
  // main lobe, so the sum returns the sine's power A² / 2 = 0.5, -3.01 dB as a level.
  const double f = bin * fs / n;
  const float p = BandPower(a.data(), n, f - 100, f + 100, fs);
  EXPECT_NEAR(p, 0.5f, 1e-5);
  EXPECT_NEAR(ToDb(std::sqrt(p)), -3.0103f, 1e-4);
}

TEST(Primitives, BandPowerCountsDcAndNyquistFully) {
  const int n = 16;
  std::vector<float> a(n / 2 + 1, 0.0f);
  a[0] = 0.5f;
  a[n / 2] = 0.5f;
  a[3] = 1.0f;
  // Bins are 48000 / 16 = 3000 Hz wide; an interior bin adds a² / 2, DC and Nyquist add a² (0.5² =
  // 0.25), so the full band is 0.25 + 0.5 + 0.25, and a band ending at 23999 Hz stops at bin 7.
  struct Case { double lo, hi; float expected; } cases[] = {
      {0, 24000, 0.25f + 0.25f + 0.5f},  // DC, tone, Nyquist
      {0, 1000, 0.25f},                  // DC only
      {3 * 3000, 3 * 3000, 0.5f},        // one edge bin, both edges included
      {4 * 3000, 24000, 0.25f},          // Nyquist only, counted twice then halved
      {4 * 3000, 23999, 0.0f},           // end bin 7: Nyquist not reached
      {4 * 3000, 6 * 3000, 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(BandPower(a.data(), n, c.lo, c.hi, 48000.0), c.expected)
      << c.lo << ".." << c.hi;
}

TEST(Primitives, SpectrumAtInterpolatesCubics) {
  const int n = 64;
  // 6400 Hz over 64 points gives 100 Hz bins, so 1037.5 Hz is bin 10.375, where the cubic must
  // come back exactly.
  g_grid = {n, 6400.0f};  // bin width 100 Hz
  std::vector<float> s(n / 2 + 1);
  auto poly = [](double k) { return 0.01 * k * k * k - 0.3 * k * k + 2 * k - 5; };
  for (int k = 0; k <= n / 2; ++k) s[k] = float(poly(k));
  EXPECT_NEAR(SpectrumAt(s.data(), 1037.5), poly(10.375), 1e-4);  // cubic reproduced
  EXPECT_NEAR(SpectrumAt(s.data(), 2850.0), poly(28.5), 1e-4);
  // In these edge intervals SpectrumAt returns the bin at or below f, clamped to 0 and 32, instead
  // of interpolating.
  struct Case { double f; int bin; } cases[] = {
      {-50, 0}, {50, 0}, {150, 1}, {199, 1}, {3100, 31}, {3150, 31}, {3200, 32}, {99999, 32}};
  for (auto c : cases) EXPECT_EQ(SpectrumAt(s.data(), c.f), s[c.bin]) << c.f;
}

TEST(Primitives, PeakSearch) {
  const int n = 1024;
  g_grid = {n, 1024.0f};  // 1 Hz bins
  std::vector<float> s(n / 2 + 1);
  for (int k = 0; k <= n / 2; ++k) s[k] = float(-std::pow(k - 200.3, 2));
  // The search covers 195 × (1 ± 0.04) = 187.2 to 202.8 Hz in relative steps of 0.0001 and must
  // land within 0.03 Hz of 200.3.
  EXPECT_NEAR(PeakFrequencyNear(s.data(), 195.0f, 0.04f, 0.0001f), 200.3f, 0.03f);
  EXPECT_NEAR(PeakLevelNear(s.data(), 195.0f, 0.04f, 0.0001f), 0.0f, 1e-3f);
  // Equal values everywhere: only a strictly larger value replaces f0.
  for (int k = 0; k <= n / 2; ++k) s[k] = 1.0f;
  EXPECT_EQ(PeakFrequencyNear(s.data(), 300.0f, 0.05f, 0.001f), 300.0f);
  EXPECT_EQ(PeakLevelNear(s.data(), 300.0f, 0.05f, 0.0f), 1.0f);  // zero step ends
}

// The walk, which leaves out steps that cannot win, gives what a plain walk
// reading SpectrumAt at every step gives, bit for bit, also where it runs
// over the edge bins.
TEST(Primitives, PeakSearchEqualsAPlainWalk) {
  uint32_t x = 12345;
  // A fixed linear congruential sequence; its top 24 bits give floats in [0, 1), so every run sees
  // the same noise.
  auto next = [&] {
    x = x * 1664525u + 1013904223u;
    return float(x >> 8) / float(1 << 24);
  };
  struct Case { int n; float rate; float f0, span, step; } cases[] = {
      {8192, 44100.0f, 1000.0f, 0.03f, 0.0001f},   {8192, 44100.0f, 30.0f, 0.5f, 0.002f},
      {1024, 48000.0f, 23800.0f, 0.03f, 0.0001f},  {1024, 48000.0f, 23000.0f, 0.5f, 0.002f},
      {4096, 192000.0f, 150.0f, 0.9f, 0.01f},      {65536, 96000.0f, 12345.6f, 0.03f, 0.0001f},
      {8, 1000.0f, 200.0f, 0.9f, 0.001f},          {16, 1000.0f, 250.0f, 0.9f, 0.0005f}};
  for (const Case& c : cases)
    for (int shape = 0; shape < 6; ++shape) {
    g_grid = {c.n, c.rate};
    std::vector<float> s(size_t(c.n) / 2 + 1);
    // Noise; a smooth peak near f0, as a windowed tone gives, also just beside
    // f0 (a few steps then beat f0 between steps that do not); a flat top.
    const double offsets[] = {0.0, 0.37, 0.013, 0.029, 0.047, 0.37};
    // The peak's width grows with the span, so it covers many steps of the walk.
    const double centre = c.f0 * c.n / c.rate + offsets[shape], width = 2.0 + 40.0 * c.span;
    for (size_t k = 0; k < s.size(); ++k) {
      const double z = (double(k) - centre) / width;
      s[k] = shape == 0 ? next() : float(std::exp(-z * z) + 1e-6 * next());
      if (shape == 5) s[k] = std::min(s[k], 0.9f);
    }
    // The reference walk starts from f0's value, steps multiplicatively through float, and
    // replaces the best only on a strictly larger value.
    float best = SpectrumAt(s.data(), c.f0), bestF = c.f0;
    int steps = 0;
    const double limit = double(c.f0) * (1.0 + double(c.span));
    for (float f = float(double(c.f0) * (1.0 - double(c.span))); double(f) < limit;
         f = float(double(f) * (1.0 + double(c.step)))) {
      const float v = SpectrumAt(s.data(), f);
      if (v > best) best = v, bestF = f;
      ++steps;
    }
    ASSERT_GT(steps, 60) << c.n;  // several runs of the walk
    // Equality is exact for both the frequency and the level.
    EXPECT_EQ(PeakFrequencyNear(s.data(), c.f0, c.span, c.step), bestF) << c.n << " " << c.f0;
    EXPECT_EQ(PeakLevelNear(s.data(), c.f0, c.span, c.step), best) << c.n << " " << c.f0;
    }
}

TEST(Primitives, AWeighting) {
  struct Case { double f; float db; } points[] = {
      {850, 0.0f}, {7000, 0.0f}, {20, -50.0f}, {20000, -9.0f}, {0, -80.0f}, {2500, 2.5f}};
  // The legacy table at its own points: 0 dB at 850 and 7000 Hz, -50 at 20 Hz, -9 at 20 kHz, +2.5
  // at 2500 Hz and -80 at DC.
  for (auto c : points) EXPECT_EQ(AWeightingDb(c.f), c.db) << c.f;
  EXPECT_GT(AWeightingDb(1000.0), 0.0f);
  EXPECT_LT(AWeightingDb(1000.0), 2.3f);
  EXPECT_LT(AWeightingDb(100.0), -10.0f);
  EXPECT_GT(AWeightingDb(100.0), -20.0f);
  std::vector<float> g(32769);
  // 65536 Hz over 32769 entries puts entry k at k Hz; the gains are linear: -50 dB is 0.0031623
  // and -80 dB is 1e-4.
  AWeightingTable(65536.0f, true, g.data());
  EXPECT_EQ(g[850], 1.0f);
  EXPECT_EQ(g[7000], 1.0f);
  EXPECT_NEAR(g[20], 0.0031623f, 1e-7);
  EXPECT_NEAR(g[0], 1e-4f, 1e-9);
  // The IEC curve: unity at 1 kHz, nothing at DC.
  AWeightingTable(65536.0f, false, g.data());
  EXPECT_EQ(g[1000], 1.0f);
  // The IEC curve gives exactly zero at DC, where the legacy table stops at -80 dB.
  EXPECT_EQ(g[0], 0.0f);
}

TEST(Primitives, CurveExtremesOfAnEmptyBandAreNoMeasurement) {
  float freq[] = {100, 200, 400, 800};
  float a[] = {1, 3, -2, 5};
  ResponseCurves rc{freq, a, a, 4, 44100.0f, a, 0};
  // Both bounds lie past the last point at 800 Hz, so no point falls inside and both extremes are
  // NaN.
  const CurveRange r = CurveMinMax(rc, 1000, 1010);
  EXPECT_TRUE(std::isnan(r.max));
  EXPECT_TRUE(std::isnan(r.min));
}

TEST(Primitives, CurveHelpers) {
  float freq[] = {100, 200, 400, 800};
  float a[] = {1, 3, -2, 5};
  float b[] = {0, 0, 0, 0};
  ResponseCurves rc{freq, a, b, 4, 44100.0f, a, 0};
  // Outside the points CurveAt holds the end values; between them it is linear in frequency: 150
  // Hz gives (1 + 3) / 2 = 2, 300 Hz gives (3 - 2) / 2 = 0.5.
  struct Case { float f, v; } at[] = {{50, 1}, {100, 1}, {150, 2}, {300, 0.5f}, {800, 5}, {900, 5}};
  for (auto c : at) EXPECT_FLOAT_EQ(CurveAt(rc, c.f), c.v) << c.f;
  // The points at 200 and 400 Hz count but the one at 800 Hz does not, so the maximum is 3, not 5.
  CurveRange r = CurveMinMax(rc, 150, 800);
  EXPECT_EQ(r.max, 3.0f);
  EXPECT_EQ(r.min, -2.0f);
  r = CurveMinMax(rc, 450, 790);
  EXPECT_TRUE(std::isnan(r.max));
  EXPECT_TRUE(std::isnan(r.min));
  // CurveAt reads the array that selected points to, here all zeros.
  rc.selected = b;
  EXPECT_EQ(CurveAt(rc, 300), 0.0f);
}

TEST(Primitives, AveragedSpectrumOfSine) {
  const int n = 4096, total = 4 * n;
  std::vector<float> l(total), r(total), ol(n / 2 + 1), orr(n / 2 + 1);
  for (int i = 0; i < total; ++i) l[i] = float(0.5 * std::sin(2 * std::numbers::pi * 0.1 * i));
  // The right channel is silent, so its bins stay at the -400 floor.
  AveragedSpectrum(l.data(), r.data(), total, n / 4, n, 9.0, ol.data(), orr.data());
  // 0.1 of the rate = bin 409.6: the mean-normalised window keeps the peak
  // within its scalloping loss of -6 dB.
  float peak = -400.0f;
  for (float v : ol) peak = std::max(peak, v);
  EXPECT_LT(peak, -6.02f + 0.01f);
  EXPECT_GT(peak, -6.02f - 1.5f);
  EXPECT_EQ(orr[409], -400.0f);
  // Too short for one segment: nothing measured.
  AveragedSpectrum(l.data(), r.data(), n - 1, n / 4, n, 9.0, ol.data(), orr.data());
  EXPECT_EQ(ol[409], -400.0f);
}

}  // namespace
