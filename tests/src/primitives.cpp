// SPDX-License-Identifier: GPL-3.0-or-later
// Signal and spectrum primitives of the measurement library. Buffer operations
// delegate to signal/buffer_ops so that the program's Waveform computes them
// identically.
#include "primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "signal/a_weighting.h"
#include "signal/buffer_ops.h"
#include "signal/fft.h"

namespace tsaa::lib {

float ToDb(double x) { return tsaa::AmplitudeToDb(x); }
float FromDb(double db) { return tsaa::DbToAmplitude(db); }

View MakeView(float* left, float* right, int32_t count, float sampleRate, int32_t reserved) {
  View v{};
  v.left = left;
  v.right = right;
  v.count = count;
  v.sampleRate = sampleRate;
  v.reserved = reserved;
  v.target = left;
  v.targetMode = 0;
  return v;
}

namespace {

// Clamps [start, start + n) to the view; false when nothing is left.
bool Clip(const View& v, int32_t& start, int32_t& n) {
  int32_t i0, i1;
  if (!tsaa::ClipStretch(v.count, start, n, i0, i1)) return false;
  start += i0;
  n = i1 - i0;
  return true;
}

}  // namespace

namespace {

std::vector<tsaa::SampleWindow> g_pendingWindows;
bool g_pendingNear = false;
std::vector<tsaa::SampleWindow> g_windows;  // of the generator call running
bool g_near = false;

}  // namespace

void SetPendingWindows(std::vector<tsaa::SampleWindow> windows, bool near) {
  g_pendingWindows = tsaa::MergedWindows(std::move(windows));
  g_pendingNear = near && !g_pendingWindows.empty();
}

bool OutputWindowsPending() { return !g_pendingWindows.empty(); }

void OutputWindows::Set(std::vector<tsaa::SampleWindow> windows) { g_windows = tsaa::MergedWindows(std::move(windows)); }

OutputWindows::OutputWindows(bool honoured) {
  g_windows.clear();
  g_near = false;
  if (honoured) g_windows.swap(g_pendingWindows), g_near = g_pendingNear;
  g_pendingWindows.clear();
  g_pendingNear = false;
}

OutputWindows::~OutputWindows() {
  g_windows.clear();
  g_near = false;
}

bool OutputWindows::Near() const { return g_near; }

const std::vector<tsaa::SampleWindow>& OutputWindows::windows() const { return g_windows; }

bool OutputWindows::Meets(int32_t from, int32_t to) const {
  if (g_windows.empty()) return from < to;
  for (const tsaa::SampleWindow& w : g_windows)
    if (std::max(w.from, from) < std::min(w.to, to)) return true;
  return false;
}

void ClearChannels(View& v, int32_t count) {
  const int32_t n = std::min(count, v.count);
  if (n <= 0) return;
  if (g_windows.empty()) {
    std::fill_n(v.left, n, 0.0f);
    std::fill_n(v.right, n, 0.0f);
    return;
  }
  for (const tsaa::SampleWindow& w : g_windows) {
    const int32_t from = std::clamp(w.from, 0, n), to = std::clamp(w.to, from, n);
    std::fill(v.left + from, v.left + to, 0.0f);
    std::fill(v.right + from, v.right + to, 0.0f);
  }
}

void AddTone(View& v, int32_t start, int32_t count, double frequency, double levelDb, double phase) {
  int32_t i0, i1;
  if (!tsaa::ClipStretch(v.count, start, count, i0, i1)) return;
  const double omega = 2.0 * std::numbers::pi * frequency / double(v.sampleRate);
  const float amplitude = FromDb(levelDb);
  // A stretch cut at the front starts its phasor where the cut part would have left it.
  const double phi = phase + double(i0) * omega;
  const float c = float(std::cos(i0 ? phi : phase));
  const float s = float(std::sin(i0 ? phi : phase));
  const int32_t first = start + i0, n = i1 - i0;
  float* a = v.targetMode == 2 ? v.left : v.target;
  float* b = v.targetMode == 2 ? v.right : nullptr;
  if (!a) return;
  if (g_windows.empty()) return tsaa::AddTonePhasor(a + first, b ? b + first : nullptr, n, omega, amplitude, c, s);
  if (g_near) {
    // Each window's phasor is the first one turned straight to its start.
    const double co = std::cos(omega), so = std::sin(omega);
    for (const tsaa::SampleWindow& w : g_windows) {
      const int32_t from = std::clamp(w.from - first, 0, n), to = std::clamp(w.to - first, from, n);
      if (from == to) continue;
      const double turn = double(from) * omega, ct = std::cos(turn), st = std::sin(turn);
      const double re0 = double(amplitude) * double(c), im0 = double(amplitude) * double(s);
      double re = re0 * ct - im0 * st, im = re0 * st + im0 * ct;
      tsaa::AddTurningPhasor(a + first + from, b ? b + first + from : nullptr, to - from, co, so, re, im);
    }
    return;
  }
  std::vector<tsaa::SampleWindow> own;
  for (const tsaa::SampleWindow& w : g_windows) own.push_back({w.from - first, w.to - first});
  tsaa::AddTonePhasorIn(a + first, b ? b + first : nullptr, n, omega, amplitude, c, s, own.data(),
                        int32_t(own.size()));
}

namespace {

// Calls fade(lo, hi) for each part [lo, hi) of the stretch samples
// [from, to) that the running generator writes.
template <typename F>
void ForWritten(int32_t from, int32_t to, F&& fade) {
  if (g_windows.empty()) return fade(from, to);
  for (const tsaa::SampleWindow& w : g_windows) {
    const int32_t lo = std::max(from, w.from), hi = std::min(to, w.to);
    if (lo < hi) fade(lo, hi);
  }
}

}  // namespace

void FadeIn(View& v, int32_t start, int32_t count) {
  int32_t i0, i1;
  if (!tsaa::ClipStretch(v.count, start, count, i0, i1)) return;
  ForWritten(start + i0, start + i1, [&](int32_t lo, int32_t hi) {
    tsaa::FadeInSamples(v.left + lo, v.right ? v.right + lo : nullptr, count, lo - start, hi - start);
  });
}

void FadeOut(View& v, int32_t start, int32_t count) {
  int32_t i0, i1;
  if (!tsaa::ClipStretch(v.count, start, count, i0, i1)) return;
  ForWritten(start + i0, start + i1, [&](int32_t lo, int32_t hi) {
    tsaa::FadeOutSamples(v.left + lo, v.right ? v.right + lo : nullptr, count, lo - start, hi - start);
  });
}

// Element-wise loops: each element is what the plain loop gives, only
// several are done at once (the default cost model would leave them scalar).
#define TSAA_ELEMENTWISE __attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic")))

namespace {

TSAA_ELEMENTWISE void SubtractFrom(float* __restrict x, int32_t n, float m) {
  for (int32_t i = 0; i < n; ++i) x[i] -= m;
}

TSAA_ELEMENTWISE void WindowedCopyMean(const float* __restrict x, const float* __restrict w, int32_t n,
                                       double* __restrict out) {
  for (int32_t i = 0; i < n; ++i) out[i] = double(x[i]) * double(w[i]);
}

TSAA_ELEMENTWISE void AddAmplitudes(double* __restrict acc, const float* __restrict a, int32_t n) {
  for (int32_t k = 0; k < n; ++k) acc[k] += a[k];
}

template <typename T>
TSAA_ELEMENTWISE void ScaleByWeights(T* __restrict block, const double* __restrict w, int32_t n, double norm) {
  for (int32_t i = 0; i < n; ++i) block[i] = T(double(block[i]) * w[i] / norm);
}

TSAA_ELEMENTWISE void WindowedCopyClones(const float* __restrict x, const double* __restrict w, int32_t n,
                                         double* __restrict out) {
  for (int32_t i = 0; i < n; ++i) out[i] = double(x[i]) * w[i];
}

}  // namespace

// Cloned functions are kept inside: their dispatch symbol would be exported.
void WindowedCopy(const float* x, const double* w, int32_t n, double* out) { WindowedCopyClones(x, w, n, out); }

float ChannelMean(const View& v, int32_t start, int32_t n) {
  if (!v.target || !Clip(v, start, n)) return 0.0f;
  return tsaa::MeanOf(v.target + start, n);
}

void RemoveDC(View& v, int32_t start, int32_t n) {
  if (!Clip(v, start, n)) return;
  for (float* ch : {v.left, v.right}) {
    if (!ch) continue;
    const float m = tsaa::MeanOf(ch + start, n);
    SubtractFrom(ch, v.count, m);
  }
}

float RmsLevelDb(const View& v, int32_t n) {
  n = std::min(n, v.count);
  if (!v.target || n <= 0) return -400.0f;
  return tsaa::RmsDbOf(v.target, n);
}

float PeakLevelDb(const View& v, int32_t n) {
  int32_t start = 3000;
  if (!Clip(v, start, n)) return -400.0f;
  float peak = 0.0f;
  if (v.targetMode == 2)
    peak = std::max(tsaa::PeakAbsOf(v.left + start, n), tsaa::PeakAbsOf(v.right + start, n));
  else if (v.target)
    peak = tsaa::PeakAbsOf(v.target + start, n);
  return ToDb(peak);
}

double BesselI0(double x) {
  double sum = 1.0, t = 1.0;
  const double half = x / 2.0;
  for (int k = 1; k <= 49; ++k) {
    t = t * half / double(k);
    sum += t * t;
    if (t * t < 1e-10 * sum) break;
  }
  return sum;
}

namespace {

typedef double v4d __attribute__((vector_size(32)));
typedef long long v4i __attribute__((vector_size(32)));

// BesselI0 of four arguments at once, each lane with exactly the scalar
// series and stopping rule (a lane stops adding once it has converged), so
// every value equals BesselI0 of its argument bit for bit.
void BesselI0x4Generic(const double* x, double* out) {
  v4d half, sum = {1.0, 1.0, 1.0, 1.0}, t = {1.0, 1.0, 1.0, 1.0};
  for (int l = 0; l < 4; ++l) half[l] = x[l] / 2.0;
  v4i active = {-1, -1, -1, -1};
  const v4d zero = {0.0, 0.0, 0.0, 0.0};
  for (int k = 1; k <= 49; ++k) {
    const v4d dk = {double(k), double(k), double(k), double(k)};
    t = t * half / dk;
    const v4d sq = t * t;
    sum = sum + (active ? sq : zero);
    active = active & ~(sq < 1e-10 * sum);
    if (!(active[0] | active[1] | active[2] | active[3])) break;
  }
  for (int l = 0; l < 4; ++l) out[l] = sum[l];
}

#if defined(__x86_64__) || defined(__i386__)
// The same with AVX's masks: the generic lane select and any-lane test
// compile to scalar code there, several times the series' own arithmetic.
// The operations and their order are the generic ones.
__attribute__((target("avx"))) void BesselI0x4Avx(const double* x, double* out) {
  const __m256d half = _mm256_div_pd(_mm256_loadu_pd(x), _mm256_set1_pd(2.0));
  const __m256d tiny = _mm256_set1_pd(1e-10);
  __m256d sum = _mm256_set1_pd(1.0), t = sum;
  __m256d active = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (int k = 1; k <= 49; ++k) {
    t = _mm256_div_pd(_mm256_mul_pd(t, half), _mm256_set1_pd(double(k)));
    const __m256d sq = _mm256_mul_pd(t, t);
    sum = _mm256_add_pd(sum, _mm256_and_pd(active, sq));  // +0 once a lane has converged
    active = _mm256_andnot_pd(_mm256_cmp_pd(sq, _mm256_mul_pd(tiny, sum), _CMP_LT_OQ), active);
    if (_mm256_movemask_pd(active) == 0) break;
  }
  _mm256_storeu_pd(out, sum);
}
#endif

void BesselI0x4(const double* x, double* out) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) return BesselI0x4Avx(x, out);
#endif
  BesselI0x4Generic(x, out);
}

