// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Known test signals for the analyzer checks, built in double precision
// independently of the library's own synthesis, and the caller-owned
// containers the analyzers fill.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "tsaa_tests.h"

namespace tsaa::check {

// Adds amplitude * sin(2 pi f n / rate + phase) to x[first ...].
inline void AddSine(std::vector<float>& x, double rate, double f, double amplitude, double phase = 0.0,
                    size_t first = 0) {
  const double w = 2.0 * std::numbers::pi * f / rate;
  for (size_t n = first; n < x.size(); ++n)
    x[n] = float(double(x[n]) + amplitude * std::sin(w * double(n - first) + phase));
}

inline void AddConstant(std::vector<float>& x, double value) {
  for (float& v : x) v = float(double(v) + value);
}

// Gaussian white noise scaled so that its own RMS over the whole vector is
// exactly `rms` and its mean is zero, added to x.
inline void AddWhiteNoise(std::vector<float>& x, double rms, uint32_t seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> dist(0.0, 1.0);
  std::vector<double> noise(x.size());
  double mean = 0.0;
  for (double& v : noise) mean += (v = dist(gen));
  mean /= double(noise.size());
  double power = 0.0;
  for (double& v : noise) {
    v -= mean;
    power += v * v;
  }
  const double scale = rms / std::sqrt(power / double(noise.size()));
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(double(x[i]) + noise[i] * scale);
}

inline double Db(double x) { return 20.0 * std::log10(x); }

// A SpectrumPair over its own arrays, as the program creates one.
struct OwnedSpectrumPair {
  explicit OwnedSpectrumPair(int32_t fftSize, float rate)
      : left(size_t(fftSize / 2 + 1), 1.0f), right(size_t(fftSize / 2 + 1), 1.0f) {
    pair = SpectrumPair{left.data(), right.data(), rate, fftSize};
  }
  std::vector<float> left, right;
  SpectrumPair pair{};
};

// Mean of the linear amplitudes behind a stretch of dB bins, in dB.
inline double MeanLevelDb(const std::vector<float>& db, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t k = from; k < to; ++k) sum += std::pow(10.0, db[k] / 20.0);
  return Db(sum / double(to - from));
}

}  // namespace tsaa::check
