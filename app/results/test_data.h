// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Result records: one object per completed test, holding its figures, its curve
// or spectrum container, the recording format, the slot label and a summary
// with a quality rating. Graphs and windows are free functions elsewhere that
// dispatch on kind().

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/said_texts.h"
#include "app/results/spectrum_data.h"
#include "signal/stream_format.h"

namespace tsaa {

// Position in a ResultSet (0..8); Calibrat never enters one.
enum class ResultKind : int32_t {
  FR = 0,
  Noise = 1,
  DR = 2,
  THD = 3,
  IMD = 4,
  CT = 5,
  ImdSwept = 6,
  FRS = 7,
  ThdAc = 8,
  Calibrat = 9,
};

inline constexpr int kRatingCount = 6;
// The rating of a result whose summary figure was not measured.
inline constexpr int32_t kNoRating = -1;
// "Excellent", "Very good", "Good", "Average", "Poor", "Very poor"; empty outside 0..5.
std::string RatingText(int32_t rating);

// A figure that could not be measured is NaN ("no measurement"). Older files
// and libraries wrote numbers in its place: +-400 dB for a level or a range
// (the floor of the dB conversion) and +-1000 dB for a band without a point.
// These read back as no measurement.
float LevelOrNone(float db);
float BandOrNone(float db);
// Heads the one message that lists a recording's problems.
inline constexpr const char* kUntrustedText = "The results of this recording cannot be trusted:";

// The summary text of a result whose figure was not measured.
inline constexpr const char* kNoMeasurementText = "-";
// Summaries of levels (and ranges) past the last that can be measured.
inline constexpr float kLowestLevel = -150.0f;
inline constexpr const char* kSilenceText = "-inf";
inline constexpr const char* kBelowLowestText = "< -150";
inline constexpr const char* kAboveRangeText = "> 150";

using FigurePair = std::array<float, 2>;  // left first; for crosstalk L->R first

// The printf format of a percent figure wherever it is shown: four decimals
// while it is below 0.01 %, three above.
const char* PercentFormat(float x);

// One named figure for reports and machine-readable output: a single value or a pair.
struct Figure {
  std::string name;
  int count;  // 1 or 2
  std::array<float, 2> values;
};

class TestData {
 public:
  virtual ~TestData() = default;
  TestData& operator=(const TestData&) = delete;

  virtual ResultKind kind() const = 0;
  int kindIndex() const { return int(kind()); }
  // Deep copy of every field and of the container.
  virtual std::unique_ptr<TestData> Clone() const = 0;

  // The file block of this class; sets blobSize to its length.
  virtual std::vector<uint8_t> Serialize();
  // Rebuilds figures, format and container from a file block; false when a count
  // is above the class limit or the block is shorter than its counts require.
  // Calls Summarize on success.
  virtual bool Deserialize(std::span<const uint8_t> block);
  // The summary and rating from the figures (and, for swept sine and THD at
  // tones, the curves).
  void Summarize();

  // Figures in the order of the analysis record.
  virtual int FigureCount() const = 0;
  virtual std::vector<float> RecordFigures() const = 0;
  // Takes min(FigureCount, figures.size()) values; the rest keep their value.
  virtual void SetRecordFigures(std::span<const float> figures) = 0;
  virtual std::vector<Figure> Figures() const = 0;

  // The owned container, or null (Calibrat, or a class of the other container kind).
  virtual FRData* curveData() { return nullptr; }
  virtual const FRData* curveData() const { return nullptr; }
  virtual SpectrumData* spectrumData() { return nullptr; }
  virtual const SpectrumData* spectrumData() const { return nullptr; }

  std::string Name() const { return std::string(name); }
  void SetName(std::string_view text);  // cut to 127 bytes
  std::string Summary() const { return std::string(summary); }
  std::string RatingLabel() const { return RatingText(rating); }

  int32_t blobSize = 0;
  StreamFormat format{};
  char name[128] = {};
  char summary[32] = {};
  int32_t rating = 5;
  // What the check of the recording found against this result, one line
  // each, worded when shown. In memory only: the result file has no place for it.
  std::vector<SaidLine> problems;

 protected:
  TestData() = default;
  TestData(const TestData&) = default;
  void SetSummary(const char* fmt, double a);
  void SetSummary(const char* fmt, double a, double b);
  // Summary "-" and no rating when x was not measured; false then.
  bool SummarizeMeasured(double x);
  // A measured level in dB beyond what any audio path reaches is shown as
  // "-inf" (the -400 dB of digital silence) or "< -150", a range as "> 150",
  // and not rated at all; true when it did so.
  bool SummarizeBeyondRange(double x, bool range);
  virtual void SummarizeFigures() = 0;
};

// Results drawn from a frequency list: FR, FRS, THD at tones, crosstalk, swept IMD.
// For FR, FRS and THD at tones the container is the response, for the other two
// the curves (rows L->R / R->L, or L / R).
class CurveTestData : public TestData {
 public:
  std::unique_ptr<FRData> curves;

