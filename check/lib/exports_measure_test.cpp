// SPDX-License-Identifier: GPL-3.0-or-later
// The noise, dynamic range, THD, IMD and crosstalk exports as the program sees
// them: libtests.so loaded by file name, every function found by its name,
// records shared by layout; and inputs the analyzers must survive.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "support/check_paths.h"
#include "tsaa_tests.h"

namespace {

// Result records: leading 32-bit floats, then the caller's container.
static_assert(offsetof(NoiseResult, spectra) == 8 * sizeof(float));
// Each assert pins a field's byte offset as the library reads it: the spectra or curves pointer
// sits right after the last float, so adding, dropping or reordering a float in a record fails the
// build here instead of misplacing data at run time.
static_assert(offsetof(NoiseResult, dcRight) == 7 * sizeof(float));
static_assert(offsetof(DRResult, spectra) == 6 * sizeof(float));
static_assert(offsetof(DRResult, drALeft) == 2 * sizeof(float));
static_assert(offsetof(THDResult, spectra) == 8 * sizeof(float));
static_assert(offsetof(THDResult, thdnALeft) == 4 * sizeof(float));
static_assert(offsetof(IMDResult, spectra) == 4 * sizeof(float));
static_assert(offsetof(CTResult, curves) == 6 * sizeof(float));
static_assert(offsetof(CTResult, ctLeftToRight10k) == 4 * sizeof(float));

// The five leading parameters every export shares (left, right, count, rate, then an int32); it is
// undefined after the aliases so it reaches no other code.
#define COMMON float*, float*, int32_t, float, int32_t
using NsGen = void (*)(COMMON);
using NsAna = void (*)(COMMON, NoiseResult*, int32_t, int32_t);
using DRGen = void (*)(COMMON, float, float);
using DRAna = void (*)(COMMON, DRResult*, int32_t, int32_t);
using THDGen = void (*)(COMMON, float, float);
using THDAna = void (*)(COMMON, THDResult*, float, float, int32_t, int32_t);
using IMDGen = void (*)(COMMON, float, float, float, float);
using IMDAna = void (*)(COMMON, IMDResult*, float, float, float, float, int32_t, int32_t);
// The program hands the crosstalk generator five more values, which it ignores.
using CTGen = void (*)(COMMON, int32_t, int32_t, int32_t, float, int32_t);
using CTAna = void (*)(COMMON, CTResult*, void*, float*, float, float, float);
#undef COMMON

// Owns one handle to the library under test; RTLD_NOW resolves every symbol at load, so an
// unresolved reference fails in dlopen rather than at the first call, and RTLD_LOCAL keeps its
// symbols out of later lookups.
class Library {
 public:
  Library() : handle_(dlopen(tsaa::check::libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  // dlsym gives null for a name that is not exported; the cast is unchecked, so the alias passed
  // as F must match the export's real signature exactly or the call reads arguments wrongly.
  template <class F>
  F get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// Channel arrays with a guard zone behind them that no export may touch.
struct Guarded {
  // Guard length behind each channel; any write past the caller's count lands on a marker and is
  // caught by intact().
  static constexpr size_t kGuard = 256;
  // A value that converts to float exactly, so the != comparisons in intact() are reliable.
  static constexpr float kMark = -12345.5f;
  // Negative counts are clamped to zero for the allocation: count -5 gives size 0 and two
  // 256-entry vectors that are all guard, while count keeps -5 for the call.
  explicit Guarded(int32_t count)
      : size(size_t(std::max(count, 0))), left(size + kGuard, 0.0f), right(size + kGuard, 0.0f), count(count) {
    for (size_t i = size; i < left.size(); ++i) left[i] = right[i] = kMark;
  }
  // Checks only the guard, never the channel samples themselves.
  bool intact() const {
    for (size_t i = size; i < left.size(); ++i)
      if (left[i] != kMark || right[i] != kMark) return false;
    return true;
  }
  size_t size;
  std::vector<float> left, right;
  int32_t count;
};

// A SpectrumPair whose arrays end in a guard zone.
struct GuardedPair {
  // Holds fftSize / 2 + 1 bins plus the guard, all starting at the marker (fftSize 4096 gives 2049
  // bins then 256 guard entries); pair is declared after left and right, so their data() pointers
  // exist when pair is built.
  explicit GuardedPair(int32_t fftSize)
      : left(size_t(fftSize / 2 + 1) + Guarded::kGuard, Guarded::kMark),
        right(size_t(fftSize / 2 + 1) + Guarded::kGuard, Guarded::kMark),
        pair{left.data(), right.data(), 44100.0f, fftSize} {}
  bool intact() const {
    for (size_t i = size_t(pair.fftSize / 2 + 1); i < left.size(); ++i)
      if (left[i] != Guarded::kMark || right[i] != Guarded::kMark) return false;
    return true;
  }
  std::vector<float> left, right;
  SpectrumPair pair;
};

// Each test opens and closes its own library handle.
class MeasureExports : public testing::Test {
 protected:
  Library lib;
};

TEST_F(MeasureExports, AllTenAreFoundByName) {
  ASSERT_TRUE(lib.loaded()) << dlerror();
  for (const char* name : {"NsGenerateOutput", "NsAnalyzeInput", "DRGenerateOutput", "DRAnalyzeInput",
                           "THDGenerateOutput", "THDAnalyzeInput", "IMDGenerateOutput", "IMDAnalyzeInput",
                           "CTGenerateOutput", "CTAnalyzeInput"})
    EXPECT_NE(lib.get<void*>(name), nullptr) << name;
}

// Each generator's signal analysed by its own analyzer reads the ideal figures.
TEST_F(MeasureExports, EveryGeneratorAndAnalyzerRoundTrip) {
  // ASSERT stops the test when loading failed, and dlerror() reports why.
  ASSERT_TRUE(lib.loaded()) << dlerror();
  const float rate = 48000.0f;
  const int32_t count = 4 * 48000;
  // One set of channels and one spectrum pair serve all five generator and analyzer pairs in turn;
  // each generator overwrites the channels before its analyzer reads them.
  Guarded s(count);
  GuardedPair sp(4096);

  lib.get<NsGen>("NsGenerateOutput")(s.left.data(), s.right.data(), count, rate, 0);
  NoiseResult ns{};
  ns.spectra = &sp.pair;
  lib.get<NsAna>("NsAnalyzeInput")(s.left.data(), s.right.data(), count, rate, 0, &ns, 4096, 0);
  // Digital silence: nothing to measure, so no figure (NaN) rather than -400 dB.
  EXPECT_TRUE(std::isnan(ns.noiseLeft));
  EXPECT_TRUE(std::isnan(ns.noiseARight));
  EXPECT_TRUE(std::isnan(ns.peakRight));
  // Bins of digital silence sit at the -400 dB floor rather than minus infinity.
  EXPECT_EQ(sp.left[100], -400.0f);

  lib.get<DRGen>("DRGenerateOutput")(s.left.data(), s.right.data(), count, rate, 0, 1000.0f, -60.0f);
  DRResult dr{};
  dr.spectra = &sp.pair;
  lib.get<DRAna>("DRAnalyzeInput")(s.left.data(), s.right.data(), count, rate, 0, &dr, 4096, 0);
  EXPECT_GT(dr.drLeft, 120.0f);
  EXPECT_GT(dr.drARight, 120.0f);
  // 1000 Hz at 4096 points and 48000 Hz falls at 85.33, so lround picks bin 85.
  EXPECT_NEAR(sp.right[std::lround(1000.0 * 4096 / rate)], -60.0, 1.0);

  lib.get<THDGen>("THDGenerateOutput")(s.left.data(), s.right.data(), count, rate, 0, 1000.0f, 3.0f);
  THDResult thd{};
  thd.spectra = &sp.pair;
  lib.get<THDAna>("THDAnalyzeInput")(s.left.data(), s.right.data(), count, rate, 0, &thd, 1000.0f, 3.0f, 4096, 0);
  EXPECT_LT(thd.thdLeft, 0.001f);
  EXPECT_LT(thd.thdnRight, 0.001f);

  lib.get<IMDGen>("IMDGenerateOutput")(s.left.data(), s.right.data(), count, rate, 0, 60.0f, 7000.0f, 6.0f, 18.0f);
  IMDResult imd{};
  imd.spectra = &sp.pair;
  lib.get<IMDAna>("IMDAnalyzeInput")(s.left.data(), s.right.data(), count, rate, 0, &imd, 60.0f, 7000.0f, 6.0f,
                                     18.0f, 4096, 0);
  EXPECT_LT(imd.imdLeft, 0.001f);
  EXPECT_LT(imd.imdARight, 0.001f);

  // The five trailing values are arbitrary; the CTGen alias only supplies the arguments the
  // program passes.
  lib.get<CTGen>("CTGenerateOutput")(s.left.data(), s.right.data(), count, rate, 0, 1, 2, 3, 4.0f, 5);
  std::vector<float> freq(136), a(136), b(136), scratch(32769);
  // selected starts at a with index 0 and sampleRate at 0, so the checks below show that the
  // analyzer rewrote all three.
  ResponseCurves rc{freq.data(), a.data(), b.data(), 136, 0.0f, a.data(), 0};
  CTResult ct{};
  ct.curves = &rc;
  lib.get<CTAna>("CTAnalyzeInput")(s.left.data(), s.right.data(), count, rate, 0, &ct, nullptr, scratch.data(),
                                   100.0f, 1000.0f, 10000.0f);
  EXPECT_NEAR(ct.ctLeftToRight1k, -364.0f, 0.01f);  // -400 against the driven channel's -36
  EXPECT_NEAR(ct.ctRightToLeft10k, -364.0f, 0.01f);
  EXPECT_EQ(rc.selectedIndex, 1);
  EXPECT_EQ(rc.sampleRate, rate);

  // The guards are checked once, after all ten calls have run.
  EXPECT_TRUE(s.intact());
  EXPECT_TRUE(sp.intact());
}

// Recordings too short for the analysed windows, rates that are no rates,
// missing arrays and containers: every call returns, writes nothing outside
// the caller's arrays and never leaves a figure unset.
struct BadInput {
  std::string name;
  int32_t count;
  float rate;
  // A nonzero size also sets the fftSize the GuardedPair reports.
  int32_t pairSize;  // 0: no SpectrumPair
  bool nullChannels;
};

class SurvivesBadInput : public testing::TestWithParam<BadInput> {
 protected:
  Library lib;
};

TEST_P(SurvivesBadInput, AllAnalyzers) {
  ASSERT_TRUE(lib.loaded()) << dlerror();
  const BadInput c = GetParam();
  Guarded s(c.count);
  // A repeating staircase of 0 to 0.06, so the channels are neither silent nor a tone; for counts
  // of zero or below the loop does nothing.
  for (int32_t i = 0; i < c.count; ++i) s.left[size_t(i)] = s.right[size_t(i)] = 0.01f * float(i % 7);
  float* l = c.nullChannels ? nullptr : s.left.data();
  float* r = c.nullChannels ? nullptr : s.right.data();
  // An 8-point pair is still built when none is passed, so sp.intact() stays meaningful in every
  // case.
  GuardedPair sp(c.pairSize ? c.pairSize : 8);
  SpectrumPair* pair = c.pairSize ? &sp.pair : nullptr;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Records start with a marker, so that "no measurement" (NaN) is seen to be written.
  const float m = 12345.0f;

  NoiseResult ns{m, m, m, m, m, m, m, m, pair};
  // 65536 is requested for every analyzer although most pairs hold 4096 points, so each call also
  // meets a pair smaller than its fftSize argument.
  lib.get<NsAna>("NsAnalyzeInput")(l, r, c.count, c.rate, 0, &ns, 65536, 1);
  for (float v : {ns.noiseLeft, ns.noiseRight, ns.noiseALeft, ns.noiseARight, ns.peakLeft, ns.peakRight})
    EXPECT_TRUE(std::isnan(v)) << v;
  DRResult dr{m, m, m, m, m, m, pair};
  lib.get<DRAna>("DRAnalyzeInput")(l, r, c.count, c.rate, 0, &dr, 65536, 0);
  for (float v : {dr.drLeft, dr.drRight, dr.drALeft, dr.drARight}) EXPECT_TRUE(std::isnan(v)) << v;
  THDResult thd{m, m, m, m, m, m, 0.0f, 0.0f, pair};
  lib.get<THDAna>("THDAnalyzeInput")(l, r, c.count, c.rate, 0, &thd, 1000.0f, 3.0f, 65536, 0);
  for (float v : {thd.thdLeft, thd.thdRight, thd.thdnLeft, thd.thdnRight, thd.thdnALeft, thd.thdnARight})
    EXPECT_TRUE(std::isnan(v)) << v;
  IMDResult imd{m, m, m, m, pair};
  lib.get<IMDAna>("IMDAnalyzeInput")(l, r, c.count, c.rate, 0, &imd, 60.0f, 7000.0f, 6.0f, 18.0f, 65536, 0);
  for (float v : {imd.imdLeft, imd.imdRight, imd.imdALeft, imd.imdARight}) EXPECT_TRUE(std::isnan(v)) << v;
  // The crosstalk record and curves start at NaN, so the 0.0 checked below must have been written.
  std::vector<float> freq(136), a(136, nan), b(136, nan), scratch(32769);
  ResponseCurves rc{freq.data(), a.data(), b.data(), 136, 0.0f, a.data(), 0};
  CTResult ct{nan, nan, nan, nan, nan, nan, &rc};
  lib.get<CTAna>("CTAnalyzeInput")(l, r, c.count, c.rate, 0, &ct, nullptr, scratch.data(), 100.0f, 1000.0f,
                                   10000.0f);
  // On bad input the crosstalk figures read 0 dB (no separation claimed) rather than NaN, unlike
  // the other analyzers.
  for (float v : {ct.ctLeftToRight100, ct.ctRightToLeft1k, ct.ctLeftToRight10k}) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(a[70], 0.0f);

  // Generators with the same arguments write inside the arrays only.
  if (std::isfinite(c.rate) && c.rate > 0.0f) {
    lib.get<NsGen>("NsGenerateOutput")(l, r, c.count, c.rate, 0);
    lib.get<DRGen>("DRGenerateOutput")(l, r, c.count, c.rate, 0, 1000.0f, -60.0f);
    lib.get<THDGen>("THDGenerateOutput")(l, r, c.count, c.rate, 0, 1000.0f, 3.0f);
    lib.get<IMDGen>("IMDGenerateOutput")(l, r, c.count, c.rate, 0, 60.0f, 7000.0f, 6.0f, 18.0f);
    lib.get<CTGen>("CTGenerateOutput")(l, r, c.count, c.rate, 0, 0, 0, 0, 0.0f, 0);
  }
  EXPECT_TRUE(s.intact());
  EXPECT_TRUE(sp.intact());
}

// The lambda names each case after its name field, which gtest requires to be alphanumeric or
// underscore; 3000 + 65535 gives a count of 68535.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurvivesBadInput,
    testing::Values(BadInput{"Empty", 0, 44100.0f, 4096, false}, BadInput{"OneSample", 1, 44100.0f, 4096, false},
                    BadInput{"ShorterThanTheLeadIn", 2999, 44100.0f, 4096, false},
                    BadInput{"OneShortOfTheNoiseBlock", 3000 + 65535, 44100.0f, 4096, false},
                    BadInput{"NoPair", 3000 + 65535, 44100.0f, 0, false},
                    BadInput{"PairLargerThanTheRecording", 60000, 44100.0f, 65536, false},
                    BadInput{"NegativeCount", -5, 44100.0f, 4096, false},
                    BadInput{"ZeroRate", 200000, 0.0f, 4096, false},
                    BadInput{"NotANumberRate", 200000, std::numeric_limits<float>::quiet_NaN(), 4096, false},
                    BadInput{"NoChannels", 200000, 44100.0f, 4096, true}),
    [](const testing::TestParamInfo<BadInput>& i) { return i.param.name; });

// A pair created smaller than the fftSize argument is written at its own size.
TEST_F(MeasureExports, PairIsWrittenAtItsOwnSize) {
  ASSERT_TRUE(lib.loaded()) << dlerror();
  const int32_t count = 100000;
  Guarded s(count);
  // A sine of 0.2 radians per sample on the left only; the right channel stays zero.
  for (int32_t i = 0; i < count; ++i) s.left[size_t(i)] = float(0.1 * std::sin(0.2 * i));
  GuardedPair sp(1024);
  NoiseResult ns{};
  ns.spectra = &sp.pair;
  // The fftSize argument is 65536 while the pair reports 1024, so 513 bins are the most the guard
  // zone allows.
  lib.get<NsAna>("NsAnalyzeInput")(s.left.data(), s.right.data(), count, 44100.0f, 0, &ns, 65536, 0);
  EXPECT_TRUE(sp.intact());
  // 0.2 / (2 pi) * 1024 is about 32.6, so the tone is looked for in bin 33 of the 1024-point
  // spectrum.
  EXPECT_GT(sp.left[std::lround(0.2 / (2 * 3.14159265358979) * 1024)], -30.0f);
}

}  // namespace
