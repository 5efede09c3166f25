// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fast Fourier transforms in double precision for power-of-two sizes.
//
// Conventions: forward X_k = sum_n x_n e^{-j 2 pi k n / N}; inverse uses e^{+j...}.
// No transform scales: Inverse(Forward(x)) = N * x. Complex values are
// std::complex<double>, i.e. interleaved (re, im) pairs.
// Sizes: complex transforms 2 .. 2^22 points, real transforms 4 .. 2^22 points
// (every power of two from 8 to 2^21 is the range the measurements use).
// Twiddle tables are built once per size and kept for the life of the process;
// they do not change any result. Not thread-safe on first use of a size.

#include <complex>
#include <cstddef>
#include <span>

namespace tsaa::fft {

// True when n is a power of two the transforms accept (complex: >= 2, real: >= 4).
bool IsSupportedComplexSize(std::size_t n);
bool IsSupportedRealSize(std::size_t n);

// In-place complex transforms of data.size() points.
void Forward(std::span<std::complex<double>> data);
void Inverse(std::span<std::complex<double>> data);

// Real forward transform: in has N samples, out receives the N/2 + 1 values
// X_0 .. X_{N/2} (X_0 and X_{N/2} have zero imaginary part). `out` may start
// at the same address as `in` (in-place use of an N + 2 double buffer).
void RealForward(std::span<const double> in, std::span<std::complex<double>> out);

// Inverse of RealForward, unscaled: in has N/2 + 1 values of a Hermitian
// spectrum (the imaginary parts of bins 0 and N/2 are ignored), out receives
// N real values equal to N times the signal. `out` may start at the same
// address as `in`.
void RealInverse(std::span<const std::complex<double>> in, std::span<double> out);

// Runs the baseline kernels even where the processor has AVX2 (both give the
// same bits; tests compare them).
void UseBaselineKernels(bool on);

}  // namespace tsaa::fft
