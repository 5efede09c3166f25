// SPDX-License-Identifier: GPL-3.0-or-later
// The tests whose results carry curves over a frequency list: multitone FR,
// crosstalk, swept IMD, swept sine, THD at a set of tones and the impulse
// response.

#include <algorithm>
#include <array>
#include <vector>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/results/test_data.h"
#include "app/run/library_binding.h"
#include "app/run/test_containers.h"
#include "app/run/test_kinds.h"
#include "app/run/wav_file.h"

namespace tsaa {

namespace {

// Points per curve for the multitone tests (FR and CT).
constexpr int32_t kMultitonePoints = 136;
// Points per curve for the swept tests; the impulse result's empty container uses the same size.
constexpr int32_t kSweepPoints = 600;
constexpr int32_t kCtWorkFloats = 262144;
constexpr int32_t kCtScratchFloats = 32769;
constexpr int32_t kFrsWorkFloats = 65536;  // 16384 complex doubles
constexpr int32_t kFrsSpectrumFloats = 8193;
constexpr int32_t kMaxThdTones = 500;  // the library's tone table

}  // namespace

// ---- Frequency response (multitone) ----

void TestFR::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  // With the adaptive flag at 96000 Hz this gives 174149; without it, 80000.
  length = RateLength(adapt, sampleRate, 80000, 80000);
}

bool TestFR::CallGenerator(Waveform& w) {
  // A missing export has already been reported through Export. Returning false leaves the stretch
  // cleared.
  auto f = TSAA_LIBRARY_FUNCTION(Export, FRGenerateOutput);
  if (!f) return false;
  // The adaptive flag is what the library calls absoluteFreqs.
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), adaptToRate);
  return true;
}

std::unique_ptr<TestData> TestFR::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, FRAnalyzeInput);
  if (!f) return nullptr;
  // The size follows the recorded piece's rate: with the adaptive flag at 96000 Hz it is 131072.
  const int32_t fft = LargeFftSize(adaptToRate, piece.sampleRate());
  CurveBuffers curves(kMultitonePoints, inputRate());
  FRResult r{};
  r.curves = curves.curves();
  // r.curves aims the library at the arrays `curves` owns; params[0] and params[1] are the band
  // limits.
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, fft, params[0], params[1]);
  const std::array<float, 4> figures{r.minFull, r.maxFull, r.minRange, r.maxRange};
  // ToData copies the curves out before the buffers are freed at return.
  return MakeCurveResult(ResultKind::FR, figures, inputFormat, curves.ToData());
}

// ---- Stereo crosstalk ----

bool TestCT::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, CTGenerateOutput);
  if (!f) return false;
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved());
  return true;
}

std::unique_ptr<TestData> TestCT::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, CTAnalyzeInput);
  if (!f) return nullptr;
  CurveBuffers curves(kMultitonePoints, inputRate());
  // Fresh zero-filled work arrays are allocated for each analysis.
  std::vector<float> work(kCtWorkFloats, 0.0f);
  std::vector<float> scratch(kCtScratchFloats, 0.0f);
  CTResult r{};
  r.curves = curves.curves();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, work.data(),
    scratch.data(), params[0], params[1], params[2]);
  // Three pairs: left to right and right to left at each of three frequencies.
  const std::array<float, 6> figures{r.ctLeftToRight100, r.ctRightToLeft100, r.ctLeftToRight1k,
    r.ctRightToLeft1k,  r.ctLeftToRight10k, r.ctRightToLeft10k};
  return MakeCurveResult(ResultKind::CT, figures, inputFormat, curves.ToData());
}

// ---- Swept-frequency IMD ----

void TestImdSwept::Prepare(int32_t adapt, float sampleRate) {
  adaptToRate = adapt;
  // Scaled with the rate in both modes.
  length = RateLength(1, sampleRate, 160000, 160000);
}

bool TestImdSwept::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, ImdSweptGenerateOutput);
  if (!f) return false;
  // The generator is always given -3.0 as its last argument.
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved(), -3.0f);
  return true;
}

std::unique_ptr<TestData> TestImdSwept::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, ImdSweptAnalyzeInput);
  if (!f) return nullptr;
  CurveBuffers curves(kSweepPoints, inputRate());
  ImdSweptResult r{};
  r.curves = curves.curves();
  // The range2020 option is read at analysis time, through the owner's current options.
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, options().range2020,
    params[0], params[1], params[2]);
  const std::array<float, 6> figures{r.imdLeftAt1, r.imdRightAt1, r.imdLeftAt2,
    r.imdRightAt2, r.imdLeftAt3, r.imdRightAt3};
  return MakeCurveResult(ResultKind::ImdSwept, figures, inputFormat, curves.ToData());
}

// ---- Swept sine ----

