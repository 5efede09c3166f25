// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using cd = std::complex<double>;
using cld = std::complex<long double>;

// Deterministic for a given seed; real and imaginary parts are uniform in [-1, 1).
std::vector<cd> RandomComplex(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cd> v(n);
  for (auto& x : v) x = {u(rng), u(rng)};
  return v;
}

// The DFT in long double, sign -1 forward, +1 inverse, for the given bins.
// The angle index is reduced modulo n exactly, so the reference holds at large n.
std::vector<cld> DftBins(const std::vector<cd>& x, const std::vector<size_t>& bins, int sign) {
  const size_t n = x.size();
  std::vector<cld> root(n);
  // Precomputes the n roots once; each bin then costs n multiply-adds, which is why large sizes
  // check only a few bins.
  for (size_t m = 0; m < n; ++m) {
    const long double a = 2.0L * std::numbers::pi_v<long double> * (long double)m / (long double)n;
    root[m] = cld(std::cos(a), sign * std::sin(a));
  }
  std::vector<cld> out;
  for (size_t k : bins) {
    cld sum = 0;
    // m advances by k modulo n each step, so it equals (i·k) mod n without ever forming the
    // product.
    for (size_t i = 0, m = 0; i < n; ++i, m = (m + k) % n) sum += cld(x[i].real(), x[i].imag()) * root[m];
    out.push_back(sum);
  }
  return out;
}

// Largest error over the given bins relative to the largest reference magnitude.
double RelError(const std::vector<cd>& got, const std::vector<cd>& x, const std::vector<size_t>& bins,
                int sign) {
  // Errors are scaled by the largest reference magnitude, not per bin, so bins near zero do not
  // inflate the result.
  const auto ref = DftBins(x, bins, sign);
  long double maxRef = 0, maxErr = 0;
  for (size_t j = 0; j < bins.size(); ++j) {
    maxRef = std::max(maxRef, std::abs(ref[j]));
    maxErr = std::max(maxErr, std::abs(cld(got[bins[j]].real(), got[bins[j]].imag()) - ref[j]));
  }
  return double(maxErr / maxRef);
}

std::vector<size_t> AllBins(size_t n) {
  std::vector<size_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = i;
  return b;
}

// Fourteen bins at the edges, the quarters, the third and around Nyquist; for n = 16384 these
// include 4095, 4096, 5461, 8191 and 8192.
std::vector<size_t> SomeBins(size_t n) {
  return {0, 1, 2, 3, 7, n / 4 - 1, n / 4, n / 3, n / 2 - 1, n / 2, n / 2 + 1, 3 * n / 4, n - 2, n - 1};
}

TEST(Fft, ComplexMatchesDirectDftAtSmallSizes) {
  // Powers of two from 2 to 1024, each seeded with its own size.
  for (size_t n = 2; n <= 1024; n *= 2) {
    const auto x = RandomComplex(n, unsigned(n));
    auto f = x, g = x;
    tsaa::fft::Forward(f);
    tsaa::fft::Inverse(g);
    // Forward is checked against sign -1 and Inverse against sign +1 with no 1/n scaling.
    EXPECT_LT(RelError(f, x, AllBins(n), -1), 2e-15) << n;
    EXPECT_LT(RelError(g, x, AllBins(n), +1), 2e-15) << n;
  }
}

TEST(Fft, ComplexMatchesDirectDftBinsAtLargeSizes) {
  // 2^14, 2^17 and 2^21 points.
  for (size_t n : {size_t(1) << 14, size_t(1) << 17, size_t(1) << 21}) {
    const auto x = RandomComplex(n, 7);
    auto f = x;
    tsaa::fft::Forward(f);
    const double err = RelError(f, x, SomeBins(n), -1);
    EXPECT_LT(err, 3e-15) << n;
    // Round trip returns n times the input.
    tsaa::fft::Inverse(f);
    double maxErr = 0;
    for (size_t i = 0; i < n; ++i) maxErr = std::max(maxErr, std::abs(f[i] / double(n) - x[i]));
    EXPECT_LT(maxErr, 5e-15) << n;
  }
}