// Kaiser weights w_i = I0(beta*sqrt(1-u^2)) / I0(beta). The weights are
// symmetric (u_{N-1-i} = -u_i exactly), so only half are computed.
void KaiserWeights(double* w, int32_t n, double beta) {
  if (n <= 0) return;
  if (n == 1) {
    w[0] = 1.0;
    return;
  }
  const double i0b = BesselI0(beta);
  const double nm1 = double(n - 1);
  const int32_t half = (n + 1) / 2;
  auto arg = [&](int32_t i) {
    const double u = (2.0 * i - nm1) / nm1;
    const double r = 1.0 - u * u;
    return beta * std::sqrt(r > 0.0 ? r : 0.0);
  };
  int32_t i = 0;
  for (; i + 4 <= half; i += 4) {
    double x[4], v[4];
    for (int l = 0; l < 4; ++l) x[l] = arg(i + l);
    BesselI0x4(x, v);
    for (int l = 0; l < 4; ++l) w[i + l] = w[n - 1 - (i + l)] = v[l] / i0b;
  }
  for (; i < half; ++i) w[i] = w[n - 1 - i] = BesselI0(arg(i)) / i0b;
}

// One Kaiser window of a size and beta with what its two normalisations need.
struct KaiserWindow {
  int32_t n = 0;
  double beta = 0.0;
  std::vector<double> weights;
  double rmsNorm = 0.0;            // sqrt(mean of the squared weights)
  std::once_flag meanOnce;
  std::vector<float> meanWeights;  // single-precision weights scaled to a mean of 1
};

