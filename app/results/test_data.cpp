// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/test_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tsaa {

std::string RatingText(int32_t rating) {
  static const char* const kTexts[kRatingCount] = {"Excellent", "Very good", "Good", "Average", "Poor", "Very poor"};
  // Any rating outside 0 to kRatingCount - 1, negative included, gives an empty text.
  return rating >= 0 && rating < kRatingCount ? kTexts[rating] : std::string();
}

void TestData::SetName(std::string_view text) {
  // The whole buffer is zeroed first and at most sizeof(name) - 1 bytes are copied, so the name
  // always ends in a NUL; a longer text is cut by bytes.
  const size_t n = std::min(text.size(), sizeof(name) - 1);
  std::memset(name, 0, sizeof(name));
  std::memcpy(name, text.data(), n);
}

// A level of magnitude 400 or more counts as no measurement: -400 becomes NaN and -399.9 stays.
float LevelOrNone(float db) { return std::fabs(db) >= 400.0f ? std::numeric_limits<float>::quiet_NaN() : db; }

// Band figures use a wider limit: 999 stays and 1000 becomes NaN.
float BandOrNone(float db) { return std::fabs(db) >= 1000.0f ? std::numeric_limits<float>::quiet_NaN() : db; }

void TestData::Summarize() { SummarizeFigures(); }

// Returns true for a finite x. Otherwise it writes the no-measurement summary, sets the rating to
// kNoRating and returns false so the caller stops.
bool TestData::SummarizeMeasured(double x) {
  if (std::isfinite(x)) return true;
  std::snprintf(summary, sizeof(summary), "%s", kNoMeasurementText);
  rating = kNoRating;
  return false;
}

bool TestData::SummarizeBeyondRange(double x, bool range) {
  const char* text = nullptr;
  // With `range` set, only an x above -kLowestLevel is flagged. Otherwise silence (-400 or lower)
  // is tested before below-lowest, so a silent channel never reads as merely low. A true result
  // means the summary was written.
  if (range && x > -kLowestLevel)
    text = kAboveRangeText;
  else if (!range && x <= -400.0)
    text = kSilenceText;
  else if (!range && x < kLowestLevel)
    text = kBelowLowestText;
  if (!text) return false;
  std::snprintf(summary, sizeof(summary), "%s", text);
  rating = kNoRating;
  return true;
}

void TestData::SetSummary(const char* fmt, double a) { std::snprintf(summary, sizeof(summary), fmt, a); }

void TestData::SetSummary(const char* fmt, double a, double b) { std::snprintf(summary, sizeof(summary), fmt, a, b); }

namespace {

// Copies figures into the fields listed, in order, as far as both reach.
void TakeFigures(std::span<const float> src, std::initializer_list<float*> dst) {
  // Stops at whichever list ends first: 3 source values and 4 fields fill the first 3 fields and
  // leave the 4th as it was.
  size_t i = 0;
  for (float* d : dst) {
    if (i >= src.size()) break;
    *d = src[i++];
  }
}

// A single figure keeps 0 in its unused second slot. Two sets count 2, which ForgetChannel and
// MeasuredChannel read as a left, right pair.
Figure One(const char* name, float v) { return {name, 1, {v, 0.0f}}; }
Figure Two(const char* name, const FigurePair& p) { return {name, 2, p}; }

}  // namespace

std::vector<float> ResponseTestData::RecordFigures() const { return {minFull, maxFull, minBand, maxBand}; }
void ResponseTestData::SetRecordFigures(std::span<const float> f) {
  TakeFigures(f, {&minFull, &maxFull, &minBand, &maxBand});
  // The mapping runs after copying, so a recorded value of 1000 dB or beyond reads back as NaN.
  for (float* v : {&minFull, &maxFull, &minBand, &maxBand}) *v = BandOrNone(*v);
}
std::vector<Figure> ResponseTestData::Figures() const {
  return {One("minFull", minFull), One("maxFull", maxFull), One("minBand", minBand), One("maxBand", maxBand)};
}