  FRData* curveData() override { return curves.get(); }
  const FRData* curveData() const override { return curves.get(); }

 protected:
  CurveTestData() = default;
  CurveTestData(const CurveTestData& o) : TestData(o), curves(o.curves ? std::make_unique<FRData>(*o.curves) : nullptr) {}
};

// Results drawn from averaged spectra: noise, dynamic range, THD, IMD.
class SpectrumTestData : public TestData {
 public:
  std::unique_ptr<SpectrumData> spectrum;

  SpectrumData* spectrumData() override { return spectrum.get(); }
  const SpectrumData* spectrumData() const override { return spectrum.get(); }

 protected:
  SpectrumTestData() = default;
  SpectrumTestData(const SpectrumTestData& o)
      : TestData(o), spectrum(o.spectrum ? std::make_unique<SpectrumData>(*o.spectrum) : nullptr) {}
};

// The four response figures shared by FR, FRS and THD at tones.
class ResponseTestData : public CurveTestData {
 public:
  float minFull = 0.0f;  // dB, 20 Hz .. 20 kHz
  float maxFull = 0.0f;
  float minBand = 0.0f;  // dB, the analysis band
  float maxBand = 0.0f;

  int FigureCount() const override { return 4; }
  std::vector<float> RecordFigures() const override;
  void SetRecordFigures(std::span<const float> figures) override;
  std::vector<Figure> Figures() const override;

 protected:
  ResponseTestData() = default;
  ResponseTestData(const ResponseTestData&) = default;
  void SummarizeBand(const char* fmt, const float (&limits)[5]);
};

class TestDataFR : public ResponseTestData {
 public:
  TestDataFR() = default;
  TestDataFR(const TestDataFR&) = default;
  ResultKind kind() const override { return ResultKind::FR; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataFR>(*this); }
  void SummarizeFigures() override;
};

// Swept-sine response; row 1 of the container is the THD curve.
class TestDataFRS : public ResponseTestData {
 public:
  TestDataFRS() = default;
  TestDataFRS(const TestDataFRS&) = default;
  ResultKind kind() const override { return ResultKind::FRS; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataFRS>(*this); }
  // Recomputes the four figures from row 0 first.
  void SummarizeFigures() override;
};

// THD at a set of tones; the container holds the two THD curves, the figures stay 0.
class TestDataThdAc : public ResponseTestData {
 public:
  TestDataThdAc() = default;
  TestDataThdAc(const TestDataThdAc&) = default;
  ResultKind kind() const override { return ResultKind::ThdAc; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataThdAc>(*this); }
  void SummarizeFigures() override;
};

class TestDataCT : public CurveTestData {
 public:
  TestDataCT() = default;
  TestDataCT(const TestDataCT&) = default;
  FigurePair crosstalk100{};  // dB, L->R then R->L, at the first test frequency
  FigurePair crosstalk1k{};
  FigurePair crosstalk10k{};

  ResultKind kind() const override { return ResultKind::CT; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataCT>(*this); }
  void SummarizeFigures() override;
  int FigureCount() const override { return 6; }
  std::vector<float> RecordFigures() const override;
  void SetRecordFigures(std::span<const float> figures) override;
  std::vector<Figure> Figures() const override;
};

class TestDataImdSwept : public CurveTestData {
 public:
  TestDataImdSwept() = default;
  TestDataImdSwept(const TestDataImdSwept&) = default;
  FigurePair imd5k{};  // %, at the three test frequencies
  FigurePair imd10k{};
  FigurePair imd15k{};

  ResultKind kind() const override { return ResultKind::ImdSwept; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataImdSwept>(*this); }
  void SummarizeFigures() override;
  int FigureCount() const override { return 6; }
  std::vector<float> RecordFigures() const override;
  void SetRecordFigures(std::span<const float> figures) override;
  std::vector<Figure> Figures() const override;
};

class TestDataNoise : public SpectrumTestData {
 public:
  TestDataNoise() = default;
  TestDataNoise(const TestDataNoise&) = default;
  FigurePair rms{};       // dB
  FigurePair rmsA{};      // dB(A)
  FigurePair peak{};      // dB FS
  FigurePair dcOffset{};  // %