// The analyzers window every block of a test with the same few windows, so
// each is computed once and the last few are kept (bounded: the largest is
// 2 MiB). Guarded, as windows may be asked for from more than one thread.
std::shared_ptr<KaiserWindow> CachedKaiser(int32_t n, double beta) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<KaiserWindow>> kept;  // most recent last
  constexpr size_t kKept = 12;
  {
    std::lock_guard lock(mutex);
    for (size_t i = 0; i < kept.size(); ++i)
      if (kept[i]->n == n && std::memcmp(&kept[i]->beta, &beta, sizeof beta) == 0) {
        auto hit = kept[i];
        kept.erase(kept.begin() + std::ptrdiff_t(i));
        kept.push_back(hit);
        return hit;
      }
  }
  auto made = std::make_shared<KaiserWindow>();
  made->n = n;
  made->beta = beta;
  made->weights.resize(size_t(n));
  KaiserWeights(made->weights.data(), n, beta);
  double sumSq = 0.0;
  for (int32_t i = 0; i < n; ++i) sumSq += made->weights[size_t(i)] * made->weights[size_t(i)];
  made->rmsNorm = std::sqrt(sumSq / double(n));
  std::lock_guard lock(mutex);
  if (kept.size() >= kKept) kept.erase(kept.begin());
  kept.push_back(made);
  return made;
}

