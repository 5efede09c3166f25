// SPDX-License-Identifier: GPL-3.0-or-later
// The eleven exports of the set-of-tones, swept-intermodulation, swept-sine and
// impulse-response tests, found by name in the built libtests.so and called
// the way the program calls them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/check_paths.h"
#include "tsaa_tests.h"

namespace {

using TellSizeFn = int32_t (*)(float, float, float, int32_t, float);
using ThdAcGenFn = void (*)(float*, float*, int32_t, float, int32_t, float, float, int32_t, float);
using ThdAcAnaFn = void (*)(float*, float*, int32_t, float, int32_t, ThdAcResult*, float, float, int32_t, int32_t);
using ImdGenFn = void (*)(float*, float*, int32_t, float, int32_t, float);
using ImdAnaFn = void (*)(float*, float*, int32_t, float, int32_t, ImdSweptResult*, int32_t, float, float, float);
using FrsGenFn = void (*)(float*, float*, int32_t, float, int32_t);
using FrsAnaFn = void (*)(float*, float*, int32_t, float, int32_t, FRSResult*, void*, float*, void*, int32_t,
                          int32_t);
using MlsFn = void (*)(float*, float*, int32_t);
using IrGenFn = void (*)(float*, float*, int32_t, float);
using IrAnaFn = void (*)(float*, float*, int32_t, float, int32_t, void*, int32_t);

// Loads the library once for the whole suite and shares the handle with every test; Find looks up
// each entry point by name.
class SweepExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here instead
    // of at the first call; RTLD_LOCAL keeps the library's symbols from being used to resolve
    // later loads.
    handle_ = dlopen(tsaa::check::libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    // If the load fails, handle_ stays null, Find returns null for every name, and each test's
    // ASSERT_TRUE on its function pointers stops it.
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  static void TearDownTestSuite() {
    // The guard keeps dlclose from being called on a null handle after a failed load.
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  template <typename Fn>
  static Fn Find(const char* name) {
    // Records a nonfatal failure naming the symbol, so a test reports every missing name before
    // its ASSERT_TRUE stops it.
    void* p = handle_ ? dlsym(handle_, name) : nullptr;
    EXPECT_NE(p, nullptr) << name;
    // Turning dlsym's object pointer into a function pointer relies on POSIX. The alias must match
    // the export's real parameter list, because a mismatch is not diagnosed.
    return reinterpret_cast<Fn>(p);
  }
  static void* handle_;
};
void* SweepExports::handle_ = nullptr;

// Owns three equal-length arrays and a ResponseCurves view onto them. The analyzers write through
// rc's raw pointers, so a Curves must outlive every call that uses rc, and its vectors must never
// be resized.
struct Curves {
  std::vector<float> freq, a, b;
  ResponseCurves rc;
  explicit Curves(int32_t n) : freq(size_t(n)), a(size_t(n)), b(size_t(n)) {
    // Fields in order: frequencies, first curve, second curve, point count, a sample rate starting
    // at 0, the selected curve (initially the first), and a trailing zero.
    rc = {freq.data(), a.data(), b.data(), n, 0.0f, a.data(), 0};
  }
};

// Calls dlsym directly instead of Find, so each missing name fails on its own line.
TEST_F(SweepExports, AllElevenAreExportedByName) {
  for (const char* name : {"ThdAcTellSize", "ThdAcGenerateOutput", "ThdAcAnalyzeInput", "ImdSweptGenerateOutput",
                           "ImdSweptAnalyzeInput", "FRSGenerateOutput", "FRSAnalyzeInput", "MLSGenerateOutput",
                           "MLSAnalyzeInput", "IRGenerateOutput", "IRAnalyzeInput"})
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
}

TEST_F(SweepExports, SetOfTonesThroughTheLibrary) {
  const auto tell = Find<TellSizeFn>("ThdAcTellSize");
  const auto gen = Find<ThdAcGenFn>("ThdAcGenerateOutput");
  const auto ana = Find<ThdAcAnaFn>("ThdAcAnalyzeInput");
  ASSERT_TRUE(tell && gen && ana);
  // Pins the size formula: one tone from 20 Hz to 20 kHz gives 655360 samples, and three tones
  // from 1 kHz to 8 kHz give 3 × 20480.
  EXPECT_EQ(tell(44100.0f, 20.0f, 20000.0f, 1, -60.0f), 655360);
  const int32_t count = tell(44100.0f, 1000.0f, 8000.0f, 3, -60.0f);
  ASSERT_EQ(count, 3 * 20480);
  // The buffers hold exactly the told count, which the generator fills.
  std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
  // The program passes the output format code in the fifth place.
  gen(left.data(), right.data(), count, 44100.0f, 16, 1000.0f, 8000.0f, 3, -60.0f);
  // One curve point per tone; for this setup the analyzer places the second point at 2000 Hz.
  Curves c(3);
  ThdAcResult r{};
  r.curves = &c.rc;
  // Analyzes the very buffers the generator wrote, a perfect loopback, so both curves must stay
  // below -80 dB at every point.
  ana(left.data(), right.data(), count, 44100.0f, 0, &r, -30.0f, -10.0f, 0, 0);
  EXPECT_NEAR(c.freq[1], 2000.0f, 0.01f);
  for (int s = 0; s < 3; ++s) {
    EXPECT_LT(c.a[size_t(s)], -80.0f) << s;
    EXPECT_LT(c.b[size_t(s)], -80.0f) << s;
  }
}

TEST_F(SweepExports, SweptIntermodulationThroughTheLibrary) {
  const auto gen = Find<ImdGenFn>("ImdSweptGenerateOutput");
  const auto ana = Find<ImdAnaFn>("ImdSweptAnalyzeInput");
  ASSERT_TRUE(gen && ana);
  const int32_t count = 160000;
  std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
  gen(left.data(), right.data(), count, 44100.0f, 0, -3.0f);
  // 600 points; the last one lands at 20481.55 Hz for a 44100 Hz rate.
  Curves c(600);
  ImdSweptResult r{};
  r.curves = &c.rc;
  // The last three arguments pass the frequencies 3000, 8000 and 15000 Hz.
  ana(left.data(), right.data(), count, 44100.0f, 0, &r, 0, 3000.0f, 8000.0f, 15000.0f);
  EXPECT_NEAR(c.freq[599], 20481.55f, 0.01f);
  EXPECT_LT(*std::max_element(c.a.begin(), c.a.end()), -80.0f);
  EXPECT_LT(r.imdRightAt3, 0.01f);
  // For this input the analyzer points selected at the second curve.
  EXPECT_EQ(c.rc.selected, c.rc.curveB);
}

TEST_F(SweepExports, SweptSineThroughTheLibrary) {
  const auto gen = Find<FrsGenFn>("FRSGenerateOutput");
  const auto ana = Find<FrsAnaFn>("FRSAnalyzeInput");
  ASSERT_TRUE(gen && ana);
  const int32_t count = 400000;
  std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
  gen(left.data(), right.data(), count, 44100.0f, 0);
  Curves c(600);
  FRSResult r{};
  r.curves = &c.rc;
  // A work buffer of 65536 floats and a spectrum of 8193. The third buffer is filled with 4.0 and
  // checked afterwards, so the analyzer must leave it untouched with these flags.
  std::vector<float> work(65536), spectrum(8193), third(8193, 4.0f);
  ana(left.data(), right.data(), count, 44100.0f, 0, &r, work.data(), spectrum.data(), third.data(), 0, 0);
  // A loopback sweep reads within 0.1 dB of flat over 40 Hz to 15 kHz.
  EXPECT_NEAR(r.min40to15k, 0.0f, 0.1f);
  EXPECT_NEAR(r.max40to15k, 0.0f, 0.1f);
  EXPECT_NEAR(c.freq[100], 424.27f, 0.01f);
  EXPECT_TRUE(std::all_of(third.begin(), third.end(), [](float x) { return x == 4.0f; }));
}

TEST_F(SweepExports, ImpulseResponsesThroughTheLibrary) {
  const auto mlsGen = Find<MlsFn>("MLSGenerateOutput");
  const auto mlsAna = Find<MlsFn>("MLSAnalyzeInput");
  const auto irGen = Find<IrGenFn>("IRGenerateOutput");
  const auto irAna = Find<IrAnaFn>("IRAnalyzeInput");
  ASSERT_TRUE(mlsGen && mlsAna && irGen && irAna);

  const int32_t mlsCount = 270000;
  std::vector<float> left(static_cast<size_t>(mlsCount)), right(static_cast<size_t>(mlsCount));
  // The MLS routines take no rate. The analysis writes its result back into the left buffer, where
  // the largest sample sits at index 511.
  mlsGen(left.data(), right.data(), mlsCount);
  mlsAna(left.data(), right.data(), mlsCount);
  const auto peak = std::max_element(left.begin(), left.end());
  EXPECT_EQ(peak - left.begin(), 511);

  // n leaves the last 2000 samples out of the peak search: n = 98000, so the peak is expected at n
  // / 2 - 1 = 48999.
  const int32_t count = 100000, n = count - 2000;
  std::vector<float> sweep(static_cast<size_t>(count)), other(static_cast<size_t>(count), 2.0f);
  // A null second channel is accepted by the generator.
  irGen(sweep.data(), nullptr, count, 48000.0f);
  // Every field is preset to a distinct value and curves is null. With the final argument 1, the
  // analysis must write none of them and must also leave the second buffer (all 2.0) unchanged.
  FRSResult untouched{1.0f, 2.0f, 3.0f, 4.0f, nullptr};
  irAna(sweep.data(), other.data(), count, 48000.0f, 0, &untouched, 1);
  const auto top = std::max_element(sweep.begin(), sweep.begin() + n,
                                    [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(top - sweep.begin(), n / 2 - 1);
  EXPECT_EQ(untouched.minFull, 1.0f);
  EXPECT_EQ(untouched.max40to15k, 4.0f);
  EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](float x) { return x == 2.0f; }));
}

// Crosses zero, negative, NaN and extreme rates with counts from 0 up to 5000 for every export;
// the only pass condition is returning without a crash.
TEST_F(SweepExports, OddCountsRatesAndParametersNeverCrash) {
  const auto tell = Find<TellSizeFn>("ThdAcTellSize");
  const auto thdGen = Find<ThdAcGenFn>("ThdAcGenerateOutput");
  const auto thdAna = Find<ThdAcAnaFn>("ThdAcAnalyzeInput");
  const auto imdGen = Find<ImdGenFn>("ImdSweptGenerateOutput");
  const auto imdAna = Find<ImdAnaFn>("ImdSweptAnalyzeInput");
  const auto frsGen = Find<FrsGenFn>("FRSGenerateOutput");
  const auto frsAna = Find<FrsAnaFn>("FRSAnalyzeInput");
  const auto mlsGen = Find<MlsFn>("MLSGenerateOutput");
  const auto mlsAna = Find<MlsFn>("MLSAnalyzeInput");
  const auto irGen = Find<IrGenFn>("IRGenerateOutput");
  const auto irAna = Find<IrAnaFn>("IRAnalyzeInput");
  ASSERT_TRUE(tell && thdGen && thdAna && imdGen && imdAna && frsGen && frsAna && mlsGen && mlsAna && irGen && irAna);

  const float rates[] = {0.0f, -44100.0f, std::nanf(""), 8000.0f, 44100.0f, 384000.0f};
  const int32_t counts[] = {0, 1, 100, 2001, 5000};
  for (const float rate : rates) {
    for (const int32_t count : counts) {
      // At least one element, so data() points to real storage even when count is 0.
      const size_t size = static_cast<size_t>(std::max(count, 1));
      std::vector<float> left(size, 0.25f), right(size, -0.25f);
      // c600 is shared by the intermodulation and swept-sine results, and c20 serves the
      // set-of-tones result.
      Curves c600(600), c20(20);
      ThdAcResult thd{};
      thd.curves = &c20.rc;
      ImdSweptResult imd{};
      imd.curves = &c600.rc;
      FRSResult frs{};
      frs.curves = &c600.rc;
      // Tone parameters out of range: 600 tones (the table holds 500), a start at 0 Hz.
      tell(rate, 0.0f, 20000.0f, 600, -60.0f);
      thdGen(left.data(), right.data(), count, rate, 0, 0.0f, 20000.0f, 600, -60.0f);
      thdAna(left.data(), right.data(), count, rate, 0, &thd, -10.0f, -3.0f, 1, 0);
      thdGen(left.data(), right.data(), count, rate, 0, 20000.0f, 20.0f, 20, -30.0f);  // falling
      thdAna(left.data(), right.data(), count, rate, 0, &thd, -10.0f, -3.0f, 0, 1);
      imdGen(left.data(), right.data(), count, rate, 0, -3.0f);
      imdAna(left.data(), right.data(), count, rate, 0, &imd, 1, 5000.0f, 10000.0f, 15000.0f);
      frsGen(left.data(), right.data(), count, rate, 0);
      // Null work, spectrum and third buffers.
      frsAna(left.data(), right.data(), count, rate, 0, &frs, nullptr, nullptr, nullptr, 1, 1);
      if (rate == 0.0f) {  // the sequence does not depend on the rate
        mlsGen(left.data(), right.data(), count);
        mlsAna(left.data(), right.data(), count);
      }
      irGen(left.data(), right.data(), count, rate);
      // A null result pointer for the impulse-response analysis.
      irAna(left.data(), right.data(), count, rate, 0, nullptr, 0);
    }
  }
  // Reaching this point is the success; no output values are checked.
  SUCCEED();
}

}  // namespace