std::vector<float> TestDataCT::RecordFigures() const {
  return {crosstalk100[0], crosstalk100[1], crosstalk1k[0], crosstalk1k[1], crosstalk10k[0], crosstalk10k[1]};
}
void TestDataCT::SetRecordFigures(std::span<const float> f) {
  TakeFigures(f, {&crosstalk100[0], &crosstalk100[1], &crosstalk1k[0], &crosstalk1k[1], &crosstalk10k[0],
                  &crosstalk10k[1]});
  for (FigurePair* p : {&crosstalk100, &crosstalk1k, &crosstalk10k})
    for (float& v : *p) v = LevelOrNone(v);
}
std::vector<Figure> TestDataCT::Figures() const {
  return {Two("crosstalk100", crosstalk100), Two("crosstalk1k", crosstalk1k), Two("crosstalk10k", crosstalk10k)};
}

std::vector<float> TestDataImdSwept::RecordFigures() const {
  return {imd5k[0], imd5k[1], imd10k[0], imd10k[1], imd15k[0], imd15k[1]};
}
void TestDataImdSwept::SetRecordFigures(std::span<const float> f) {
  // Swept IMD values are copied as they are, with no NaN mapping.
  TakeFigures(f, {&imd5k[0], &imd5k[1], &imd10k[0], &imd10k[1], &imd15k[0], &imd15k[1]});
}
std::vector<Figure> TestDataImdSwept::Figures() const {
  return {Two("imd5k", imd5k), Two("imd10k", imd10k), Two("imd15k", imd15k)};
}

std::vector<float> TestDataNoise::RecordFigures() const {
  return {rms[0], rms[1], rmsA[0], rmsA[1], peak[0], peak[1], dcOffset[0], dcOffset[1]};
}
void TestDataNoise::SetRecordFigures(std::span<const float> f) {
  TakeFigures(f, {&rms[0], &rms[1], &rmsA[0], &rmsA[1], &peak[0], &peak[1], &dcOffset[0], &dcOffset[1]});
  // dcOffset is left out of the mapping, so an offset of 400 or more stays a number; DR does the
  // same.
  for (FigurePair* p : {&rms, &rmsA, &peak})
    for (float& v : *p) v = LevelOrNone(v);
}
std::vector<Figure> TestDataNoise::Figures() const {
  return {Two("rms", rms), Two("rmsA", rmsA), Two("peak", peak), Two("dcOffset", dcOffset)};
}

std::vector<float> TestDataDR::RecordFigures() const {
  return {dr[0], dr[1], drA[0], drA[1], dcOffset[0], dcOffset[1]};
}
void TestDataDR::SetRecordFigures(std::span<const float> f) {
  TakeFigures(f, {&dr[0], &dr[1], &drA[0], &drA[1], &dcOffset[0], &dcOffset[1]});
  for (FigurePair* p : {&dr, &drA})
    for (float& v : *p) v = LevelOrNone(v);
}
std::vector<Figure> TestDataDR::Figures() const {
  return {Two("dr", dr), Two("drA", drA), Two("dcOffset", dcOffset)};
}

std::vector<float> TestDataTHD::RecordFigures() const {
  // The record holds 8 values but Figures names only the first 6, so the reserved pair is stored
  // and read back but never cleared as a figure.
  return {thd[0], thd[1], thdN[0], thdN[1], thdNA[0], thdNA[1], reserved[0], reserved[1]};
}
void TestDataTHD::SetRecordFigures(std::span<const float> f) {
  TakeFigures(f, {&thd[0], &thd[1], &thdN[0], &thdN[1], &thdNA[0], &thdNA[1], &reserved[0], &reserved[1]});
}
std::vector<Figure> TestDataTHD::Figures() const {
  return {Two("thd", thd), Two("thdN", thdN), Two("thdNA", thdNA)};
}