template <typename T>
void KaiserWindowRmsImpl(T* block, int32_t n, double beta) {
  if (n <= 0) return;
  const auto window = CachedKaiser(n, beta);
  const double* w = window->weights.data();
  ScaleByWeights(block, w, n, window->rmsNorm);
}

bool IsTransformSize(int32_t n) { return n >= 8 && tsaa::fft::IsSupportedRealSize(size_t(n)); }

// Bin k's amplitude from its transform value: the power rounded to single
// precision, its root scaled by 2 / n.
inline float BinAmplitude(const double* x, int32_t k, double scale) {
  const float p = float(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
  return float(scale * std::sqrt(double(p)));
}

#if defined(__x86_64__) || defined(__i386__)
// Bins from k up to end four at a time, each exactly as BinAmplitude: the
// same products, sums, roundings and correctly rounded root. Returns the
// first bin not done.
__attribute__((target("avx2"))) int32_t BinAmplitudesAvx2(const double* x, int32_t k, int32_t end, double scale,
                                                            float* out) {
  const __m256d s = _mm256_set1_pd(scale);
  for (; k + 4 <= end; k += 4) {
    const __m256d a = _mm256_loadu_pd(x + 2 * k), b = _mm256_loadu_pd(x + 2 * k + 4);
    // re^2 + im^2 of bins k, k+2, k+1, k+3, put back in order.
    const __m256d sums = _mm256_permute4x64_pd(_mm256_hadd_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b)), 0xD8);
    const __m256d p = _mm256_cvtps_pd(_mm256_cvtpd_ps(sums));
    _mm_storeu_ps(out + k, _mm256_cvtpd_ps(_mm256_mul_pd(s, _mm256_sqrt_pd(p))));
  }
  return k;
}
#endif

