#include "signal/fft.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace tsaa::fft {

namespace {

constexpr std::size_t kMaxSize = std::size_t(1) << 22;

bool IsPow2(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// e^{-j 2 pi k / n} for k < n/2, each value from its own cos/sin call so the
// table carries no accumulated rounding.
struct Twiddles {
  std::vector<double> re, im;
};

const Twiddles& TwiddlesFor(std::size_t n) {
  static std::map<std::size_t, std::unique_ptr<Twiddles>> cache;
  auto& slot = cache[n];
  if (!slot) {
    slot = std::make_unique<Twiddles>();
    const std::size_t h = n / 2;
    slot->re.resize(h);
    slot->im.resize(h);
    for (std::size_t k = 0; k < h; ++k) {
      const double a = 2.0 * std::numbers::pi * double(k) / double(n);
      slot->re[k] = std::cos(a);
      slot->im[k] = -std::sin(a);
    }
  }
  return *slot;
}

void BitReverse(double* d, std::size_t n) {
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(d[2 * i], d[2 * j]);
      std::swap(d[2 * i + 1], d[2 * j + 1]);
    }
  }
}

// Radix-2 decimation in time; sign -1 forward, +1 inverse.
void Transform(double* d, std::size_t n, int sign) {
  if (n < 2) return;
  BitReverse(d, n);
  const Twiddles& tw = TwiddlesFor(n);
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    const std::size_t stride = n / len;
    for (std::size_t base = 0; base < n; base += len) {
      for (std::size_t k = 0; k < half; ++k) {
        const double wr = tw.re[k * stride];
        const double wi = sign < 0 ? tw.im[k * stride] : -tw.im[k * stride];
        double* a = d + 2 * (base + k);
        double* b = d + 2 * (base + k + half);
        const double tr = b[0] * wr - b[1] * wi;
        const double ti = b[0] * wi + b[1] * wr;
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
      }
    }
  }
}

}  // namespace

bool IsSupportedComplexSize(std::size_t n) { return IsPow2(n) && n >= 2 && n <= kMaxSize; }
bool IsSupportedRealSize(std::size_t n) { return IsPow2(n) && n >= 4 && n <= kMaxSize; }

void Forward(std::span<std::complex<double>> data) {
  Transform(reinterpret_cast<double*>(data.data()), data.size(), -1);
}

void Inverse(std::span<std::complex<double>> data) {
  Transform(reinterpret_cast<double*>(data.data()), data.size(), +1);
}

void RealForward(std::span<const double> in, std::span<std::complex<double>> out) {
  const std::size_t n = in.size();
  const std::size_t m = n / 2;
  double* z = reinterpret_cast<double*>(out.data());
  if (static_cast<const void*>(in.data()) != static_cast<void*>(z))
    std::memmove(z, in.data(), n * sizeof(double));
  Transform(z, m, -1);
  const Twiddles& tw = TwiddlesFor(n);
  // Split the half-size transform of the even/odd packed samples into the
  // spectrum of the real signal; bins k and m-k are computed together.
  const double r0 = z[0], i0 = z[1];
  z[0] = r0 + i0;
  z[1] = 0.0;
  z[2 * m] = r0 - i0;
  z[2 * m + 1] = 0.0;
  for (std::size_t k = 1; k <= m / 2; ++k) {
    const std::size_t j = m - k;
    const double ar = z[2 * k], ai = z[2 * k + 1];
    const double br = z[2 * j], bi = z[2 * j + 1];
    // E = (Z_k + conj Z_j)/2, O = (Z_k - conj Z_j)/(2j)
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
    const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
    const double wr = tw.re[k], wi = tw.im[k];
    const double tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
    z[2 * k] = er + tr;
    z[2 * k + 1] = ei + ti;
    // X_{m-k} = conj(E) - conj(w_k * O) ... using w_{m-k} = -conj(w_k)
    z[2 * j] = er - tr;
    z[2 * j + 1] = -(ei - ti);
  }
}

void RealInverse(std::span<const std::complex<double>> in, std::span<double> out) {
  const std::size_t n = out.size();
  const std::size_t m = n / 2;
  const double* x = reinterpret_cast<const double*>(in.data());
  double* z = out.data();
  const Twiddles& tw = TwiddlesFor(n);
  const double x0 = x[0], xm = x[2 * m];
  // Build Z_k = (X_k + conj X_{m-k}) + j e^{+j 2 pi k/N} (X_k - conj X_{m-k});
  // the unscaled half-size inverse then yields N times the packed samples.
  for (std::size_t k = 1; k <= m / 2; ++k) {
    const std::size_t j = m - k;
    const double ar = x[2 * k], ai = x[2 * k + 1];
    const double br = x[2 * j], bi = x[2 * j + 1];
    const double er = ar + br, ei = ai - bi;
    const double dr = ar - br, di = ai + bi;
    const double wr = tw.re[k], wi = -tw.im[k];  // e^{+j 2 pi k / N}
    const double pr = dr * wr - di * wi, pi = dr * wi + di * wr;
    // j * p = (-pi, pr)
    const double zkr = er - pi, zki = ei + pr;
    // Z_{m-k}: E' = conj(E), D' = -conj(D), w_{m-k}^+ = -conj(w_k^+)
    // => p' = conj(p), Z_j = conj(E) + j*conj(p)
    const double zjr = er + pi, zji = -ei + pr;
    z[2 * k] = zkr;
    z[2 * k + 1] = zki;
    z[2 * j] = zjr;
    z[2 * j + 1] = zji;
  }
  z[0] = x0 + xm;
  z[1] = x0 - xm;
  Transform(z, m, +1);
}

}  // namespace tsaa::fft