  ResultKind kind() const override { return ResultKind::Noise; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataNoise>(*this); }
  void SummarizeFigures() override;
  int FigureCount() const override { return 8; }
  std::vector<float> RecordFigures() const override;
  void SetRecordFigures(std::span<const float> figures) override;
  std::vector<Figure> Figures() const override;
};

class TestDataDR : public SpectrumTestData {
 public:
  TestDataDR() = default;
  TestDataDR(const TestDataDR&) = default;
  FigurePair dr{};        // dB
  FigurePair drA{};       // dB(A)
  FigurePair dcOffset{};  // %

  ResultKind kind() const override { return ResultKind::DR; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataDR>(*this); }
  // Files may hold negative ranges; they load as absolute values.
  bool Deserialize(std::span<const uint8_t> block) override;
  void SummarizeFigures() override;
  int FigureCount() const override { return 6; }
  std::vector<float> RecordFigures() const override;
  void SetRecordFigures(std::span<const float> figures) override;
  std::vector<Figure> Figures() const override;
};

class TestDataTHD : public SpectrumTestData {
 public:
  TestDataTHD() = default;
  TestDataTHD(const TestDataTHD&) = default;
  FigurePair thd{};    // %
  FigurePair thdN{};   // %
  FigurePair thdNA{};  // %
  FigurePair reserved{};

  ResultKind kind() const override { return ResultKind::THD; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataTHD>(*this); }
  void SummarizeFigures() override;
  int FigureCount() const override { return 8; }
  std::vector<float> RecordFigures() const override;
  void SetRecordFigures(std::span<const float> figures) override;
  std::vector<Figure> Figures() const override;
};

class TestDataIMD : public SpectrumTestData {
 public:
  TestDataIMD() = default;
  TestDataIMD(const TestDataIMD&) = default;
  FigurePair imdN{};   // %
  FigurePair imdNA{};  // %

  ResultKind kind() const override { return ResultKind::IMD; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataIMD>(*this); }
  void SummarizeFigures() override;
  int FigureCount() const override { return 4; }
  std::vector<float> RecordFigures() const override;
  void SetRecordFigures(std::span<const float> figures) override;
  std::vector<Figure> Figures() const override;
};

// The inert result of the level calibration: no figures, no container, no file block.
class TestDataCalibrat : public TestData {
 public:
  TestDataCalibrat() = default;
  TestDataCalibrat(const TestDataCalibrat&) = default;
  ResultKind kind() const override { return ResultKind::Calibrat; }
  std::unique_ptr<TestData> Clone() const override { return std::make_unique<TestDataCalibrat>(*this); }
  std::vector<uint8_t> Serialize() override;
  bool Deserialize(std::span<const uint8_t> block) override;
  void SummarizeFigures() override {}
  int FigureCount() const override { return 0; }
  std::vector<float> RecordFigures() const override { return {}; }
  void SetRecordFigures(std::span<const float>) override {}
  std::vector<Figure> Figures() const override { return {}; }
};

// A fresh, empty result of that kind (rating 5, no container); null for an unknown kind.
std::unique_ptr<TestData> NewTestData(ResultKind kind);

// What a channel that held no test signal gave is no measurement: its figures
// become NaN (its half of each pair; all of crosstalk, which crosses channels,
// and of the response figures, which span both) and so do the curve points its
// signal went into; then the result is summarised again. A result file stores
// them as no measurement, so that reading it summarises as the analysis did.
void ForgetChannel(TestData& t, int32_t channel);

// Whether the result holds a measurement from that channel: false when all that
// came from it is no measurement (as ForgetChannel leaves it), nothing when the
// result cannot tell (crosstalk crosses the channels; the right channel plays no
// part in swept sine and THD at tones; an FR right row is no measurement also
// when the left one, which both are relative to, is).
std::optional<bool> MeasuredChannel(const TestData& t, int32_t channel);
// A channel a slot holds no measurement of: some result says so and none holds
// one. Such a channel has no polarity to tell either.
bool ChannelUnmeasured(std::span<const TestData* const> results, int32_t channel);

// Builds a result right after analysis: figures in record order (at least
// FigureCount of them; ignored for THD at tones, whose figures stay 0), the
// input format of the test, and the container; then calls Summarize. Null when
// the kind does not take that container or too few figures are given.
std::unique_ptr<TestData> MakeCurveResult(ResultKind kind, std::span<const float> figures, const StreamFormat& format,
                                          FRData curves);
std::unique_ptr<TestData> MakeSpectrumResult(ResultKind kind, std::span<const float> figures,
                                             const StreamFormat& format, SpectrumData spectrum);

}  // namespace tsaa
