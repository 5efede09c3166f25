#pragma once
// Sliding correlation of signals with fixed templates through the FFT
// (overlap-save), for finding a known stimulus inside a recording.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace tsaa {

class SlidingCorrelator {
 public:
  // One template, copied; it must hold at least one sample. The transform
  // holds four of its lengths.
  explicit SlidingCorrelator(std::span<const float> pattern);
  // Several templates of at most `span` samples each, transformed once, in
  // transforms of `transformSize` points (a supported size of at least
  // 2 * span): each transform yields transformSize - span + 1 outputs.
  SlidingCorrelator(std::span<const std::span<const float>> patterns, size_t span, size_t transformSize);

  size_t patternSize() const { return pattern_; }
  // Sum of the first template's squared samples.
  double patternEnergy() const { return energy_; }

  // out[i] = sum_j x[first + i + j] * t[j] for i < out.size(), t the first
  // template, samples of x outside [0, x.size()) counting as zero (first may
  // be negative). All zero for a template of more than a million samples.
  void Correlate(std::span<const float> x, int64_t first, std::span<double> out) const;

  // out[g][i] = sum over c of the correlation of inputs[c] with template
  // g * inputs.size() + c at output i, as Correlate reads them: one forward
  // transform per signal and block, one inverse per group.
  void CorrelateSums(std::span<const std::span<const float>> inputs, int64_t first,
                     std::span<const std::span<double>> out) const;

 private:
  void Load(const float* signal, int64_t size, int64_t from) const;

  size_t pattern_ = 0;
  size_t size_ = 0;  // transform size
  double energy_ = 0.0;
  std::vector<std::vector<std::complex<double>>> spectra_;  // conjugated template spectra
  mutable std::vector<double> work_;
  mutable std::vector<std::complex<double>> bins_;
  mutable std::vector<std::vector<std::complex<double>>> sums_;
};

// a[k] *= b[k] and sum[k] += a[k] * b[k] for k < n, for finite values.
void MultiplyBins(std::complex<double>* a, const std::complex<double>* b, size_t n);
void MultiplyAddBins(std::complex<double>* sum, const std::complex<double>* a, const std::complex<double>* b, size_t n);
// out[i] = x[i] for i < n.
void WidenSamples(const float* x, size_t n, double* out);

// Sum of squares of x[first .. first + n), samples outside x counting as zero.
double WindowEnergy(std::span<const float> x, int64_t first, int64_t n);

}  // namespace tsaa