TEST(Fft, RealTransformsMatchComplexAndRoundTrip) {
  // n takes the values 4, 32, 256, 2048, 16384, 131072 and 1048576; the next step, 2^23, is past
  // the limit.
  for (size_t n = 4; n <= (size_t(1) << 21); n *= 8) {
    auto c = RandomComplex(n, 3);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = c[i].real();
      // The complex copy gets the same real samples with zero imaginary parts, so its first n / 2
      // + 1 bins are the reference.
      c[i] = {x[i], 0.0};
    }
    tsaa::fft::Forward(c);
    std::vector<cd> r(n / 2 + 1);
    tsaa::fft::RealForward(x, r);
    double maxRef = 0, maxErr = 0;
    for (size_t k = 0; k <= n / 2; ++k) {
      maxRef = std::max(maxRef, std::abs(c[k]));
      maxErr = std::max(maxErr, std::abs(r[k] - c[k]));
    }
    EXPECT_LT(maxErr / maxRef, 3e-15) << n;
    // The DC and Nyquist bins of a real input must have an imaginary part of exactly zero.
    EXPECT_EQ(r[0].imag(), 0.0);
    EXPECT_EQ(r[n / 2].imag(), 0.0);

    // In place: the real buffer of n + 2 doubles holds the spectrum afterwards.
    std::vector<double> buf(n + 2);
    std::copy(x.begin(), x.end(), buf.begin());
    // n + 2 doubles hold exactly n / 2 + 1 complex values, so the output overlaps the input it is
    // computed from.
    auto* spectrum = reinterpret_cast<cd*>(buf.data());
    tsaa::fft::RealForward(std::span<const double>(buf.data(), n), std::span<cd>(spectrum, n / 2 + 1));
    // Checks every (1 + n/64)-th bin for exact equality with the out-of-place result; at n = 4 the
    // stride is 1, so every bin is checked.
    for (size_t k = 0; k <= n / 2; k += 1 + n / 64) ASSERT_EQ(spectrum[k], r[k]) << n << " " << k;
    // Transforms back into the same buffer; the result is n times the input, hence the division
    // below.
    tsaa::fft::RealInverse(std::span<const cd>(spectrum, n / 2 + 1), std::span<double>(buf.data(), n));
    double rt = 0;
    for (size_t i = 0; i < n; ++i) rt = std::max(rt, std::fabs(buf[i] / double(n) - x[i]));
    EXPECT_LT(rt, 5e-15) << n;
  }
}

// The AVX2 and the baseline kernels do the same arithmetic in the same order.
TEST(Fft, BaselineKernelsGiveTheSameBits) {
  for (size_t n : {size_t(8), size_t(64), size_t(128), size_t(1) << 11, size_t(1) << 13, size_t(1) << 16}) {
    auto c = RandomComplex(n, 11);
    std::vector<double> x(n);
    // The imaginary parts serve as the real input, independent of the complex inputs' real parts.
    for (size_t i = 0; i < n; ++i) x[i] = c[i].imag();
    auto c2 = c, d = c, d2 = c;
    std::vector<cd> r1(n / 2 + 1), r2(n / 2 + 1);
    std::vector<double> y1(n), y2(n);
    tsaa::fft::Forward(c);
    tsaa::fft::Inverse(d);
    tsaa::fft::RealForward(x, r1);
    tsaa::fft::RealInverse(r1, y1);
    // Switches to the baseline kernels for the second run; resetting it afterwards keeps later
    // tests on the default kernels.
    tsaa::fft::UseBaselineKernels(true);
    tsaa::fft::Forward(c2);
    tsaa::fft::Inverse(d2);
    tsaa::fft::RealForward(x, r2);
    // Both inverse runs take r1, so they see identical input.
    tsaa::fft::RealInverse(r1, y2);
    tsaa::fft::UseBaselineKernels(false);
    // Exact vector equality: every bit must match, not just fall within a tolerance.
    EXPECT_EQ(c, c2) << n;
    EXPECT_EQ(d, d2) << n;
    EXPECT_EQ(r1, r2) << n;
    EXPECT_EQ(y1, y2) << n;
  }
}

// Real sizes accept 8 and 2^21 but reject 12 and 0; complex sizes accept 2 but reject 1.
TEST(Fft, SupportedSizes) {
  EXPECT_TRUE(tsaa::fft::IsSupportedRealSize(8));
  EXPECT_TRUE(tsaa::fft::IsSupportedRealSize(size_t(1) << 21));
  EXPECT_FALSE(tsaa::fft::IsSupportedRealSize(12));
  EXPECT_FALSE(tsaa::fft::IsSupportedRealSize(0));
  EXPECT_TRUE(tsaa::fft::IsSupportedComplexSize(2));
  EXPECT_FALSE(tsaa::fft::IsSupportedComplexSize(1));
}

}  // namespace
