// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/result_graphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/base/global_options.h"
#include "app/graphs/graph_notes.h"
#include "app/graphs/spectrum_plot.h"

namespace tsaa {

namespace {

// The frequency view starts at 19 Hz for every graph; the view ends at 21500 Hz unless the
// full-frequencies option asks for the whole data range.
constexpr double kViewLow = 19.0;
constexpr double kViewHigh = 21500.0;

// Classes drawn from an FRData curve; every other class with graph settings (DR, Noise, IMD, THD)
// is compared as spectra.
bool IsCurveKind(ResultKind k) {
  return k == ResultKind::FR || k == ResultKind::FRS || k == ResultKind::ThdAc || k == ResultKind::CT ||
         k == ResultKind::ImdSwept;
}

// Classes whose comparison takes row 0 of every result.
bool IsResponseKind(ResultKind k) { return k == ResultKind::FR || k == ResultKind::FRS || k == ResultKind::ThdAc; }

// The threshold is printed without decimals, so -20.4 gives "THD level at -20 dB".
std::string ThdAcLabel(float threshold) {
  char text[64];
  std::snprintf(text, sizeof text, "THD level at %1.0f dB", double(threshold));
  return text;
}

// A response whose first frequency is (nearly) 0 Hz cannot sit on a log axis:
// it is drawn at 0.3 times the second frequency.
void MoveZeroFrequency(FRData& r) {
  // Only when at least two points exist: frequencies 0, 10, 20 become 3, 10, 20, since 0.3 x 10 =
  // 3.
  if (r.points >= 2 && r.frequencies.size() >= 2 && r.frequencies[0] < 0.001f)
    r.frequencies[0] = 0.3f * r.frequencies[1];
}

// Views and limits that follow from the class and the data.
void FillAxes(GraphSetup& g, const GraphClassSettings& s, const GlobalOptions& options) {
  // The level view and limits come from the class; the frequency limits come from the data.
  g.title = s.title;
  g.levelViewBottom = s.viewBottom;
  g.levelViewTop = s.viewTop;
  g.levelLimitBottom = s.limitBottom;
  g.levelLimitTop = s.limitTop;
  g.freqViewLow = kViewLow;
  // A spectrum takes precedence: its limits run from one bin width to half the sample rate, e.g.
  // 24000 Hz at 48000 Hz. With neither a spectrum nor a non-empty response, the frequency limits
  // and view top keep GraphSetup's defaults.
  if (g.spectrum) {
    g.freqLimitLow = g.spectrum->binWidth;
    g.freqLimitHigh = g.spectrum->sampleRate / 2.0;
    g.freqViewHigh = options.fullFrequencies ? g.freqLimitHigh : kViewHigh;
  } else if (g.response && g.response->points > 0) {
    // Callers move a zero first frequency before this, so the low limit is never 0 Hz on the log
    // axis.
    g.freqLimitLow = g.response->frequencies.front();
    g.freqLimitHigh = g.response->frequencies[size_t(g.response->points - 1)];
    g.freqViewHigh = options.fullFrequencies ? g.freqLimitHigh : kViewHigh;
  }
}

// Returns false so callers can write "return Fail(...)"; a null `refusal` just drops the reason.
bool Fail(SaidText* refusal, const SaidText& why) {
  if (refusal) *refusal = why;
  return false;
}

// True when every result can be read for `points` values of the rows used.
bool CurvesFit(std::span<TestData* const> results, SaidText* error) {
  // The caller guarantees a non-empty list without nulls; a null curve in results[0] is caught on
  // the first pass before `first` is read.
  const FRData* first = results[0]->curveData();
  for (TestData* r : results) {
    const FRData* c = r->curveData();
    if (!c || c->points <= 0 || c->channels < 1) return Fail(error, said::kCompareNoCurve);
    if (c->points != first->points)
      return Fail(error, said::kComparePoints);
    // The row checked here is the row the comparison copies; for FR, FRS and ThdAc ComparisonRow
    // gives 0, matching the row-0 rule of IsResponseKind.
    const int row = ComparisonRow(*r);
    if (row >= c->channels || c->frequencies.size() < size_t(c->points) ||
        c->levels[size_t(row)].size() < size_t(c->points))
      return Fail(error, said::kCompareNoCurve);
  }
  return true;
}

bool SpectraFit(std::span<TestData* const> results, SaidText* error) {
  const SpectrumData* first = results[0]->spectrumData();
  for (TestData* r : results) {
    const SpectrumData* s = r->spectrumData();
    if (!s || s->bins <= 0 || s->channels < 1) return Fail(error, said::kCompareNoSpectrum);
    // Both bin count and FFT size must match the first result, because the result rows are copied
    // side by side into one SpectrumData.
    if (s->bins != first->bins || s->fftSize != first->fftSize)
      return Fail(error, said::kCompareLengths);
    const int row = ComparisonRow(*r);
    if (row >= s->channels || s->spectra[size_t(row)].size() < size_t(s->bins))
      return Fail(error, said::kCompareNoSpectrum);
  }
  return true;
}

}  // namespace

std::optional<GraphClassSettings> GraphSettingsFor(ResultKind kind) {
  // Calibrat, and any class not listed, has no graph, so both graph builders refuse it.
  switch (kind) {
    case ResultKind::FR: return GraphClassSettings{"Frequency response", -5, 4, -100, 100};
    case ResultKind::FRS: return GraphClassSettings{"Frequency response & THD", -65, 24, -100, 100};
    case ResultKind::ThdAc: return GraphClassSettings{"THD levels", -65, 4, -100, 10};
    case ResultKind::CT: return GraphClassSettings{"Stereo crosstalk", -100, 0, -200, 10};
    case ResultKind::ImdSwept: return GraphClassSettings{"IMD (swept frequency)", -100, 0, -200, 10};
    case ResultKind::DR: return GraphClassSettings{"Dynamic range test", -150, 0, -200, 20};
    case ResultKind::Noise: return GraphClassSettings{"Noise level", -150, 0, -200, 20};
    case ResultKind::IMD: return GraphClassSettings{"Intermodulation distortion test", -150, 0, -200, 20};
    case ResultKind::THD: return GraphClassSettings{"THD test", -150, 0, -200, 20};
    case ResultKind::Calibrat: break;
  }
  return std::nullopt;
}

std::optional<GraphSetup> MakeResultGraph(TestData& result, const GlobalOptions& options) {
  const auto settings = GraphSettingsFor(result.kind());
  if (!settings) return std::nullopt;
  GraphSetup g;
  g.labels = {"Left channel", "Right channel"};
  if (FRData* c = result.curveData()) {
    // With THD plotting off, the THD row of the result's own data is overwritten with -200 before
    // the copy, which is why `result` is not const.
    if (result.kind() == ResultKind::FRS && c->channels >= 2) {
      if (options.frsPlotThd) {
        g.labels = {"Frequency response", "THD"};
      } else {
        g.labels = {"Frequency response", ""};
        std::fill(c->levels[1].begin(), c->levels[1].end(), -200.0f);
      }
    } else if (result.kind() == ResultKind::ThdAc) {
      g.labels = {ThdAcLabel(options.thdAmpThresh1), ThdAcLabel(options.thdAmpThresh2)};
    }
    g.response = *c;
    if (result.kind() == ResultKind::FR) {
      // This copy is taken before MoveZeroFrequency, so it keeps a 0 Hz first frequency; only
      // g.response is moved.
      g.frdResponse = *c;
      g.frdName = result.Name();
    }
    MoveZeroFrequency(*g.response);
  } else if (const SpectrumData* s = result.spectrumData()) {
    g.spectrum = *s;
  } else {
    return std::nullopt;
  }
  FillAxes(g, *settings, options);
  // Set only for the two classes whose second curve is THD.
  g.fitWhenHidden = result.kind() == ResultKind::ThdAc || result.kind() == ResultKind::FRS;
  return g;
}

namespace {

// Row 1 when rightShown(right, left) holds; a channel that was not measured is
// never the one shown while the other was.
int PickRow(const FigurePair& p, bool (*rightShown)(float right, float left)) {
  // NaN marks an unmeasured channel: {NaN, -90} gives row 1 and {-90, NaN} row 0 whatever the
  // comparison says.
  if (std::isnan(p[0]) != std::isnan(p[1])) return std::isnan(p[0]) ? 1 : 0;
  return rightShown(p[1], p[0]) ? 1 : 0;
}

// Ties give row 0 (left), since neither comparison holds for equal values; e.g. THD left 0.01 and
// right 0.005 gives row 1 under Lower.
bool Lower(float right, float left) { return right < left; }
bool Higher(float right, float left) { return right > left; }

}  // namespace

// Crosstalk picks the higher channel; the other spectrum-style classes pick the lower figure; all
// remaining classes use row 0.
int ComparisonRow(const TestData& r) {
  switch (r.kind()) {
    case ResultKind::CT: return PickRow(static_cast<const TestDataCT&>(r).crosstalk1k, Higher);
    case ResultKind::ImdSwept: return PickRow(static_cast<const TestDataImdSwept&>(r).imd10k, Lower);
    case ResultKind::DR: return PickRow(static_cast<const TestDataDR&>(r).drA, Lower);
    case ResultKind::Noise: return PickRow(static_cast<const TestDataNoise&>(r).rmsA, Lower);
    case ResultKind::THD: return PickRow(static_cast<const TestDataTHD&>(r).thd, Lower);
    case ResultKind::IMD: return PickRow(static_cast<const TestDataIMD&>(r).imdN, Lower);
    default: return 0;
  }
}

std::optional<GraphSetup> MakeComparisonGraph(std::span<TestData* const> results, const GlobalOptions& options,
                                              SaidText* error) {
  // Checks run in this order: empty or null input, a class without a graph, mixed classes, then
  // the data shapes, so `error` holds the first refusal met.
  if (results.empty() || std::any_of(results.begin(), results.end(), [](TestData* r) { return !r; })) {
    Fail(error, said::kNoResultsToCompare);
    return std::nullopt;
  }
  const ResultKind kind = results[0]->kind();
  const auto settings = GraphSettingsFor(kind);
  if (!settings) {
    Fail(error, said::kNoResultsToCompare);
    return std::nullopt;
  }
  for (TestData* r : results)
    if (r->kind() != kind) {
      Fail(error, said::kCompareKinds);
      return std::nullopt;
    }
  GraphSetup g;
  const int count = int(results.size());
  // Each result becomes one curve, labelled with its name, in input order.
  for (TestData* r : results) g.labels.push_back(r->Name());
  if (IsCurveKind(kind)) {
    if (!CurvesFit(results, error)) return std::nullopt;
    const FRData& first = *results[0]->curveData();
    FRData out(count, first.points, first.sampleRate);
    // Frequencies come from the first result only; the other results' frequency values are not
    // compared, only their point counts.
    std::copy_n(first.frequencies.begin(), first.points, out.frequencies.begin());
    for (int i = 0; i < count; ++i) {
      const FRData& c = *results[size_t(i)]->curveData();
      const int row = IsResponseKind(kind) ? 0 : ComparisonRow(*results[size_t(i)]);
      std::copy_n(c.levels[size_t(row)].begin(), first.points, out.levels[size_t(i)].begin());
    }
    // Moved once on the combined data, after all rows are copied.
    MoveZeroFrequency(out);
    g.response = std::move(out);
  } else {
    if (!SpectraFit(results, error)) return std::nullopt;
    const SpectrumData& first = *results[0]->spectrumData();
    SpectrumData out(count, first.fftSize, first.sampleRate);
    for (int i = 0; i < count; ++i) {
      const SpectrumData& s = *results[size_t(i)]->spectrumData();
      const int row = ComparisonRow(*results[size_t(i)]);
      // Only `first.bins` values per row are copied; SpectraFit has checked that each chosen row
      // holds that many.
      std::copy_n(s.spectra[size_t(row)].begin(), first.bins, out.spectra[size_t(i)].begin());
    }
    g.spectrum = std::move(out);
  }
  FillAxes(g, *settings, options);
  return g;
}

namespace {

ImageSize ExportSetup(const GraphSetup& g, const std::string& fileName, const GlobalOptions& options,
                      GraphNotes* notes, ProgressDisplay* progress) {
  // The plot lives only for this export; everything it draws comes from the setup.
  SpectrumPlot plot;
  ConfigurePlot(plot, g, options);
  return ExportPng(plot, fileName, true, true, notes, progress);
}

}  // namespace

ImageSize ExportGraph(TestData& result, const std::string& fileName, const GlobalOptions& options,
                      GraphNotes* notes, ProgressDisplay* progress) {
  const auto g = MakeResultGraph(result, options);
  // A result without a graph yields an empty ImageSize and leaves `notes` untouched.
  if (!g) return {};
  return ExportSetup(*g, fileName, options, notes, progress);
}

ImageSize ExportComparisonGraph(std::span<TestData* const> results, const std::string& fileName,
                                const GlobalOptions& options, GraphNotes* notes, ProgressDisplay* progress) {
  SaidText error;
  const auto g = MakeComparisonGraph(results, options, &error);
  // A refused comparison is reported through `notes` (the fault and its reason), since the
  // returned empty ImageSize alone does not say why.
  if (!g) {
    if (notes) {
      notes->fault = GraphWriteFault::NoComparison;
      notes->comparisonError = error;
    }
    return {};
  }
  return ExportSetup(*g, fileName, options, notes, progress);
}

}  // namespace tsaa