// Amplitudes from the real transform held in place in `x` (n + 2 doubles).
// Only bins 0 ... last are written (all of them for last >= n / 2).
void AmplitudesFromTransform(const double* x, int32_t n, float* out, int32_t last) {
  const int32_t h = n / 2;
  const double dn = double(n);
  const double scale = 2.0 / dn;
  out[0] = float(x[0] / dn);
  const int32_t end = std::min(h, last + 1);
  int32_t k = 1;
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) k = BinAmplitudesAvx2(x, k, end, scale, out);
#endif
  for (; k < end; ++k) out[k] = BinAmplitude(x, k, scale);
  if (last >= h) out[h] = float(x[2 * h] / dn);
}

void AmplitudesFromTransform(const double* x, int32_t n, float* out) { AmplitudesFromTransform(x, n, out, n / 2); }

// Transforms the n doubles at the front of `work` (n + 2 doubles) in place.
void TransformInPlace(double* work, int32_t n) {
  tsaa::fft::RealForward(std::span<const double>(work, size_t(n)),
                         std::span<std::complex<double>>(reinterpret_cast<std::complex<double>*>(work),
                                                         size_t(n / 2 + 1)));
}

}  // namespace

void KaiserWindowRms(double* block, int32_t n, double beta) { KaiserWindowRmsImpl(block, n, beta); }
void KaiserWindowRms(float* block, int32_t n, double beta) { KaiserWindowRmsImpl(block, n, beta); }

void KaiserWindowMean(float* weights, int32_t n, double beta) {
  if (n <= 0) return;
  const auto window = CachedKaiser(n, beta);
  std::call_once(window->meanOnce, [&] {
    std::vector<float>& m = window->meanWeights;
    m.resize(size_t(n));
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      m[size_t(i)] = float(window->weights[size_t(i)]);
      sum += m[size_t(i)];
    }
    const double scale = double(n) / sum;
    for (int32_t i = 0; i < n; ++i) m[size_t(i)] = float(double(m[size_t(i)]) * scale);
  });
  std::copy_n(window->meanWeights.data(), n, weights);
}

void AmplitudeSpectrumInPlace(double* work, int32_t n, float* out, int32_t last) {
  if (!IsTransformSize(n)) return;
  TransformInPlace(work, n);
  AmplitudesFromTransform(work, n, out, last);
}

void AmplitudeSpectrumInPlace(double* work, int32_t n, float* out) { AmplitudeSpectrumInPlace(work, n, out, n / 2); }

namespace {

// The block copied into a work area of its own, which is then transformed in place.
template <typename T>
void AmplitudeSpectrumOfCopy(const T* block, int32_t n, float* out) {
  if (!IsTransformSize(n)) return;
  auto work = std::make_unique_for_overwrite<double[]>(size_t(n) + 2);
  std::copy_n(block, n, work.get());
  AmplitudeSpectrumInPlace(work.get(), n, out);
}

}  // namespace

void AmplitudeSpectrum(const double* block, int32_t n, float* out) { AmplitudeSpectrumOfCopy(block, n, out); }

void AmplitudeSpectrum(const float* block, int32_t n, float* out) { AmplitudeSpectrumOfCopy(block, n, out); }

void BlockSpectrum(int32_t n, const float* samples, double beta, bool inDb, float* out) {
  g_grid.fftSize = n;
  if (!IsTransformSize(n)) return;
  auto work = std::make_unique_for_overwrite<double[]>(size_t(n) + 2);
  std::copy_n(samples, n, work.get());
  KaiserWindowRms(work.get(), n, beta);
  TransformInPlace(work.get(), n);
  AmplitudesFromTransform(work.get(), n, out);
  if (inDb)
    for (int32_t k = 0; k <= n / 2; ++k) out[k] = ToDb(out[k]);
}

