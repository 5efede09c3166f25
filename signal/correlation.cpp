/*
 * Finds where fixed templates sit inside longer signals by overlap-save correlation through the
 * FFT. The constructor zero-pads each template to size_ points, transforms it once and keeps its
 * conjugated spectrum divided by size_, so the unscaled RealInverse gives correlation values
 * directly. Correlate and CorrelateSums walk the output in blocks of size_ - pattern_ + 1 values:
 * Load transforms one block of signal into bins_, the bins are multiplied by the stored spectra,
 * and the first values of the inverse are that block's outputs. work_, bins_ and sums_ are mutable
 * scratch shared by every call, so one correlator cannot serve two threads at once.
 */
#include "signal/correlation.h"

#include <algorithm>

#include "signal/fft.h"

namespace tsaa {

namespace {

// Four template lengths per transform keep three quarters of each one useful.
size_t TransformSize(size_t pattern) {
  // Doubles from 1024 until four template lengths fit, capped at 2^22; a template of 1000 samples
  // gives 4096.
  size_t n = 1024;
  while (n < 4 * pattern && n < (size_t(1) << 22)) n <<= 1;
  return n;
}

}  // namespace

// The products written out as std::complex's multiplication computes them
// for finite values (the same roundings), without its check for NaN.
__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void MultiplyBins(std::complex<double>* a,
                                                                     const std::complex<double>* b, size_t n) {
  double* x = reinterpret_cast<double*>(a);
  const double* y = reinterpret_cast<const double*>(b);
  for (size_t k = 0; k < n; ++k) {
    // Both parts go into temporaries before the store because each reads both x[2k] and x[2k+1].
    const double re = x[2 * k] * y[2 * k] - x[2 * k + 1] * y[2 * k + 1];
    const double im = x[2 * k] * y[2 * k + 1] + x[2 * k + 1] * y[2 * k];
    x[2 * k] = re, x[2 * k + 1] = im;
  }
}

__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void MultiplyAddBins(std::complex<double>* sum,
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

__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void WidenSamples(const float* x, size_t n, double* out) {
  for (size_t i = 0; i < n; ++i) out[i] = x[i];
}

SlidingCorrelator::SlidingCorrelator(std::span<const float> pattern)
    : SlidingCorrelator(std::span<const std::span<const float>>(&pattern, 1), pattern.size(),
                        TransformSize(std::max<size_t>(pattern.size(), 1))) {}

SlidingCorrelator::SlidingCorrelator(std::span<const std::span<const float>> patterns, size_t span,
                                     size_t transformSize)
    : pattern_(span), size_(transformSize) {
  work_.assign(size_ + 2, 0.0);
  bins_.resize(size_ / 2 + 1);
  for (size_t p = 0; p < patterns.size(); ++p) {
    // Re-zeroed per template, so a shorter template after a longer one leaves no stale samples; j
    // < size_ truncates a template longer than the transform.
    std::fill(work_.begin(), work_.end(), 0.0);
    double energy = 0.0;
    for (size_t j = 0; j < patterns[p].size() && j < size_; ++j) {
      work_[j] = patterns[p][j];
      energy += double(patterns[p][j]) * patterns[p][j];
    }
    if (p == 0) energy_ = energy;
    std::vector<std::complex<double>>& spectrum = spectra_.emplace_back(size_ / 2 + 1);
    fft::RealForward(std::span<const double>(work_.data(), size_), spectrum);
    // The conjugate makes the product a correlation rather than a convolution, and dividing by
    // size_ cancels the factor N of the unscaled inverse.
    for (auto& b : spectrum) b = std::conj(b) / double(size_);
  }
}

// Transform samples [from, from + size) of the signal into bins_, those
// outside it reading as zero: a zero head, the samples, a zero tail.
void SlidingCorrelator::Load(const float* signal, int64_t total, int64_t from) const {
  const int64_t size = int64_t(size_);
  // With from = -100 and size 4096, head is 100 and body is min(total, 3996); a block past the end
  // of the signal gets body 0 and is all zero.
  const int64_t head = std::clamp<int64_t>(-from, 0, size);
  const int64_t body = std::clamp<int64_t>(total - (from + head), 0, size - head);
  std::fill_n(work_.begin(), head, 0.0);
  if (body > 0) WidenSamples(signal + (from + head), size_t(body), work_.data() + head);
  std::fill(work_.begin() + head + body, work_.begin() + size, 0.0);
  fft::RealForward(std::span<const double>(work_.data(), size_), bins_);
}

void SlidingCorrelator::Correlate(std::span<const float> x, int64_t first, std::span<double> out) const {
  // Output i reads block samples i to i + pattern_ - 1, so only the first size_ - pattern_ + 1
  // circular results are free of wraparound; 4096 and 1000 give 3097.
  const int64_t useful = int64_t(size_) - int64_t(pattern_) + 1;
  // A template longer than the largest transform finds nothing.
  if (useful < int64_t(pattern_)) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  for (int64_t done = 0; done < int64_t(out.size()); done += useful) {
    Load(x.data(), int64_t(x.size()), first + done);
    MultiplyBins(bins_.data(), spectra_[0].data(), bins_.size());
    fft::RealInverse(bins_, std::span<double>(work_.data(), size_));
    // The last block can be partial.
    const int64_t n = std::min<int64_t>(useful, int64_t(out.size()) - done);
    std::copy(work_.begin(), work_.begin() + n, out.begin() + done);
  }
}

void SlidingCorrelator::CorrelateSums(std::span<const std::span<const float>> inputs, int64_t first,
                                      std::span<const std::span<double>> out) const {
  const int64_t useful = int64_t(size_) - int64_t(pattern_) + 1;
  // Every group is filled to out[0].size(), so each out[g] must hold at least that many values.
  const size_t groups = out.size(), count = out.empty() ? 0 : out[0].size();
  if (useful < int64_t(pattern_)) {
    for (const auto& o : out) std::fill(o.begin(), o.end(), 0.0);
    return;
  }
  sums_.resize(groups);
  for (auto& sum : sums_) sum.resize(bins_.size());
  for (int64_t done = 0; done < int64_t(count); done += useful) {
    // Cleared per block, because MultiplyAddBins only accumulates.
    for (auto& sum : sums_) std::fill(sum.begin(), sum.end(), std::complex<double>());
    for (size_t c = 0; c < inputs.size(); ++c) {
      Load(inputs[c].data(), int64_t(inputs[c].size()), first + done);
      for (size_t g = 0; g < groups; ++g)
        MultiplyAddBins(sums_[g].data(), bins_.data(), spectra_[g * inputs.size() + c].data(), bins_.size());
    }
    const int64_t n = std::min<int64_t>(useful, int64_t(count) - done);
    for (size_t g = 0; g < groups; ++g) {
      // The transform is linear, so one inverse of the summed spectra gives the summed
      // correlations.
      fft::RealInverse(sums_[g], std::span<double>(work_.data(), size_));
      std::copy(work_.begin(), work_.begin() + n, out[g].begin() + done);
    }
  }
}

double WindowEnergy(std::span<const float> x, int64_t first, int64_t n) {
  // Clipping to x makes a window outside the signal, or with n <= 0, give 0.
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min<int64_t>(first + n, int64_t(x.size()));
  double e = 0.0;
  for (int64_t i = from; i < to; ++i) e += double(x[size_t(i)]) * x[size_t(i)];
  return e;
}

}  // namespace tsaa
