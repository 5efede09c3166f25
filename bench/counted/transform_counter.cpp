// SPDX-License-Identifier: GPL-3.0-or-later
// Built into a copy of the measurement library for the benchmarks only: the
// linker routes the library's calls of the two real transforms through these
// wrappers (--wrap), which count them by size before calling the real ones.
#include <complex>
#include <cstdint>
#include <span>

namespace {
uint64_t g_forward[32];
uint64_t g_inverse[32];
}  // namespace

#define TSAA_REAL_FORWARD _ZN4tsaa3fft11RealForwardESt4spanIKdLm18446744073709551615EES1_ISt7complexIdELm18446744073709551615EE
#define TSAA_REAL_INVERSE _ZN4tsaa3fft11RealInverseESt4spanIKSt7complexIdELm18446744073709551615EES1_IdLm18446744073709551615EE
#define TSAA_JOIN2(a, b) a##b
#define TSAA_JOIN(a, b) TSAA_JOIN2(a, b)

extern "C" {

void TSAA_JOIN(__real_, TSAA_REAL_FORWARD)(std::span<const double> in, std::span<std::complex<double>> out);
void TSAA_JOIN(__real_, TSAA_REAL_INVERSE)(std::span<const std::complex<double>> in, std::span<double> out);

void TSAA_JOIN(__wrap_, TSAA_REAL_FORWARD)(std::span<const double> in, std::span<std::complex<double>> out) {
  if (in.size() > 0) ++g_forward[__builtin_ctzll(in.size()) & 31];
  TSAA_JOIN(__real_, TSAA_REAL_FORWARD)(in, out);
}

void TSAA_JOIN(__wrap_, TSAA_REAL_INVERSE)(std::span<const std::complex<double>> in, std::span<double> out) {
  if (out.size() > 0) ++g_inverse[__builtin_ctzll(out.size()) & 31];
  TSAA_JOIN(__real_, TSAA_REAL_INVERSE)(in, out);
}

// Copies the counts (index: log2 of the size) and clears them.
__attribute__((visibility("default"))) void TsaaBenchTakeTransformCounts(uint64_t* forward, uint64_t* inverse) {
  for (int i = 0; i < 32; ++i) {
    forward[i] = g_forward[i];
    inverse[i] = g_inverse[i];
    g_forward[i] = g_inverse[i] = 0;
  }
}

}  // extern "C"