void AveragedSpectrum(const float* left, const float* right, int32_t n, int32_t step, int32_t fftSize,
                      double beta, float* outLeft, float* outRight) {
  if (!IsTransformSize(fftSize)) return;
  const int32_t bins = fftSize / 2 + 1;
  const int32_t segments = n < fftSize ? 0 : (step > 0 ? (n - fftSize) / step + 1 : 1);
  if (segments <= 0) {
    // Too short for one segment: nothing was measured.
    std::fill_n(outLeft, bins, -400.0f);
    std::fill_n(outRight, bins, -400.0f);
    return;
  }
  auto window = std::make_unique_for_overwrite<float[]>(size_t(fftSize));
  KaiserWindowMean(window.get(), fftSize, beta);
  auto work = std::make_unique_for_overwrite<double[]>(size_t(fftSize) + 2);
  auto amp = std::make_unique_for_overwrite<float[]>(size_t(bins));
  auto acc = std::make_unique_for_overwrite<double[]>(size_t(bins));
  const float* channels[2] = {left, right};
  float* outs[2] = {outLeft, outRight};
  for (int c = 0; c < 2; ++c) {
    std::fill_n(acc.get(), bins, 0.0);
    for (int32_t s = 0; s < segments; ++s) {
      const float* seg = channels[c] + size_t(s) * size_t(step > 0 ? step : 0);
      WindowedCopyMean(seg, window.get(), fftSize, work.get());
      TransformInPlace(work.get(), fftSize);
      AmplitudesFromTransform(work.get(), fftSize, amp.get());
      AddAmplitudes(acc.get(), amp.get(), bins);
    }
    for (int32_t k = 0; k < bins; ++k) outs[c][k] = ToDb(float(acc[k] / double(segments)));
  }
}

float BandPower(const float* a, int32_t n, double fLow, double fHigh, double sampleRate) {
  const int32_t h = n / 2;
  if (n < 2 || !(sampleRate > 0.0)) return 0.0f;
  // Bin indices bounded before the integer conversion, so no input can overflow it.
  auto bin = [&](double f) {
    const double k = std::trunc(double(n) * f / sampleRate);
    if (!(k > 0.0)) return int64_t(0);
    return k > double(h + 1) ? int64_t(h + 1) : int64_t(k);
  };
  int64_t k0 = bin(fLow);
  int64_t k1 = std::min<int64_t>(bin(fHigh) + 1, h + 1);
  float sum = 0.0f;
  if (k0 == 0) {
    sum = 2.0f * a[0] * a[0];
    k0 = 1;
  }
  for (int64_t k = k0; k < k1; ++k) sum += a[k] * a[k];
  if (k1 == h + 1) sum += a[h] * a[h];
  return sum / 2.0f;
}

namespace {

// SpectrumAt on a given grid, inlined into the peak walks.
inline float SpectrumOnGrid(const float* s, double frequency, int32_t n, float sampleRate) {
  const int32_t h = n / 2;
  if (h < 1) return s[0];
  const float bw = sampleRate / float(n);
  const float p = float(frequency / double(bw));
  if (!(p >= 0.0f)) return s[0];
  if (p >= float(h + 1)) return s[h];
  const int32_t k = int32_t(p);
  if (k <= 1) return s[k];
  if (k > h) return s[h];
  if (k >= h - 1) return s[k];
  const double d0 = double(p) - (k - 1), d1 = double(p) - k, d2 = double(p) - (k + 1),
               d3 = double(p) - (k + 2);
  return float(double(s[k]) * d0 * d2 * d3 / 2.0 - double(s[k - 1]) * d1 * d2 * d3 / 6.0 -
               double(s[k + 1]) * d0 * d1 * d3 / 2.0 + double(s[k + 2]) * d0 * d1 * d2 / 6.0);
}

}  // namespace

float SpectrumAt(const float* s, double frequency) {
  return SpectrumOnGrid(s, frequency, g_grid.fftSize, g_grid.sampleRate);
}

namespace {

// The cubic SpectrumOnGrid reads between bins k and k + 1, as a function of
// x = p - k (the same polynomial, written once more to bound it).
struct BinCubic {
  double sm, s0, s1, s2;
  double a3, a2, a1;  // its x^3, x^2 and x coefficients
  double size;        // the sum of the four bins' magnitudes

  BinCubic(const float* s, int32_t k)
      : sm(s[k - 1]), s0(s[k]), s1(s[k + 1]), s2(s[k + 2]),
        a3(s0 / 2.0 - sm / 6.0 - s1 / 2.0 + s2 / 6.0), a2(-s0 + sm / 2.0 + s1 / 2.0),
        a1(-s0 / 2.0 - sm / 3.0 + s1 - s2 / 6.0),
        size(std::fabs(sm) + std::fabs(s0) + std::fabs(s1) + std::fabs(s2)) {}

  double At(double x) const {
    const double d0 = x + 1.0, d1 = x, d2 = x - 1.0, d3 = x - 2.0;
    return s0 * d0 * d2 * d3 / 2.0 - sm * d1 * d2 * d3 / 6.0 - s1 * d0 * d1 * d3 / 2.0 + s2 * d0 * d1 * d2 / 6.0;
  }