bool TestFRS::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, FRSGenerateOutput);
  if (!f) return false;
  f(w.left(), w.right(), w.count(), w.sampleRate(), w.reserved());
  return true;
}

std::unique_ptr<TestData> TestFRS::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, FRSAnalyzeInput);
  if (!f) return nullptr;
  CurveBuffers curves(kSweepPoints, inputRate());
  std::vector<float> work(kFrsWorkFloats, 0.0f);
  std::vector<float> spectrum(kFrsSpectrumFloats, 0.0f);
  // A third array of the same size is passed, and nothing reads it afterwards.
  std::vector<float> unused(kFrsSpectrumFloats, 0.0f);
  FRSResult r{};
  r.curves = curves.curves();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, work.data(),
    spectrum.data(), unused.data(), subwoofer, options().thdMethod);
  const std::array<float, 4> figures{r.minFull, r.maxFull, r.min40to15k, r.max40to15k};
  return MakeCurveResult(ResultKind::FRS, figures, inputFormat, curves.ToData());
}

// ---- THD at a set of tones ----

int32_t TestThdAc::ToneCount() const { return std::clamp(options().thdTones, int32_t(1), kMaxThdTones); }

bool TestThdAc::TellSize() {
  auto f = TSAA_LIBRARY_FUNCTION(Export, ThdAcTellSize);
  if (!f) return false;
  const GlobalOptions& o = options();
  // A negative length from the library becomes 0, and it still counts as success.
  length = std::max<int32_t>(0, f(float(outputFormat.sampleRate), o.thdF1, o.thdF2, ToneCount(), o.thdLowAmp));
  return true;
}

void TestThdAc::Prepare(int32_t adapt, float /*sampleRate*/) {
  adaptToRate = adapt;
  // The rate argument is ignored; the size comes from the output format's rate. When the export is
  // missing, `length` keeps its previous value.
  TellSize();
}

bool TestThdAc::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, ThdAcGenerateOutput);
  if (!f) return false;
  const GlobalOptions& o = options();
  // The reserved word carries the output format code.
  f(w.left(), w.right(), w.count(), w.sampleRate(), outputFormat.bits,
    o.thdF1, o.thdF2, ToneCount(), o.thdLowAmp);
  return true;
}

std::optional<Waveform> TestThdAc::Generate() {
  // The size must be known first, because the base Generate sizes its waveform from `length`.
  if (!TellSize()) return std::nullopt;
  return Test::Generate();
}

// Short-circuits: without the size export the stretch is not even cleared, unlike the base path.
bool TestThdAc::GenerateInto(Waveform& stretch) { return TellSize() && Test::GenerateInto(stretch); }

bool TestThdAc::GenerateWindowsInto(Waveform& stretch, std::span<const SampleWindow> windows) {
  return TellSize() && Test::GenerateWindowsInto(stretch, windows);
}

bool TestThdAc::PrepareAnalyzer() { return TellSize() && Test::PrepareAnalyzer(); }

std::unique_ptr<TestData> TestThdAc::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, ThdAcAnalyzeInput);
  if (!f) return nullptr;
  const GlobalOptions& o = options();
  // The curves are sized with the same clamped tone count the generator used, as long as the
  // options are unchanged in between.
  CurveBuffers curves(ToneCount(), inputRate());
  ThdAcResult r{};
  r.curves = curves.curves();
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), &r, o.thdAmpThresh1,
    o.thdAmpThresh2, o.thdMethod, o.relativeThd);
  // This result carries curves but no figures.
  return MakeCurveResult(ResultKind::ThdAc, {}, inputFormat, curves.ToData());
}

// ---- Impulse response ----

bool TestMLS::CallGenerator(Waveform& w) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, IRGenerateOutput);
  if (!f) return false;
  f(w.left(), w.right(), w.count(), w.sampleRate());
  return true;
}

std::unique_ptr<TestData> TestMLS::Analyze(Waveform& piece) {
  auto f = TSAA_LIBRARY_FUNCTION(Export, IRAnalyzeInput);
  if (!f) return nullptr;
  // The analyzer neither reads nor writes a result record.
  f(piece.left(), piece.right(), piece.count(), piece.sampleRate(), piece.reserved(), nullptr, subwoofer);
  // The response replaces the left channel; the user reads it from the file.
  Notify({WriteWavFile("Impulse.wav", piece, kFormat32, 2) ? RunNoticeKind::ImpulseWritten
                                                           : RunNoticeKind::WavNotWritten});
  // The curve container is created but left empty; the record's figures are not used.
  const std::array<float, 4> none{};
  // The result uses the FRS kind with zero figures and a zero-filled 600-point container.
  return MakeCurveResult(ResultKind::FRS, none, inputFormat, FRData(2, kSweepPoints, inputRate()));
}

}  // namespace tsaa