std::vector<float> TestDataIMD::RecordFigures() const { return {imdN[0], imdN[1], imdNA[0], imdNA[1]}; }
void TestDataIMD::SetRecordFigures(std::span<const float> f) {
  TakeFigures(f, {&imdN[0], &imdN[1], &imdNA[0], &imdNA[1]});
}
std::vector<Figure> TestDataIMD::Figures() const { return {Two("imdN", imdN), Two("imdNA", imdNA)}; }

namespace {

// The curve rows that channel's signal went into: swept IMD keeps one row per
// channel; FR too, but both are levels relative to the left one; crosstalk
// crosses them; swept sine and THD at tones measure the left channel alone (the
// response and its THD, or the two levels).
std::vector<size_t> RowsOfChannel(ResultKind kind, int32_t channel) {
  switch (kind) {
    case ResultKind::FR: return channel == 0 ? std::vector<size_t>{0, 1} : std::vector<size_t>{1};
    case ResultKind::ImdSwept: return {size_t(channel)};
    case ResultKind::CT: return {0, 1};
    case ResultKind::FRS:
    case ResultKind::ThdAc: return channel == 0 ? std::vector<size_t>{0, 1} : std::vector<size_t>{};
    default: return {};  // spectra hold what the channel brought, which is drawn as recorded
  }
}

}  // namespace

void ForgetChannel(TestData& t, int32_t channel) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  const ResultKind kind = t.kind();
  // The right channel plays no part in a left-only result; THD at tones has no figures of its own.
  if ((kind == ResultKind::FRS || kind == ResultKind::ThdAc) && channel != 0) return;
  const std::vector<Figure> named = t.Figures();
  // `pairs` is true only when every named figure has count 2 and the kind is not crosstalk, and
  // `count` sums the named values. Noise gives count 8 with pairs, so forgetting channel 1 clears
  // indices 1, 3, 5 and 7; crosstalk, or a response's four single figures, clear every figure.
  bool pairs = kind != ResultKind::CT;
  size_t count = 0;
  for (const Figure& f : named) {
    pairs = pairs && f.count == 2;
    count += size_t(f.count);
  }
  std::vector<float> figures = t.RecordFigures();
  // Pairs lie left, right in the record, as in Figures(); anything after them is not a figure.
  for (size_t i = 0; i < std::min(count, figures.size()); ++i)
    if (kind != ResultKind::ThdAc && (!pairs || i % 2 == size_t(channel))) figures[i] = none;
  // Writing back through SetRecordFigures reapplies the kind's NaN mapping. Curve rows past the
  // row count are skipped, and the summary is then rebuilt from what is left.
  t.SetRecordFigures(figures);
  if (FRData* c = t.curveData())
    for (size_t row : RowsOfChannel(kind, channel))
      if (row < c->levels.size()) std::fill(c->levels[row].begin(), c->levels[row].end(), none);
  t.Summarize();
}

namespace {

bool AnyMeasured(const std::vector<float>& row, int32_t points) {
  // Only the first `points` values count, clamped to the row's length, and none when the count is
  // negative.
  const size_t n = std::min(row.size(), size_t(std::max(points, 0)));
  return std::any_of(row.begin(), row.begin() + std::ptrdiff_t(n), [](float v) { return !std::isnan(v); });
}

}  // namespace