  // Above every value SpectrumOnGrid gives for x in [xa, xb]: the cubic's
  // largest value there (at an end or where its slope is zero) plus far more
  // than the rounding of either evaluation (NaN when a bin is not finite).
  double Bound(double xa, double xb) const {
    double top = std::max(At(xa), At(xb));
    // The slope 3 a3 x^2 + 2 a2 x + a1, its roots found without cancellation.
    const double qa = 3.0 * a3, qb = 2.0 * a2, disc = qb * qb - 4.0 * qa * a1;
    if (disc >= 0.0) {
      const double q = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
      for (double x : {q / qa, a1 / q})
        if (x > xa && x < xb) top = std::max(top, At(x));
    }
    return top + 1e-6 * (std::fabs(top) + size);
  }
};

// Steps of a peak walk taken together.
constexpr int32_t kWalkRun = 64;
// Fewest steps bounded together.
constexpr int32_t kBoundRun = 8;

struct Peak {
  float frequency;
  float value;
};

// The walk of PeakLevelNear/PeakFrequencyNear: f0 first, then f from
// f0(1-span) while below f0(1+span), multiplied by (1+step) and rounded each
// time; the first of the largest values wins. Steps that stay below the
// largest value read so far cannot win and are not read: a run of steps whose
// bins are all low, or steps between the same two bins whose cubic stays
// below it (bounded together, halved where the bound does not settle it).
// The peak found and its value are the full walk's.
class PeakWalker {
 public:
  PeakWalker(const float* s, float f0)
      : s_(s), n_(g_grid.fftSize), rate_(g_grid.sampleRate), bw_(rate_ / float(n_)),
        best_{f0, SpectrumOnGrid(s, f0, n_, rate_)} {}

  Peak Walk(float f0, float span, float step) {
    const int32_t h = n_ / 2;
    const double limit = double(f0) * (1.0 + double(span));
    const double factor = 1.0 + double(step);
    float f = float(double(f0) * (1.0 - double(span)));
    bool more = double(f) < limit;
    while (more) {
      int32_t m = 0;
      while (more && m < kWalkRun) {
        fs_[m] = f;
        // Where SpectrumOnGrid reads the cubic between bins k and k + 1.
        ps_[m++] = float(double(f) / double(bw_));
        const float next = float(double(f) * factor);
        more = next > f && double(next) < limit;  // a step too small to move f would never end
        f = next;
      }
      if (RunCannotWin(m)) continue;
      int32_t i = 0;
      while (i < m) {
        const float p = ps_[i];
        if (h < 4 || !(p >= 0.0f && p < float(h + 1)) || int32_t(p) < 2 || int32_t(p) >= h - 1) {
          Read(i++);
          continue;
        }
        // The bin steps rise through (p never falls as f rises).
        const int32_t k = int32_t(p);
        int32_t j = m;
        if (!(ps_[m - 1] < float(k + 1))) {
          j = i + 1;
          while (j < m && ps_[j] >= float(k) && ps_[j] < float(k + 1)) ++j;
        }
        if (j - i < 2 * kBoundRun)
          for (; i < j; ++i) Read(i);
        else
          Visit(BinCubic(s_, k), k, i, j);
        i = j;
      }
    }
    return best_;
  }

 private:
  void Read(int32_t i) {
    const float v = SpectrumOnGrid(s_, fs_[i], n_, rate_);
    if (v > best_.value) best_ = {fs_[i], v};
  }

  // Whether every step of the run reads below the largest value so far:
  // between bins 2 and h - 2 the cubic is a sum of four bins weighted by at
  // most 1.25 in magnitude in all, so it stays within 1.25 times the largest
  // bin it reads (1.3 leaves room for the rounding).
  bool RunCannotWin(int32_t m) const {
    const int32_t h = n_ / 2;
    const float pa = ps_[0], pb = ps_[m - 1];
    if (h < 4 || !(pa >= 0.0f && pb < float(h + 1)) || int32_t(pa) < 2 || int32_t(pb) >= h - 1) return false;
    double most = 0.0, sum = 0.0;
    for (int32_t k = int32_t(pa) - 1; k <= int32_t(pb) + 2; ++k) {
      const double a = std::fabs(double(s_[k]));
      most = std::max(most, a);
      sum += a;
    }
    return std::isfinite(sum) && 1.3 * most < double(best_.value);
  }

