#include "signal/correlation.h"

#include <algorithm>

#include "signal/fft.h"

namespace tsaa {

namespace {

// Four template lengths per transform keep three quarters of each one useful.
size_t TransformSize(size_t pattern) {
  size_t n = 1024;
  while (n < 4 * pattern && n < (size_t(1) << 22)) n <<= 1;
  return n;
}

}  // namespace

// The products written out as std::complex's multiplication computes them
// for finite values (the same roundings), without its check for NaN.
__attribute__((target_clones("avx2", "default"))) void MultiplyBins(std::complex<double>* a,
                                                                     const std::complex<double>* b, size_t n) {
  double* x = reinterpret_cast<double*>(a);
  const double* y = reinterpret_cast<const double*>(b);
  for (size_t k = 0; k < n; ++k) {
    const double re = x[2 * k] * y[2 * k] - x[2 * k + 1] * y[2 * k + 1];
    const double im = x[2 * k] * y[2 * k + 1] + x[2 * k + 1] * y[2 * k];
    x[2 * k] = re, x[2 * k + 1] = im;
  }
}

__attribute__((target_clones("avx2", "default"))) void MultiplyAddBins(std::complex<double>* sum,
                                                                        const std::complex<double>* a,
                                                                        const std::complex<double>* b, size_t n) {
  double* z = reinterpret_cast<double*>(sum);
  const double* x = reinterpret_cast<const double*>(a);
  const double* y = reinterpret_cast<const double*>(b);
  for (size_t k = 0; k < n; ++k) {
    z[2 * k] += x[2 * k] * y[2 * k] - x[2 * k + 1] * y[2 * k + 1];
    z[2 * k + 1] += x[2 * k] * y[2 * k + 1] + x[2 * k + 1] * y[2 * k];
  }
}

__attribute__((target_clones("avx2", "default"))) void WidenSamples(const float* x, size_t n, double* out) {
  for (size_t i = 0; i < n; ++i) out[i] = x[i];
}

SlidingCorrelator::SlidingCorrelator(std::span<const float> pattern) : pattern_(pattern.size()) {
  size_ = TransformSize(std::max<size_t>(pattern_, 1));
  work_.assign(size_ + 2, 0.0);
  bins_.resize(size_ / 2 + 1);
  for (size_t j = 0; j < pattern_ && j < size_; ++j) {
    work_[j] = pattern[j];
    energy_ += double(pattern[j]) * pattern[j];
  }
  spectrum_.resize(size_ / 2 + 1);
  fft::RealForward(std::span<const double>(work_.data(), size_), spectrum_);
  for (auto& b : spectrum_) b = std::conj(b) / double(size_);
}

void SlidingCorrelator::Correlate(std::span<const float> x, int64_t first, std::span<double> out) const {
  const int64_t useful = int64_t(size_) - int64_t(pattern_) + 1;
  const int64_t total = int64_t(x.size());
  // A template longer than the largest transform finds nothing.
  if (useful < int64_t(pattern_)) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  for (int64_t done = 0; done < int64_t(out.size()); done += useful) {
    // Samples outside x read as zero: a zero head, the samples, a zero tail.
    const int64_t from = first + done, size = int64_t(size_);
    const int64_t head = std::clamp<int64_t>(-from, 0, size);
    const int64_t body = std::clamp<int64_t>(total - (from + head), 0, size - head);
    std::fill_n(work_.begin(), head, 0.0);
    if (body > 0) WidenSamples(x.data() + (from + head), size_t(body), work_.data() + head);
    std::fill(work_.begin() + head + body, work_.begin() + size, 0.0);
    fft::RealForward(std::span<const double>(work_.data(), size_), bins_);
    MultiplyBins(bins_.data(), spectrum_.data(), bins_.size());
    fft::RealInverse(bins_, std::span<double>(work_.data(), size_));
    const int64_t n = std::min<int64_t>(useful, int64_t(out.size()) - done);
    std::copy(work_.begin(), work_.begin() + n, out.begin() + done);
  }
}

double WindowEnergy(std::span<const float> x, int64_t first, int64_t n) {
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min<int64_t>(first + n, int64_t(x.size()));
  double e = 0.0;
  for (int64_t i = from; i < to; ++i) e += double(x[size_t(i)]) * x[size_t(i)];
  return e;
}

}  // namespace tsaa
