// SPDX-License-Identifier: GPL-3.0-or-later
// Harmonic distortion: one sine on both channels; per channel the harmonics
// 2 to 19 (THD) and everything but the fundamental (THD + N, also A-weighted),
// each relative to the channel's whole recorded RMS.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis_support.h"
#include "primitives.h"
#include "tsaa_tests.h"

namespace tsaa::lib {
namespace {

constexpr int32_t kFadeInLength = 3000;
constexpr int32_t kFadeOutLength = 500;
// The analysed stretch skips the fade-in and its settling, and the tail.
constexpr int32_t kLead = 5000;
constexpr int32_t kTail = 2000;
// The display spectra keep their window; the figures take one whose leakage
// stays below a 24-bit recording's own noise.
constexpr double kDisplayBeta = 16.0;
constexpr double kFigureBeta = 20.0;
// Harmonics are read in a block of up to 2^18 samples with this window: its
// leakage 100 Hz from a 100 Hz tone stays below -125 dB, and its equivalent
// noise bandwidth (2.0 bins) keeps the noise in each reading low.
constexpr double kHarmonicBeta = 12.0;
constexpr int32_t kLongestHarmonicBlock = 262144;
constexpr int kPeakIterations = 40;
constexpr float kSearchStep = 0.0001f;
constexpr float kFundamentalSpan = 0.05f;
constexpr int kLastHarmonic = 19;
// Ten bins either side of the fundamental are notched for THD + N: the beta 20
// main lobe spans +-6.4 bins.
constexpr float kNotchBins = 10.0f;

bool RisingZeroCrossing(const float* x, int32_t i) { return x[i] < 0.0f && x[i + 1] >= 0.0f; }

// Removes DC over whole periods of the left channel's tone: from the first
// rising zero crossing after the lead-in to one near the end, so that the
// tone itself adds nothing to the mean.
void RemoveDcOverWholePeriods(View& v, const float* left, int32_t count, float sampleRate) {
  const float t25 = sampleRate * 0.025f;
  const float t10 = sampleRate * 0.1f;
  const double startEnd = double(kLead) + t25;
  int32_t i = kLead;
  while (i < startEnd && i + 1 < count && !RisingZeroCrossing(left, i)) ++i;
  const double endEnd = double(count) - t10 + t25;
  int32_t j = static_cast<int32_t>(double(count) - t10);
  if (j < 0) j = 0;
  while (j < endEnd && j + 1 < count && !RisingZeroCrossing(left, j)) ++j;
  if (j - i > 0) RemoveDC(v, i, j - i);
}

struct Band {
  float lo;
  float hi;
};

struct DistortionFigures {
  float thd;
  float thdn;
  float thdnA;
};

// The fundamental's frequency to a small fraction of a bin of an n-point
// spectrum: the largest bin near the coarse peak, then the vertex of the
// parabola through the logarithms of it and its two neighbours (a Kaiser main
// lobe is close to a Gaussian).
double RefinePeak(const std::vector<float>& s, int32_t n, double coarse, float sampleRate) {
  const double bw = double(sampleRate) / n;
  const int32_t last = n / 2 - 1;
  int32_t k = int32_t(std::lround(coarse / bw));
  if (k < 1 || k > last) return coarse;
  const int32_t centre = k;
  for (int32_t j = std::max(1, centre - 2); j <= std::min(last, centre + 2); ++j)
    if (s[size_t(j)] > s[size_t(k)]) k = j;
  if (!(s[size_t(k - 1)] > 0.0f) || !(s[size_t(k + 1)] > 0.0f)) return coarse;
  const double a = std::log(double(s[size_t(k - 1)])), b = std::log(double(s[size_t(k)])),
               c = std::log(double(s[size_t(k + 1)]));
  const double curvature = a - 2.0 * b + c;
  if (!(curvature < 0.0)) return coarse;
  const double delta = std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
  return (double(k) + delta) * bw;
}

// The block the harmonics are read in: the longest power of two the analysed
// stretch holds, so that each reading carries as little noise as the
// recording allows.
int32_t HarmonicBlockSize(int32_t available) {
  int32_t n = kFigureFft;
  while (n < kLongestHarmonicBlock && 2 * n <= available) n *= 2;
  return n;
}

typedef double v4d __attribute__((vector_size(32)));

// The windowed transform's sums at four frequencies at once: each lane runs
// exactly the scalar complex recurrence (the phasor reset from its angle every
// 4096 samples, then multiplied by its step; no fused multiply-add), so every
// lane's sum equals the scalar one bit for bit.
__attribute__((target_clones("avx", "default"))) void TransformSums4(const double* x, size_t n,
                                                                      const std::complex<double>* steps,
                                                                      const double* omegas, std::complex<double>* sums) {
  v4d accRe = {0.0, 0.0, 0.0, 0.0}, accIm = accRe;
  v4d stepRe, stepIm;
  for (int l = 0; l < 4; ++l) {
    stepRe[l] = steps[l].real();
    stepIm[l] = steps[l].imag();
  }
  for (size_t start = 0; start < n; start += 4096) {
    v4d pRe, pIm;
    for (int l = 0; l < 4; ++l) {
      const std::complex<double> p = std::polar(1.0, -omegas[l] * double(start));
      pRe[l] = p.real();
      pIm[l] = p.imag();
    }
    const size_t end = std::min(n, start + 4096);
    const auto step = [&](size_t i) {
      const v4d xi = {x[i], x[i], x[i], x[i]};
      accRe = accRe + xi * pRe;
      accIm = accIm + xi * pIm;
      const v4d re = pRe * stepRe - pIm * stepIm;
      pIm = pRe * stepIm + pIm * stepRe;
      pRe = re;
    };
    // Two samples per turn of the loop, in order: the loop's own count and
    // branch are a fair share of so short a body.
    size_t i = start;
    for (; i + 2 <= end; i += 2) {
      step(i);
      step(i + 1);
    }
    if (i < end) step(i);
  }
  for (int l = 0; l < 4; ++l) sums[l] = {accRe[l], accIm[l]};
}

// One channel's block with its window, read at any frequency: the amplitude a
// sine of that frequency would need to give the windowed transform's value
// there (the transform evaluated exactly, not interpolated between bins).
class WindowedBlock {
 public:
  WindowedBlock(const float* samples, int32_t n, float sampleRate) : x_(size_t(n)), rate_(sampleRate) {
    std::vector<float> w(static_cast<size_t>(n));
    KaiserWindowMean(w.data(), n, kHarmonicBeta);  // mean 1
    for (int32_t i = 0; i < n; ++i) x_[size_t(i)] = double(samples[i]) * double(w[size_t(i)]);
  }

