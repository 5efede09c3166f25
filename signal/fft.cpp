// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/fft.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace tsaa::fft {

namespace {

constexpr int kMaxLog2 = 22;
constexpr std::size_t kMaxSize = std::size_t(1) << kMaxLog2;
// Blocks up to this many points (64 KiB per split array) are transformed
// stage by stage; larger ones depth first.
constexpr std::size_t kDepthFirstLimit = 4096;

using std::size_t;

bool IsPow2(size_t n) { return n != 0 && (n & (n - 1)) == 0; }
bool IsPowerOf4(size_t n) { return IsPow2(n) && (__builtin_ctzll(n) % 2 == 0); }
int Log2(size_t n) { return __builtin_ctzll(n); }

// cos and sin of 2 pi k / L, each evaluated on an angle reduced to the first
// octant, so the tables are exact to the last bit or nearly and symmetric
// points (quarter turns, eighths) come out exactly.
void UnitRoot(size_t k, size_t L, double& c, double& s) {
  k %= L;
  if (L < 4) {
    c = k == 0 ? 1.0 : -1.0;
    s = 0.0;
    return;
  }
  const size_t quarter = L / 4;
  const size_t quad = k / quarter, r = k % quarter;
  double c0, s0;
  if (2 * r <= quarter) {
    const double a = 2.0 * std::numbers::pi * double(r) / double(L);
    c0 = std::cos(a);
    s0 = std::sin(a);
  } else {
    const double a = 2.0 * std::numbers::pi * double(quarter - r) / double(L);
    c0 = std::sin(a);
    s0 = std::cos(a);
  }
  switch (quad) {
    case 0: c = c0; s = s0; break;
    case 1: c = -s0; s = c0; break;
    case 2: c = -c0; s = -s0; break;
    default: c = s0; s = -c0; break;
  }
}

// Forward twiddles hold (cos, -sin) of the angle.
struct StageTwiddles {
  std::vector<double> c1, s1, c2, s2, c3, s3;
  explicit StageTwiddles(size_t L) {
    const size_t q = L / 4;
    c1.resize(q); s1.resize(q); c2.resize(q); s2.resize(q); c3.resize(q); s3.resize(q);
    for (size_t k = 0; k < q; ++k) {
      double c, s;
      UnitRoot(k, L, c, s);
      c1[k] = c; s1[k] = -s;
      UnitRoot(2 * k, L, c, s);
      c2[k] = c; s2[k] = -s;
      UnitRoot(3 * k, L, c, s);
      c3[k] = c; s3[k] = -s;
    }
  }
};

struct Radix2Twiddles {
  std::vector<double> c, s;
  explicit Radix2Twiddles(size_t L) : c(L / 2), s(L / 2) {
    for (size_t k = 0; k < L / 2; ++k) {
      double cc, ss;
      UnitRoot(k, L, cc, ss);
      c[k] = cc; s[k] = -ss;
    }
  }
};

// e^{-j 2 pi k / N} for k = 0 .. N/4, for the real-signal split of size N.
struct SplitTwiddles {
  std::vector<double> c, s;
  explicit SplitTwiddles(size_t n) : c(n / 4 + 1), s(n / 4 + 1) {
    for (size_t k = 0; k <= n / 4; ++k) {
      double cc, ss;
      UnitRoot(k, n, cc, ss);
      c[k] = cc; s[k] = -ss;
    }
  }
};

size_t ReverseBits(size_t i, int bits) {
  size_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
  return r;
}

// For n >= 64 points: the reversal of g over log2(n) - 6 bits, g < n / 64.
// The gathering first pass needs it once per four 16-point blocks.
struct BitReversal {
  std::vector<uint32_t> revQuarter;
  explicit BitReversal(size_t n) {
    if (n < 64) return;
    const int bits = Log2(n) - 6;
    revQuarter.resize(n / 64);
    for (size_t g = 0; g < revQuarter.size(); ++g) revQuarter[g] = uint32_t(ReverseBits(g, bits));
  }
};

// re[rev i] = src[2 i], im[rev i] = imSign * src[2 i + 1]: the plain copy for
// the sizes below the gathering pass's.
void ScatterReversedSmall(const double* src, double imSign, size_t n, double* re, double* im) {
  const int bits = Log2(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t r = ReverseBits(i, bits);
    re[r] = src[2 * i];
    im[r] = imSign * src[2 * i + 1];
  }
}

// Every table is built on first use of its size and kept; building is guarded
// so concurrent first uses do not race.
class Tables {
 public:
  const StageTwiddles& Stage(size_t L) const { return Get(stage_, L); }
  const Radix2Twiddles& Radix2(size_t L) const { return Get(radix2_, L); }
  const SplitTwiddles& Split(size_t n) const { return Get(split_, n); }
  const BitReversal& Reversal(size_t n) const { return Get(reversal_, n); }

