// SPDX-License-Identifier: GPL-3.0-or-later
// The four tests whose results carry averaged spectra: noise, dynamic range,
// THD and IMD. All take the small transform-size rule.

#include <array>

#include "app/base/global_options.h"
#include "app/results/test_data.h"
#include "app/run/library_binding.h"
#include "app/run/test_containers.h"
#include "app/run/test_kinds.h"

namespace tsaa {

namespace {

// RateLength picks between these two lengths by the adapt flag and the rate. All four tests in
// this file share the pair, so their signals come out the same length.
constexpr int32_t kSpectrumBase = 150000;  // samples at 44100 Hz with the adaptive flag
constexpr int32_t kSpectrumFixed = 80000;

}  // namespace

// ---- Noise ----

void TestNoise::Prepare(int32_t adapt, float sampleRate) {
  // Analyze reads adaptToRate again to pick the transform size, so Prepare must run before
  // Analyze.
  adaptToRate = adapt;
  length = RateLength(adapt, sampleRate, kSpectrumBase, kSpectrumFixed);
}

bool TestNoise::CallGenerator(Waveform& w) {
  // A library without this export leaves the waveform untouched, and the caller sees false.
  auto f = TSAA_LIBRARY_FUNCTION(Export, NsGenerateOutput);
  if (!f) return false;
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved());
  return true;
}

std::unique_ptr<TestData> TestNoise::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, NsAnalyzeInput);
  if (!f) return nullptr;
  // The transform size follows the flag stored by Prepare and the rate of the recorded piece, not
  // the rate given to Prepare.
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  // The library writes its spectra into buffers owned by `spectra` through the pair set into the
  // result. `spectra` must therefore outlive the call before ToData turns them into result data.
  SpectrumBuffers spectra(fft, inputRate());
  NoiseResult r{};
  r.spectra = spectra.pair();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, fft, WeightedAnalysisFlags(options()));
  // The figures are stored in this fixed order of left/right pairs, so their order belongs to the
  // Noise result kind.
  const std::array<float, 8> figures{r.noiseLeft, r.noiseRight, r.noiseALeft, r.noiseARight,
    r.peakLeft,  r.peakRight,  r.dcLeft,     r.dcRight};
  return MakeSpectrumResult(ResultKind::Noise, figures, inputFormat, spectra.ToData());
}

// ---- Dynamic range ----

void TestDR::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  length = RateLength(adapt, sampleRate, kSpectrumBase, kSpectrumFixed);
}

bool TestDR::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, DRGenerateOutput);
  if (!f) return false;
  // params[0] and params[1] go to the library unchanged.
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), params[0],
    params[1]);
  return true;
}

std::unique_ptr<TestData> TestDR::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, DRAnalyzeInput);
  if (!f) return nullptr;
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  SpectrumBuffers spectra(fft, inputRate());
  DRResult r{};
  r.spectra = spectra.pair();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, fft, WeightedAnalysisFlags(options()));
  const std::array<float, 6> figures{r.drLeft, r.drRight, r.drALeft, r.drARight, r.dcLeft, r.dcRight};
  return MakeSpectrumResult(ResultKind::DR, figures, inputFormat, spectra.ToData());
}

// ---- THD ----

void TestTHD::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  length = RateLength(adapt, sampleRate, kSpectrumBase, kSpectrumFixed);
}

bool TestTHD::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, THDGenerateOutput);
  if (!f) return false;
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), params[0],
    params[1]);
  return true;
}

std::unique_ptr<TestData> TestTHD::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, THDAnalyzeInput);
  if (!f) return nullptr;
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  SpectrumBuffers spectra(fft, inputRate());
  THDResult r{};
  r.spectra = spectra.pair();
  // The analysis gets the same two params that the generator was given.
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, params[0], params[1], fft,
    WeightedAnalysisFlags(options()));
  // The two reserved fields fill figures seven and eight, so THD stores eight figures like Noise.
  const std::array<float, 8> figures{r.thdLeft,   r.thdRight,   r.thdnLeft,  r.thdnRight,
    r.thdnALeft, r.thdnARight, r.reserved1, r.reserved2};
  return MakeSpectrumResult(ResultKind::THD, figures, inputFormat, spectra.ToData());
}

// ---- IMD ----

void TestIMD::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  length = RateLength(adapt, sampleRate, kSpectrumBase, kSpectrumFixed);
}

bool TestIMD::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, IMDGenerateOutput);
  if (!f) return false;
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), params[0],
    params[1], params[2], params[3]);
  return true;
}

std::unique_ptr<TestData> TestIMD::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, IMDAnalyzeInput);
  if (!f) return nullptr;
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  SpectrumBuffers spectra(fft, inputRate());
  IMDResult r{};
  r.spectra = spectra.pair();
  // All four params reach the analysis in the same order as the generator call.
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, params[0], params[1],
    params[2], params[3], fft, WeightedAnalysisFlags(options()));
  // IMD stores only four figures and has no peak or DC values.
  const std::array<float, 4> figures{r.imdLeft, r.imdRight, r.imdALeft, r.imdARight};
  return MakeSpectrumResult(ResultKind::IMD, figures, inputFormat, spectra.ToData());
}

}  // namespace tsaa