  // Amplitudes at `count` frequencies (up to four), read in one pass.
  void AmplitudesAt(const double* f, int count, double* out) const {
    double omegas[4] = {};
    std::complex<double> steps[4] = {1.0, 1.0, 1.0, 1.0};
    for (int l = 0; l < count; ++l) {
      omegas[l] = 2.0 * std::numbers::pi * f[l] / rate_;
      steps[l] = std::polar(1.0, -omegas[l]);
    }
    std::complex<double> sums[4];
    TransformSums4(x_.data(), x_.size(), steps, omegas, sums);
    for (int l = 0; l < count; ++l) out[l] = 2.0 * std::abs(sums[l]) / double(x_.size());
  }

  // The frequency within +-half a bin of the figure block around `start`
  // where the amplitude peaks, by golden-section search. Two steps are taken
  // per pass: the point the next step reads is known either way its
  // comparison goes, so it is read beside the current one.
  double PeakNear(double start) const {
    const double half = 0.5 * rate_ / kFigureFft;
    Golden s{start - half, start + half};
    s.a = s.hi - kGolden * (s.hi - s.lo);
    s.b = s.lo + kGolden * (s.hi - s.lo);
    double f[3] = {s.a, s.b}, v[3];
    AmplitudesAt(f, 2, v);
    s.fa = v[0];
    s.fb = v[1];
    for (int i = 0; i < kPeakIterations; i += 2) {
      Golden next = s;
      f[0] = next.Step(next.fa < next.fb);
      if (i + 1 == kPeakIterations) {
        AmplitudesAt(f, 1, v);
        next.Fill(v[0]);
        s = next;
        break;
      }
      Golden low = next, high = next;
      f[1] = low.Step(true);
      f[2] = high.Step(false);
      AmplitudesAt(f, 3, v);
      next.Fill(v[0]);
      s = next;
      const bool rising = s.fa < s.fb;
      s.Step(rising);
      s.Fill(rising ? v[1] : v[2]);
    }
    return (s.lo + s.hi) / 2.0;
  }