std::optional<bool> MeasuredChannel(const TestData& t, int32_t channel) {
  // There are three answers: true when something was measured on the channel, false when the
  // result shows it was not, and nullopt when it cannot tell. Only channels 0 and 1 are asked.
  if (channel < 0 || channel > 1) return std::nullopt;
  const FRData* c = t.curveData();
  const bool rows = c && c->levels.size() >= 2 && c->points > 0;
  switch (t.kind()) {
    case ResultKind::CT:
    case ResultKind::Calibrat: return std::nullopt;
    case ResultKind::FRS:
    case ResultKind::ThdAc:
      // Left-only results answer for channel 0 from either row, since both rows belong to that
      // channel.
      if (channel != 0 || !rows) return std::nullopt;
      return AnyMeasured(c->levels[0], c->points) || AnyMeasured(c->levels[1], c->points);
    case ResultKind::FR:
      if (!rows) return std::nullopt;
      if (AnyMeasured(c->levels[size_t(channel)], c->points)) return true;
      // When neither FR row holds a value, nothing was measured at all, so the right channel's
      // state is unknown rather than unmeasured.
      if (channel == 1 && !AnyMeasured(c->levels[0], c->points)) return std::nullopt;
      return false;
    default: break;
  }
  bool any = false;
  // Other kinds go by their pairs: one non-NaN value in the channel's slot is enough. A noise
  // result with a NaN right rms but a numeric right peak counts as measured; pairs that are all
  // NaN give false, and no pairs give nullopt.
  for (const Figure& f : t.Figures()) {
    if (f.count != 2) continue;
    if (!std::isnan(f.values[size_t(channel)])) return true;
    any = true;
  }
  return any ? std::optional<bool>(false) : std::nullopt;
}

bool ChannelUnmeasured(std::span<const TestData* const> results, int32_t channel) {
  // True only when at least one result gave an answer and none said measured; three results that
  // all answer nullopt give false.
  bool said = false;
  for (const TestData* t : results) {
    if (!t) continue;
    const std::optional<bool> measured = MeasuredChannel(*t, channel);
    if (measured == true) return false;
    said = said || measured.has_value();
  }
  return said;
}

std::unique_ptr<TestData> NewTestData(ResultKind kind) {
  switch (kind) {
    case ResultKind::FR: return std::make_unique<TestDataFR>();
    case ResultKind::Noise: return std::make_unique<TestDataNoise>();
    case ResultKind::DR: return std::make_unique<TestDataDR>();
    case ResultKind::THD: return std::make_unique<TestDataTHD>();
    case ResultKind::IMD: return std::make_unique<TestDataIMD>();
    case ResultKind::CT: return std::make_unique<TestDataCT>();
    case ResultKind::ImdSwept: return std::make_unique<TestDataImdSwept>();
    case ResultKind::FRS: return std::make_unique<TestDataFRS>();
    case ResultKind::ThdAc: return std::make_unique<TestDataThdAc>();
    case ResultKind::Calibrat: return std::make_unique<TestDataCalibrat>();
  }
  return nullptr;
}

std::unique_ptr<TestData> MakeCurveResult(ResultKind kind, std::span<const float> figures, const StreamFormat& format,
                                          FRData curves) {
  // Returns null when the kind's type is not a curve result or too few figures are given, and
  // extra figures are ignored. THD at tones takes no figures. Summarize runs last so it sees the
  // figures, format and curves together.
  std::unique_ptr<TestData> r = NewTestData(kind);
  auto* c = dynamic_cast<CurveTestData*>(r.get());
  if (!c) return nullptr;
  if (kind != ResultKind::ThdAc) {
    if (figures.size() < size_t(c->FigureCount())) return nullptr;
    c->SetRecordFigures(figures);
  }
  c->format = format;
  c->curves = std::make_unique<FRData>(std::move(curves));
  c->Summarize();
  return r;
}

std::unique_ptr<TestData> MakeSpectrumResult(ResultKind kind, std::span<const float> figures,
                                             const StreamFormat& format, SpectrumData spectrum) {
  // The same for spectrum results, which need their figures in every case.
  std::unique_ptr<TestData> r = NewTestData(kind);
  auto* s = dynamic_cast<SpectrumTestData*>(r.get());
  if (!s || figures.size() < size_t(s->FigureCount())) return nullptr;
  s->SetRecordFigures(figures);
  s->format = format;
  s->spectrum = std::make_unique<SpectrumData>(std::move(spectrum));
  s->Summarize();
  return r;
}

}  // namespace tsaa
