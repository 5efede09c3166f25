// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/spectrum_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsaa {

SpectrumData::SpectrumData(int32_t channels_, int32_t fftSize_, float sampleRate_)
    : channels(channels_ > 0 ? channels_ : 0),
      fftSize(fftSize_ > 0 ? fftSize_ : 0),
      bins(fftSize_ > 0 ? fftSize_ / 2 + 1 : 0),
      sampleRate(sampleRate_),
      binWidth(fftSize_ > 0 ? sampleRate_ / float(fftSize_) : 0.0f) {
  spectra.assign(size_t(channels), std::vector<float>(size_t(bins), 0.0f));
}

float SpectrumData::ValueAt(float frequency, int32_t ch) const {
  if (ch < 0 || ch >= int32_t(spectra.size()) || spectra[size_t(ch)].empty()) return -400.0f;
  const std::vector<float>& s = spectra[size_t(ch)];
  const size_t last = s.size() - 1;
  if (!(frequency > 0.0f)) return s[0];  // also NaN
  if (frequency >= sampleRate / 2.0f) return s[last];
  const float w = binWidth;
  if (!(w > 0.0f) || !std::isfinite(w)) return s[0];
  // Rounding (or an odd transform length) can put k on the last bin; there is
  // no bin above it to interpolate towards.
  const double kd = std::trunc(double(frequency) / double(w));
  if (kd >= double(last)) return s[last];
  const size_t k = size_t(kd);
  const float fk = float(k) * w;
  return ((frequency - fk) * s[k + 1] + (float(k + 1) * w - frequency) * s[k]) / w;
}

FRData::FRData(int32_t channels_, int32_t points_, float sampleRate_)
    : channels(channels_ > 0 ? channels_ : 0),
      capacity(points_ > 0 ? points_ : 0),
      points(points_ > 0 ? points_ : 0),
      sampleRate(sampleRate_) {
  frequencies.assign(size_t(points), 0.0f);
  levels.assign(size_t(channels), std::vector<float>(size_t(points), 0.0f));
}

MinMax FRData::RangeMinMax(float low, float high, int32_t ch) const {
  // No point in the band: no extremes (NaN), never a pair of numbers.
  const float none = std::numeric_limits<float>::quiet_NaN();
  MinMax r{none, none};
  if (ch < 0 || ch >= int32_t(levels.size())) return r;
  const std::vector<float>& lv = levels[size_t(ch)];
  const size_t n = std::min({size_t(points > 0 ? points : 0), frequencies.size(), lv.size()});
  size_t i = 0;
  while (i < n && frequencies[i] < low) ++i;
  bool any = false;
  for (; i < n && frequencies[i] < high; ++i) {
    if (std::isnan(lv[i])) continue;
    if (!any || lv[i] > r.max) r.max = lv[i];
    if (!any || lv[i] < r.min) r.min = lv[i];
    any = true;
  }
  return r;
}

MinMax FRData::WorseRangeMinMax(float low, float high) const {
  MinMax worst = RangeMinMax(low, high, 0);
  for (int32_t ch = 1; ch < int32_t(levels.size()); ++ch) {
    const MinMax r = RangeMinMax(low, high, ch);
    // A channel without a measurement in the band leaves the worse one unknown.
    if (std::isnan(r.max) || std::isnan(worst.max)) {
      const float none = std::numeric_limits<float>::quiet_NaN();
      return {none, none};
    }
    if (r.max - r.min > worst.max - worst.min) worst = r;
  }
  return worst;
}

}  // namespace tsaa
