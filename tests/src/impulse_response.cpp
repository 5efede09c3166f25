// SPDX-License-Identifier: GPL-3.0-or-later
// Impulse response: maximal-length sequence with cross-correlation, and
// exponential sweep with deconvolution by its amplitude-weighted reverse.
#include "impulse_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "primitives.h"
#include "signal/fft.h"
#include "tsaa_tests.h"

namespace tsaa::lib::ir {

namespace {

constexpr float kMlsAmplitude = 0.3f;
constexpr double kMlsScale = 1.0 / 131072.0;  // 2^-17
constexpr double kTwentyFourPi = 75.39822368615503;
constexpr float kSweepLowEnd = 12.0f;  // Hz at the first sweep sample

using Complex = std::complex<double>;

// The spectrum view of a buffer of size + 2 doubles transformed in place.
std::span<Complex> SpectrumOf(std::vector<double>& buf, size_t size) {
  return {reinterpret_cast<Complex*>(buf.data()), size / 2 + 1};
}

void ForwardInPlace(std::vector<double>& buf, size_t size) {
  tsaa::fft::RealForward(std::span<const double>(buf.data(), size), SpectrumOf(buf, size));
}

void InverseInPlace(std::vector<double>& buf, size_t size) {
  tsaa::fft::RealInverse(SpectrumOf(buf, size), std::span<double>(buf.data(), size));
}

// Index of the first largest magnitude in [from, to).
size_t FirstLargest(const std::vector<double>& y, size_t from, size_t to) {
  size_t p = from;
  double best = -1.0;
  for (size_t m = from; m < to; ++m) {
    const double v = std::fabs(y[m]);
    if (v > best) {
      best = v;
      p = m;
    }
  }
  return p;
}

// Raised-cosine fade factor of step j of m, in the rounding the sweep uses.
float FadeFactor(int32_t j, int32_t m) {
  const float pi = float(std::numbers::pi);
  const float theta = float((j + 0.5) * double(pi) / m);
  const float c = float(std::cos(double(theta)));
  return (1.0f - c) / 2.0f;
}

}  // namespace

void MlsSequence(std::span<float> out) {
  uint32_t r = 1;
  const size_t n = std::min(out.size(), size_t(kMlsLength));
  for (size_t i = 0; i < n; ++i) {
    out[i] = (r & 1u) ? kMlsAmplitude : -kMlsAmplitude;
    const uint32_t feedback = (r ^ (r >> 7)) & 1u;
    r = (r >> 1) | (feedback << 17);
  }
}

FadeLengths SweepFades(int32_t count, float sampleRate) {
  const int32_t n = count - 2 * kSweepSilence;
  const float nyq = sampleRate / 2.0f;
  const double d = double(float(n)) * double(6e-6f) * double(sampleRate);
  const float lowPower = float(std::pow(double(kSweepLowEnd), double(0.4f)));
  const float highPower = float(std::pow(double(nyq), double(0.4f)));
  FadeLengths f;
  // A fade never reaches beyond the sweep itself.
  f.in = int32_t(std::clamp(std::trunc(d / lowPower), 0.0, double(std::max(n, 0))));
  f.out = int32_t(std::clamp(std::trunc(d / highPower), 0.0, double(std::max(n, 0))));
  return f;
}

int64_t DeconvolutionSize(int32_t count) {
  const int64_t need = int64_t(count) - 2 * kSweepSilence + count;
  int64_t a = 8;
  while (a < need) a *= 2;
  return a;
}

}  // namespace tsaa::lib::ir

using namespace tsaa::lib;
using namespace tsaa::lib::ir;