 private:
  template <typename T>
  struct Slot {
    std::once_flag once;
    std::unique_ptr<T> value;
  };
  template <typename T>
  static const T& Get(Slot<T> (&slots)[kMaxLog2 + 2], size_t n) {
    auto& slot = slots[Log2(n)];
    std::call_once(slot.once, [&] { slot.value = std::make_unique<T>(n); });
    return *slot.value;
  }
  mutable Slot<StageTwiddles> stage_[kMaxLog2 + 2];
  mutable Slot<Radix2Twiddles> radix2_[kMaxLog2 + 2];
  mutable Slot<SplitTwiddles> split_[kMaxLog2 + 2];
  mutable Slot<BitReversal> reversal_[kMaxLog2 + 2];
};

const Tables& GetTables() {
  static Tables tables;
  return tables;
}

// Four-lane vectors: the compiler maps them to AVX registers where the kernels
// are built for AVX2 and to pairs of SSE2 registers otherwise. They never cross
// a non-inlined call, so the ABI note about them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double v4d __attribute__((vector_size(32)));
typedef long long v4i __attribute__((vector_size(32)));  // GCC's shuffle masks

// GCC and clang spell a lane shuffle differently.
#if defined(__clang__)
#define TSAA_SHUFFLE2(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#define TSAA_SHUFFLE1(a, ...) __builtin_shufflevector(a, a, __VA_ARGS__)
#else
#define TSAA_SHUFFLE2(a, b, ...) __builtin_shuffle(a, b, v4i{__VA_ARGS__})
#define TSAA_SHUFFLE1(a, ...) __builtin_shuffle(a, v4i{__VA_ARGS__})
#endif

namespace generic {
#include "signal/fft_kernels.inc"
}  // namespace generic

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define TSAA_FFT_AVX2 1
#pragma GCC push_options
// AVX2 for its one-instruction lane permutes; no FMA, which would change the
// rounding.
#pragma GCC target("avx2")
namespace avx2 {
#include "signal/fft_kernels.inc"
}  // namespace avx2
#pragma GCC pop_options
#endif

struct Kernels {
  void (*forward)(double*, double*, size_t, const Tables&);
  void (*forwardGathered)(const double*, double, size_t, const Tables&, double*, double*);
  void (*realForward)(const double*, const double*, size_t, const SplitTwiddles&, double*);
  void (*realInverse)(const double*, size_t, const SplitTwiddles&, double*);
};

std::atomic<bool> g_forceBaseline{false};

const Kernels& GetKernels() {
  static const Kernels baseline{generic::ForwardSplit, generic::ForwardGathered, generic::RealSplitForward,
                                generic::RealSplitInverse};
  static const Kernels best = [] {
#ifdef TSAA_FFT_AVX2
    if (__builtin_cpu_supports("avx2"))
      return Kernels{avx2::ForwardSplit, avx2::ForwardGathered, avx2::RealSplitForward, avx2::RealSplitInverse};
#endif
    return baseline;
  }();
  return g_forceBaseline.load(std::memory_order_relaxed) ? baseline : best;
}

// Work arrays for one call, each starting on a cache line so that no vector
// access straddles two. Freed at the end of the call; the allocator hands the
// same pages back on the next call of that size. Small sizes take one block
// for both (one allocation less per call, where that shows); large ones two,
// as before: one block twice the size would raise the allocator's threshold
// for returning memory to the system, and with it the program's peak.
struct Split {
  static constexpr size_t kOneBlockLimit = 4096;
  std::unique_ptr<double[]> block, block2;
  double* re;
  double* im;
  explicit Split(size_t n) {
    if (n <= kOneBlockLimit) {
      block = std::make_unique_for_overwrite<double[]>(2 * n + 8);
      re = AlignedStart(block.get());
      im = re + n;
    } else {
      block = std::make_unique_for_overwrite<double[]>(n + 8);
      block2 = std::make_unique_for_overwrite<double[]>(n + 8);
      re = AlignedStart(block.get());
      im = AlignedStart(block2.get());
    }
  }
  static double* AlignedStart(double* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + ((64 - address % 64) % 64) / sizeof(double);
  }
};

// Forward transform of n points given as interleaved (re, im) pairs (imaginary
// parts multiplied by imSign), into the split arrays w, natural order.
void ForwardInto(const double* src, double imSign, size_t n, Split& w) {
  const Tables& t = GetTables();
  if (n >= 64) {
    GetKernels().forwardGathered(src, imSign, n, t, w.re, w.im);
    return;
  }
  ScatterReversedSmall(src, imSign, n, w.re, w.im);
  if (n == 2) {
    const double ar = w.re[0], ai = w.im[0], br = w.re[1], bi = w.im[1];
    w.re[0] = ar + br; w.im[0] = ai + bi; w.re[1] = ar - br; w.im[1] = ai - bi;
    return;
  }
  GetKernels().forward(w.re, w.im, n, t);
}

void ComplexTransform(std::span<std::complex<double>> data, bool inverse) {
  const size_t n = data.size();
  if (n < 2) return;
  double* d = reinterpret_cast<double*>(data.data());
  // The inverse is the conjugate of the forward transform of the conjugate.
  const double sign = inverse ? -1.0 : 1.0;
  Split w(n);
  ForwardInto(d, sign, n, w);
  for (size_t i = 0; i < n; ++i) {
    d[2 * i] = w.re[i];
    d[2 * i + 1] = sign * w.im[i];
  }
}

// The split for fewer than 8 packed points, where the vector kernel does not fit.
void RealSplitForwardSmall(const double* re, const double* im, size_t m, const SplitTwiddles& t, double* out) {
  const double r0 = re[0], i0 = im[0];
  for (size_t k = 1; k <= m / 2; ++k) {
    const size_t j = m - k;
    const double ar = re[k], ai = im[k], br = re[j], bi = im[j];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
    const double orr = 0.5 * (ai + bi), oi = 0.5 * (br - ar);
    const double tr = orr * t.c[k] - oi * t.s[k], ti = orr * t.s[k] + oi * t.c[k];
    out[2 * k] = er + tr;
    out[2 * k + 1] = ei + ti;
    out[2 * j] = er - tr;
    out[2 * j + 1] = ti - ei;
  }
  out[0] = r0 + i0;
  out[1] = 0.0;
  out[2 * m] = r0 - i0;
  out[2 * m + 1] = 0.0;
}

}  // namespace

