// The four tests whose results carry averaged spectra: noise, dynamic range,
// THD and IMD. All take the small transform-size rule.

#include <array>

#include "app/results/test_data.h"
#include "app/run/global_options.h"
#include "app/run/library_calls.h"
#include "app/run/test_containers.h"
#include "app/run/test_kinds.h"

namespace tsaa {

namespace {

constexpr int32_t kSpectrumBase = 150000;  // samples at 44100 Hz with the adaptive flag
constexpr int32_t kSpectrumFixed = 80000;

}  // namespace

// ---- Noise ----

void TestNoise::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  length = RateLength(adapt, sampleRate, kSpectrumBase, kSpectrumFixed);
}

void TestNoise::CallGenerator(void* f, Waveform& w) {
  reinterpret_cast<calls::NsGenerate>(f)(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved());
}

std::unique_ptr<TestData> TestNoise::Analyze(Waveform& piece) {
  auto f = reinterpret_cast<calls::NsAnalyze>(Export("NsAnalyzeInput"));
  if (!f) return nullptr;
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  SpectrumBuffers spectra(fft, inputRate());
  calls::NoiseRecord r{};
  r.spectra = spectra.pair();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, fft, WeightedAnalysisFlags(options()));
  const std::array<float, 8> figures{r.noiseLeft, r.noiseRight, r.noiseALeft, r.noiseARight,
                                     r.peakLeft,  r.peakRight,  r.dcLeft,     r.dcRight};
  return MakeSpectrumResult(ResultKind::Noise, figures, inputFormat, spectra.ToData());
}

// ---- Dynamic range ----

void TestDR::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  length = RateLength(adapt, sampleRate, kSpectrumBase, kSpectrumFixed);
}

void TestDR::CallGenerator(void* f, Waveform& w) {
  reinterpret_cast<calls::DRGenerate>(f)(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), params[0],
                                         params[1]);
}

std::unique_ptr<TestData> TestDR::Analyze(Waveform& piece) {
  auto f = reinterpret_cast<calls::DRAnalyze>(Export("DRAnalyzeInput"));
  if (!f) return nullptr;
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  SpectrumBuffers spectra(fft, inputRate());
  calls::DRRecord r{};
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

void TestTHD::CallGenerator(void* f, Waveform& w) {
  reinterpret_cast<calls::THDGenerate>(f)(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), params[0],
                                          params[1]);
}

std::unique_ptr<TestData> TestTHD::Analyze(Waveform& piece) {
  auto f = reinterpret_cast<calls::THDAnalyze>(Export("THDAnalyzeInput"));
  if (!f) return nullptr;
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  SpectrumBuffers spectra(fft, inputRate());
  calls::THDRecord r{};
  r.spectra = spectra.pair();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, params[0], params[1], fft,
    WeightedAnalysisFlags(options()));
  const std::array<float, 8> figures{r.thdLeft,   r.thdRight,   r.thdnLeft,  r.thdnRight,
                                     r.thdnALeft, r.thdnARight, r.reserved1, r.reserved2};
  return MakeSpectrumResult(ResultKind::THD, figures, inputFormat, spectra.ToData());
}

// ---- IMD ----

void TestIMD::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  length = RateLength(adapt, sampleRate, kSpectrumBase, kSpectrumFixed);
}

void TestIMD::CallGenerator(void* f, Waveform& w) {
  reinterpret_cast<calls::IMDGenerate>(f)(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), params[0],
                                          params[1], params[2], params[3]);
}

std::unique_ptr<TestData> TestIMD::Analyze(Waveform& piece) {
  auto f = reinterpret_cast<calls::IMDAnalyze>(Export("IMDAnalyzeInput"));
  if (!f) return nullptr;
  const int32_t fft = SmallFftSize(adaptToRate, piece.sampleRate());
  SpectrumBuffers spectra(fft, inputRate());
  calls::IMDRecord r{};
  r.spectra = spectra.pair();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, params[0], params[1],
    params[2], params[3], fft, WeightedAnalysisFlags(options()));
  const std::array<float, 4> figures{r.imdLeft, r.imdRight, r.imdALeft, r.imdARight};
  return MakeSpectrumResult(ResultKind::IMD, figures, inputFormat, spectra.ToData());
}

}  // namespace tsaa
