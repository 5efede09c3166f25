// SPDX-License-Identifier: GPL-3.0-or-later
// Summary text and quality rating of every result class. Averages are taken in
// single precision; the first rating condition that holds, checked from 5
// ("Very poor") down to 1, gives the rating, else 0. A summary figure that
// was not measured gives the summary "-" and no rating; silence and levels
// past -150 dB are named as such and not rated.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/results/test_data.h"

namespace tsaa {

namespace {

// Rating for a figure where larger is worse: x > limits[0] gives 5, ... limits[4] gives 1.
// Callers pass only measured figures; a NaN that slipped through is never "Excellent".
int32_t RateAbove(float x, const float (&limits)[5]) {
  if (std::isnan(x)) return 5;
  for (int i = 0; i < 5; ++i)
    if (x > limits[i]) return 5 - i;
  return 0;
}

// Rating for a figure where smaller is worse.
int32_t RateBelow(float x, const float (&limits)[5]) {
  if (std::isnan(x)) return 5;
  for (int i = 0; i < 5; ++i)
    if (x < limits[i]) return 5 - i;
  return 0;
}


constexpr float kFrLimits[5] = {9.0f, 4.0f, 1.0f, 0.4f, 0.15f};
constexpr float kFrsLimits[5] = {20.0f, 12.0f, 8.0f, 4.0f, 2.0f};
constexpr float kNoiseLimits[5] = {-50.0f, -65.0f, -80.0f, -90.0f, -95.0f};
constexpr float kDrLimits[5] = {45.0f, 65.0f, 80.0f, 90.0f, 95.0f};
constexpr float kThdLimits[5] = {2.0f, 0.2f, 0.05f, 0.01f, 0.003f};
constexpr float kImdLimits[5] = {4.0f, 0.4f, 0.1f, 0.02f, 0.008f};
constexpr float kCtLimits[5] = {-40.0f, -55.0f, -65.0f, -75.0f, -85.0f};

}  // namespace

const char* PercentFormat(float x) { return x < 0.01f ? "%1.4f" : "%1.3f"; }

void ResponseTestData::SummarizeBand(const char* fmt, const float (&limits)[5]) {
  const float d = maxBand - minBand;
  if (!SummarizeMeasured(d)) return;
  SetSummary(fmt, maxBand, minBand);
  rating = RateAbove(d, limits);
}

void TestDataFR::SummarizeFigures() { SummarizeBand("%+1.2f, %+1.2f", kFrLimits); }

// The worst distortion over all tones at each of the two levels, in dB, rated
// like THD: a set of tones is only as clean as its worst tone. A tone that was
// not measured (NaN, or the old +-400 dB) has no figure: the summary shows the
// worst measured tone ("-" for a level without one) and the result is never
// rated better than "Very poor". Without curves the four figures are summarised.
void TestDataThdAc::SummarizeFigures() {
  if (!curves || curves->points <= 0 || curves->levels.size() < 2) {
    SummarizeBand("%+1.2f, %+1.2f", kFrLimits);
    return;
  }
  const float none = std::numeric_limits<float>::quiet_NaN();
  float worst[2] = {none, none};
  bool missing = false;
  for (size_t c = 0; c < 2; ++c)
    for (int32_t i = 0; i < curves->points && size_t(i) < curves->levels[c].size(); ++i) {
      const float v = LevelOrNone(curves->levels[c][size_t(i)]);
      if (std::isnan(v)) {
        missing = true;
      } else if (std::isnan(worst[c]) || v > worst[c]) {
        worst[c] = v;
      }
    }
  if (std::isnan(worst[0]) && std::isnan(worst[1])) {
    SummarizeMeasured(none);
    return;
  }
  char text[2][16];
  for (size_t c = 0; c < 2; ++c) {
    if (std::isnan(worst[c]))
      std::snprintf(text[c], sizeof text[c], "%s", kNoMeasurementText);
    else
      std::snprintf(text[c], sizeof text[c], "%+1.2f", double(worst[c]));
  }
  std::snprintf(summary, sizeof summary, "%s, %s", text[0], text[1]);
  const float top = std::isnan(worst[0]) ? worst[1] : std::isnan(worst[1]) ? worst[0] : std::max(worst[0], worst[1]);
  rating = missing ? 5 : RateAbove(float(100.0 * std::pow(10.0, top / 20.0)), kThdLimits);
}

void TestDataFRS::SummarizeFigures() {
  if (curves) {
    const MinMax full = curves->RangeMinMax(40.0f, 15000.0f, 0);
    const MinMax band = curves->RangeMinMax(80.0f, 12000.0f, 0);
    maxFull = full.max;
    minFull = full.min;
    maxBand = band.max;
    minBand = band.min;
  }
  SummarizeBand("%+1.1f, %+1.1f", kFrsLimits);
}

void TestDataNoise::SummarizeFigures() {
  const float x = (rmsA[0] + rmsA[1]) / 2.0f;
  if (!SummarizeMeasured(x) || SummarizeBeyondRange(x, false)) return;
  SetSummary("%1.1f", x);
  rating = RateAbove(x, kNoiseLimits);
}

void TestDataDR::SummarizeFigures() {
  const float x = (drA[0] + drA[1]) / 2.0f;
  if (!SummarizeMeasured(x) || SummarizeBeyondRange(x, true)) return;
  SetSummary("%1.1f", x);
  rating = RateBelow(x, kDrLimits);
}

void TestDataTHD::SummarizeFigures() {
  const float x = (thd[0] + thd[1]) / 2.0f;
  if (!SummarizeMeasured(x)) return;
  SetSummary(PercentFormat(x), x);
  rating = RateAbove(x, kThdLimits);
}

void TestDataIMD::SummarizeFigures() {
  const float x = (imdN[0] + imdN[1]) / 2.0f;
  if (!SummarizeMeasured(x)) return;
  SetSummary(PercentFormat(x), x);
  rating = RateAbove(x, kImdLimits);
}

void TestDataImdSwept::SummarizeFigures() {
  const float left = (imd5k[0] + imd10k[0] + imd15k[0]) / 3.0f;
  const float right = (imd5k[1] + imd10k[1] + imd15k[1]) / 3.0f;
  const float x = (left + right) / 2.0f;
  if (!SummarizeMeasured(x)) return;
  SetSummary(PercentFormat(x), x);
  rating = RateAbove(x, kImdLimits);
}

void TestDataCT::SummarizeFigures() {
  const float x = (crosstalk1k[0] + crosstalk1k[1]) / 2.0f;
  if (!SummarizeMeasured(x) || SummarizeBeyondRange(x, false)) return;
  SetSummary("%1.1f", x);
  rating = RateAbove(x, kCtLimits);
}

}  // namespace tsaa