bool IsSupportedComplexSize(size_t n) { return IsPow2(n) && n >= 2 && n <= kMaxSize; }
bool IsSupportedRealSize(size_t n) { return IsPow2(n) && n >= 4 && n <= kMaxSize; }

void UseBaselineKernels(bool on) { g_forceBaseline.store(on, std::memory_order_relaxed); }

void Forward(std::span<std::complex<double>> data) { ComplexTransform(data, false); }
void Inverse(std::span<std::complex<double>> data) { ComplexTransform(data, true); }

void RealForward(std::span<const double> in, std::span<std::complex<double>> out) {
  const size_t n = in.size();
  if (n < 4) return;
  const size_t m = n / 2;
  Split w(m);
  // The packed samples z_i = x_2i + j x_2i+1 are read straight from the input;
  // `out` may share its memory, it is written only after this.
  ForwardInto(in.data(), 1.0, m, w);
  const SplitTwiddles& t = GetTables().Split(n);
  double* o = reinterpret_cast<double*>(out.data());
  if (m >= 8)
    GetKernels().realForward(w.re, w.im, m, t, o);
  else
    RealSplitForwardSmall(w.re, w.im, m, t, o);
}

void RealInverse(std::span<const std::complex<double>> in, std::span<double> out) {
  const size_t n = out.size();
  if (n < 4) return;
  const size_t m = n / 2;
  // The packed spectrum goes to `out` first (in place when `in` is there too),
  // then its transform to the work arrays.
  double* y = out.data();
  GetKernels().realInverse(reinterpret_cast<const double*>(in.data()), m, GetTables().Split(n), y);
  Split w(m);
  ForwardInto(y, 1.0, m, w);
  for (size_t i = 0; i < m; ++i) {
    y[2 * i] = w.re[i];
    y[2 * i + 1] = -w.im[i];
  }
}

}  // namespace tsaa::fft