extern "C" {

TSAA_EXPORT void MLSGenerateOutput(float* left, float* right, int32_t count) {
  const OutputWindows whole(false);
  if (!left || !right || count <= 0) return;
  const int32_t written = std::min(count, kMlsLength);  // never past the caller's arrays
  MlsSequence({left, size_t(written)});
  std::copy_n(left, written, right);
  std::fill(left + written, left + count, 0.0f);
  std::fill(right + written, right + count, 0.0f);
}

TSAA_EXPORT void MLSAnalyzeInput(float* left, float* right, int32_t count) {
  if (!left || count <= 0) return;
  const size_t nt = kMlsTransform;
  std::vector<float> sequence(kMlsLength);
  MlsSequence(sequence);
  const int32_t used = std::min(count, kMlsLength);
  if (right) std::copy_n(sequence.begin(), used, right);

  std::vector<double> a(nt + 2, 0.0), b(nt + 2, 0.0);
  std::copy_n(left, used, a.begin());
  std::copy(sequence.begin(), sequence.end(), b.begin());
  ForwardInPlace(a, nt);
  ForwardInPlace(b, nt);
  const auto spectrumA = SpectrumOf(a, nt);
  const auto spectrumB = SpectrumOf(b, nt);
  for (size_t k = 0; k < spectrumA.size(); ++k) spectrumA[k] *= std::conj(spectrumB[k]) * kMlsScale;
  InverseInPlace(a, nt);
  for (size_t m = 0; m < nt; ++m) a[m] /= double(nt);

  const size_t p = FirstLargest(a, 0, nt);
  std::vector<double> h(kMlsResponse);
  for (size_t j = 0; j < h.size(); ++j) h[j] = a[(p + nt - kMlsPeakIndex + j) % nt];
  KaiserWindowRms(h.data(), kMlsResponse, 7.0);
  const int32_t kept = std::min(count, kMlsResponse);
  for (int32_t j = 0; j < kept; ++j) left[j] = float(h[size_t(j)]);
  std::fill(left + kept, left + count, 0.0f);
}

TSAA_EXPORT void IRGenerateOutput(float* left, float* right, int32_t count, float sampleRate) {
  const OutputWindows whole(false);
  if (!left || count <= 0) return;
  const int32_t n = count - 2 * kSweepSilence;
  if (n <= 0 || !(sampleRate > 2.0f * kSweepLowEnd)) {
    // No room for a sweep (or no rate to sweep at): the block stays silent.
    std::fill(left, left + count, 0.0f);
    if (right) std::fill(right, right + count, 0.0f);
    return;
  }
  const float nyq = sampleRate / 2.0f;
  const float l = std::log(nyq / kSweepLowEnd);
  const float k = l / float(n);
  const double a = kTwentyFourPi / (double(sampleRate) * k);

  std::fill(left, left + kSweepSilence, 0.0f);
  std::fill(left + count - kSweepSilence, left + count, 0.0f);
  float* sweep = left + kSweepSilence;
  for (int32_t i = 0; i < n; ++i)
    sweep[i] = 0.5f * float(std::sin(a * (std::exp(double(k) * i) - 1.0)));

  const FadeLengths fades = SweepFades(count, sampleRate);
  for (int32_t j = 0; j < fades.in; ++j) sweep[j] *= FadeFactor(j, fades.in);
  for (int32_t j = 0; j < fades.out; ++j) sweep[n - 1 - j] *= FadeFactor(j, fades.out);

  if (right) std::copy_n(left, count, right);
}

TSAA_EXPORT void IRAnalyzeInput(float* left, float* /*right*/, int32_t count, float sampleRate,
                                int32_t /*reserved*/, void* /*result*/, int32_t /*flag*/) {
  if (!left) return;
  const int32_t n = count - 2 * kSweepSilence;
  if (n <= 0 || !(sampleRate > 2.0f * kSweepLowEnd)) return;
  const float nyq = sampleRate * 0.5f;

  std::vector<float> reference(size_t(count), 0.0f);
  IRGenerateOutput(reference.data(), nullptr, count, sampleRate);

  // The inverse filter rises by the sweep's range in dB, so that the sweep's
  // falling energy per hertz is evened out.
  const float ln2 = float(std::numbers::ln2);
  const float db2 = ln2 * kDbFactor;
  const float range = std::log(nyq / kSweepLowEnd);
  const float e = float(double(range) * db2 / ln2);
  const float g0 = float(std::pow(10.0, -double(e) / 40.0));

  const size_t size = size_t(DeconvolutionSize(count));
  std::vector<double> v(size + 2, 0.0);
  const float* s = reference.data() + kSweepSilence;
  for (int32_t i = 0; i < n; ++i) {
    const float rise = float(std::pow(10.0, (double(i) * e / n) / 20.0));
    v[size_t(n - 1 - i)] = double(g0) * rise * s[i] / n;
  }
  reference = {};

  {
    std::vector<double> rec(size + 2, 0.0);
    std::copy_n(left, count, rec.begin());
    ForwardInPlace(v, size);
    ForwardInPlace(rec, size);
    const auto spectrumV = SpectrumOf(v, size);
    const auto spectrumR = SpectrumOf(rec, size);
    for (size_t k = 0; k < spectrumV.size(); ++k) spectrumV[k] *= spectrumR[k];
  }
  InverseInPlace(v, size);
  const double scale = 1.0 / double(size);

  // The direct path lies at n + 999 plus the path's delay; the responses of the
  // harmonic products come earlier (the second's by about n ln2 / ln(nyq/12)),
  // and the valid convolution ends at n + count - 1. Searching from index n
  // finds the direct path for every delay from -999 samples on.
  const size_t from = size_t(n);
  const size_t to = std::min(size, size_t(n) + size_t(count) - 1);
  const size_t p = FirstLargest(v, from, to);

  const int32_t halfN = n / 2;
  const int32_t taken = 2 * halfN;
  const double i0 = BesselI0(7.0);
  const size_t offset = (p + size - size_t(halfN) + 1) % size;
  for (int32_t j = 0; j < n; ++j) {
    double h = 0.0;
    if (j < taken) h = v[(offset + size_t(j)) % size] * scale;
    double taper = 1.0;
    if (n > 1) {
      const double u = (2.0 * j - (n - 1)) / double(n - 1);
      const double r = 1.0 - u * u;
      taper = float(BesselI0(7.0 * std::sqrt(r > 0.0 ? r : 0.0)) / i0);
    }
    left[j] = float(h * taper);
  }
}

}  // extern "C"
