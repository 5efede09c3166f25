#pragma once
// Sliding correlation of a signal with a fixed template through the FFT
// (overlap-save), for finding a known stimulus inside a recording.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace tsaa {

class SlidingCorrelator {
 public:
  // The template is copied; it must hold at least one sample.
  explicit SlidingCorrelator(std::span<const float> pattern);

  size_t patternSize() const { return pattern_; }
  // Sum of the template's squared samples.
  double patternEnergy() const { return energy_; }

  // out[i] = sum_j x[first + i + j] * t[j] for i < out.size(), samples of x
  // outside [0, x.size()) counting as zero (first may be negative). All zero
  // for a template of more than a million samples.
  void Correlate(std::span<const float> x, int64_t first, std::span<double> out) const;

 private:
  size_t pattern_ = 0;
  size_t size_ = 0;  // transform size
  double energy_ = 0.0;
  std::vector<std::complex<double>> spectrum_;  // conjugated template spectrum
  mutable std::vector<double> work_;
  mutable std::vector<std::complex<double>> bins_;
};

// a[k] *= b[k] and sum[k] += a[k] * b[k] for k < n, for finite values.
void MultiplyBins(std::complex<double>* a, const std::complex<double>* b, size_t n);
void MultiplyAddBins(std::complex<double>* sum, const std::complex<double>* a, const std::complex<double>* b, size_t n);
// out[i] = x[i] for i < n.
void WidenSamples(const float* x, size_t n, double* out);

// Sum of squares of x[first .. first + n), samples outside x counting as zero.
double WindowEnergy(std::span<const float> x, int64_t first, int64_t n);

}  // namespace tsaa