 private:
  static constexpr double kGolden = 0.6180339887498949;  // (sqrt(5) - 1) / 2, as computed
  struct Golden {
    double lo, hi, a = 0.0, b = 0.0, fa = 0.0, fb = 0.0;
    bool newIsA = false;
    // One step without its reading: returns the new point.
    double Step(bool rising) {
      if (rising) {
        lo = a;
        a = b;
        fa = fb;
        b = lo + kGolden * (hi - lo);
        newIsA = false;
        return b;
      }
      hi = b;
      b = a;
      fb = fa;
      a = hi - kGolden * (hi - lo);
      newIsA = true;
      return a;
    }
    void Fill(double value) { (newIsA ? fa : fb) = value; }
  };

  std::vector<double> x_;
  double rate_;
};

// Power of harmonics 2 ... 19 of one channel. Each harmonic is read where it
// must be, at h times the measured fundamental, as the windowed transform's
// amplitude at exactly that frequency: a band or a search around it would add
// the noise of every bin it spans (or the largest noise peak) to the distortion.
double HarmonicPower(const float* samples, int32_t n, float sampleRate, double coarse) {
  const WindowedBlock block(samples, n, sampleRate);
  const double f1 = block.PeakNear(coarse);
  const double lastUsable = sampleRate / 2.0 - 8.0 * sampleRate / n;
  double fh[kLastHarmonic - 1];
  int count = 0;
  for (int h = 2; h <= kLastHarmonic; ++h) {
    fh[count] = double(h) * f1;
    if (fh[count] > lastUsable) break;  // beyond half the rate there is no harmonic to read
    ++count;
  }
  double a[kLastHarmonic - 1 + 3];
  for (int k = 0; k < count; k += 4) block.AmplitudesAt(fh + k, std::min(4, count - k), a + k);
  double power = 0.0;
  for (int k = 0; k < count; ++k) power += a[k] * a[k] / 2.0;
  return power;
}

// All figures of one channel; `s` holds the figure block's linear spectrum and
// is weighted in place. No fundamental, no figures: distortion of nothing is
// not 100 %.
DistortionFigures MeasureChannel(std::vector<float>& s, const float* samples, int32_t available,
                                 const std::vector<float>& gains, float sampleRate, float toneFrequency, Band band) {
  const float hw = kNotchBins * sampleRate / float(kFigureFft);
  const float coarse = PeakFrequencyNear(s.data(), toneFrequency, kFundamentalSpan, kSearchStep);
  const double nyquist = sampleRate / 2.0;
  const double total = std::sqrt(double(BandPower(s.data(), kFigureFft, 0.0, nyquist, sampleRate)));
  if (!(total > 0.0) || !ToneStandsOut(s.data(), kFigureFft, coarse, hw, sampleRate))
    return {NoMeasurement(), NoMeasurement(), NoMeasurement()};
  const float f1 = float(RefinePeak(s, kFigureFft, coarse, sampleRate));

  auto outsideFundamental = [&] {
    return double(BandPower(s.data(), kFigureFft, f1 + hw, band.hi, sampleRate)) +
           double(BandPower(s.data(), kFigureFft, band.lo, f1 - hw, sampleRate));
  };
  DistortionFigures f{};
  f.thd = PercentOfTotal(HarmonicPower(samples, HarmonicBlockSize(available), sampleRate, f1), total);
  f.thdn = PercentOfTotal(outsideFundamental(), total);
  ApplyWeighting(s, gains);
  f.thdnA = PercentOfTotal(outsideFundamental(), total);  // still relative to the unweighted total
  return f;
}

// Too short to hold the figure block: nothing measured.
void WriteNoMeasurement(THDResult& r) {
  r.thdLeft = r.thdRight = r.thdnLeft = r.thdnRight = r.thdnALeft = r.thdnARight = NoMeasurement();
  FillSilentSpectra(r.spectra);
}

void AnalyzeDistortion(float* left, float* right, int32_t count, float sampleRate, int32_t reserved, THDResult& r,
                       float toneFrequency, AnalysisFlags flags) {
  if (!UsableRate(sampleRate) || !std::isfinite(toneFrequency) ||
      !HasSamples(left, right, count, kLead, kFigureFft) || count - kLead - kTail <= 0) {
    WriteNoMeasurement(r);
    return;
  }
  View v = MakeView(left, right, count, sampleRate, reserved);
  RemoveDcOverWholePeriods(v, left, count, sampleRate);

  WriteAveragedSpectra(r.spectra, 4, left + kLead, right + kLead, count - kLead - kTail, kDisplayBeta);

  g_grid = SpectrumGrid{kFigureFft, sampleRate};
  std::vector<float> gains(kFigureBins);
  AWeightingTable(sampleRate, flags.legacyWeighting, gains.data());
  const Band band = flags.band2020 ? Band{20.0f, 20000.0f} : Band{0.0f, sampleRate / 2.0f};

  // Each channel searches its own fundamental.
  const int32_t available = count - kLead - kTail;
  std::vector<float> s(kFigureBins);
  BlockSpectrum(kFigureFft, left + kLead, kFigureBeta, false, s.data());
  const DistortionFigures l = MeasureChannel(s, left + kLead, available, gains, sampleRate, toneFrequency, band);
  BlockSpectrum(kFigureFft, right + kLead, kFigureBeta, false, s.data());
  const DistortionFigures rt = MeasureChannel(s, right + kLead, available, gains, sampleRate, toneFrequency, band);
  r.thdLeft = l.thd;
  r.thdnLeft = l.thdn;
  r.thdnALeft = l.thdnA;
  r.thdRight = rt.thd;
  r.thdnRight = rt.thdn;
  r.thdnARight = rt.thdnA;
}

}  // namespace
}  // namespace tsaa::lib

extern "C" {

TSAA_EXPORT void THDGenerateOutput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                   float toneFrequency, float attenuation) {
  using namespace tsaa::lib;
  const OutputWindows windows;
  if (left == nullptr || right == nullptr || count <= 0) return;
  View v = MakeView(left, right, count, sampleRate, reserved);
  ClearChannels(v, count);
  v.targetMode = 2;
  AddTone(v, 0, count, toneFrequency, -double(attenuation), 0.0);
  FadeIn(v, 0, std::min(kFadeInLength, count));
  FadeOut(v, std::max(0, count - kFadeOutLength), std::min(kFadeOutLength, count));
}

TSAA_EXPORT void THDAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                                 THDResult* result, float toneFrequency, float /*attenuation*/,
                                 int32_t /*fftSize: the pair's own size is used*/, int32_t range2020) {
  if (result == nullptr) return;
  tsaa::lib::AnalyzeDistortion(left, right, count, sampleRate, reserved, *result, toneFrequency,
                                 tsaa::lib::DecodeFlags(range2020));
}

}  // extern "C"