  void Visit(const BinCubic& cubic, int32_t k, int32_t i, int32_t j) {
    if (cubic.Bound(double(ps_[i]) - k, double(ps_[j - 1]) - k) < double(best_.value)) return;
    if (j - i <= kBoundRun) {
      for (; i < j; ++i) Read(i);
      return;
    }
    const int32_t mid = i + (j - i) / 2;
    Visit(cubic, k, i, mid);
    Visit(cubic, k, mid, j);
  }

  const float* s_;
  int32_t n_;
  float rate_;
  float bw_;
  Peak best_;
  float fs_[kWalkRun], ps_[kWalkRun];
};

Peak PeakWalk(const float* s, float f0, float span, float step) { return PeakWalker(s, f0).Walk(f0, span, step); }

}  // namespace

float PeakLevelNear(const float* s, float f0, float span, float step) { return PeakWalk(s, f0, span, step).value; }

float PeakFrequencyNear(const float* s, float f0, float span, float step) {
  return PeakWalk(s, f0, span, step).frequency;
}

namespace {
constexpr double kAwF[17] = {-2,   -1,   0,    20,    30,   50,     90,     200,   400,
                             850,  2000, 2500, 7000,  20000, 200000, 201000, 202000};
constexpr double kAwDb[17] = {-80, -80, -80, -50, -40, -30, -20, -10, -4.5,
                              0,   2.3, 2.5, 0,   -9,  -80, -80, -80};
}  // namespace

float AWeightingDb(double frequency) {
  if (!(frequency >= 0.0) || frequency >= 200000.0) return -80.0f;
  int k = 2;
  while (k + 1 < 17 && kAwF[k + 1] <= frequency) ++k;
  // Lagrange through points k-1 .. k+2; at a table point every other term is
  // multiplied by an exact zero, so the table value comes back unchanged.
  double sum = 0.0;
  for (int j = k - 1; j <= k + 2; ++j) {
    double term = kAwDb[j];
    for (int m = k - 1; m <= k + 2; ++m)
      if (m != j) term *= (frequency - kAwF[m]) / (kAwF[j] - kAwF[m]);
    sum += term;
  }
  return float(sum);
}

double IecAWeightingGain(double frequency) { return tsaa::IecAWeightingGain(frequency); }

void AWeightingTable(float sampleRate, bool legacy, float* gains) {
  const float factor = sampleRate / 65536.0f;
  for (int32_t i = 0; i <= 32768; ++i) {
    const double f = double(i) * double(factor);
    gains[i] = legacy ? FromDb(AWeightingDb(f)) : float(IecAWeightingGain(f));
  }
}

float CurveAt(const ResponseCurves& rc, float frequency) {
  const float* y = rc.selected;
  if (!y || !rc.freq || rc.count <= 0) return 0.0f;
  const int32_t n = rc.count;
  if (frequency > rc.freq[n - 1]) return y[n - 1];
  int32_t i = 0;
  while (i < n && !(rc.freq[i] >= frequency)) ++i;
  if (i >= n) return y[n - 1];
  if (i == 0) return y[0];
  const double f0 = rc.freq[i - 1], f1 = rc.freq[i];
  const double t = (double(frequency) - f0) / (f1 - f0);
  return float(double(y[i - 1]) + t * (double(y[i]) - double(y[i - 1])));
}

CurveRange CurveMinMax(const ResponseCurves& rc, float fLow, float fHigh) {
  // A band without a point has no extremes: NaN, never a pair of numbers.
  const float none = std::numeric_limits<float>::quiet_NaN();
  CurveRange r{none, none};
  const float* y = rc.selected;
  if (!y || !rc.freq) return r;
  int32_t i = 0;
  while (i < rc.count && !(rc.freq[i] >= fLow)) ++i;
  bool any = false;
  for (; i < rc.count && rc.freq[i] < fHigh; ++i) {
    r.max = any ? std::max(r.max, y[i]) : y[i];
    r.min = any ? std::min(r.min, y[i]) : y[i];
    any = true;
  }
  return r;
}

}  // namespace tsaa::lib
