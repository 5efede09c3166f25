// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The eleven kinds of test the program knows. Each Test fixes its stretch
// length for a rate (Prepare), produces its stretch of the test signal
// (Generate) and turns the recorded stretch into a result (Analyze), calling
// the measurement library by export name for both.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/results/test_data.h"
#include "app/run/run_notice.h"
#include "signal/buffer_ops.h"
#include "signal/stream_format.h"
#include "signal/waveform.h"

namespace tsaa {

class TestLibrary;
struct GlobalOptions;

// Catalogue indices; 1..9 are the nine results of a slot in the same order.
enum TestIndex : int {
  kTestCalibrat = 0,
  kTestFR = 1,
  kTestNoise = 2,
  kTestDR = 3,
  kTestTHD = 4,
  kTestIMD = 5,
  kTestCT = 6,
  kTestImdSwept = 7,
  kTestFRS = 8,
  kTestThdAc = 9,
  kTestMLS = 10,
};
inline constexpr int kCatalogueSize = 11;

// Keys of the section "EnabledTests" for entries 1..9 (index - 1).
inline constexpr const char* kEnabledTestKeys[9] = {"FR", "NL", "DR", "THD", "IMD", "CT", "SIMD", "FRS", "THDAC"};
// Catalogue index of an "EnabledTests" key, or -1.
int TestIndexFromKey(const std::string& key);

// What every test needs from the program: the loaded library, the way to tell
// the user, and the options. Not owned. The options are reached through the
// owner's pointer, which an analysis of a file may turn to the file's own.
struct TestEnvironment {
  const TestLibrary* library = nullptr;
  // Hears what a test finds worth telling (a missing export, the impulse file).
  std::function<void(const RunNotice&)> notify;
  const GlobalOptions* const* options = nullptr;
};

// Transform sizes. Small rule: noise, dynamic range, THD, IMD; large rule: FR.
int32_t SmallFftSize(int32_t adaptToRate, float sampleRate);
int32_t LargeFftSize(int32_t adaptToRate, float sampleRate);
// trunc(rate * base / 44100) with the adaptive flag, else `fixed`.
int32_t RateLength(int32_t adaptToRate, float sampleRate, int32_t base, int32_t fixed);

class Test {
 public:
  Test(const TestEnvironment& env, int32_t initialLength) : length(initialLength), env_(env) {}
  Test(const Test&) = delete;
  Test& operator=(const Test&) = delete;
  virtual ~Test() = default;

  virtual void Prepare(int32_t adaptToRate, float sampleRate);
  // The test's stretch at the output rate, dithered when addDither is set;
  // empty when the library lacks the export.
  virtual std::optional<Waveform> Generate();
  // The same written into `stretch` (`length` samples at the output rate
  // that the caller owns, e.g. its place in the test block); false, the
  // stretch silent, when the library lacks the export.
  virtual bool GenerateInto(Waveform& stretch);
  // The same inside `windows` of the stretch only (ascending offsets into
  // it), each made from its own start: every sample there within rounding of
  // what GenerateInto writes (not bit for bit), the rest unspecified.
  virtual bool GenerateWindowsInto(Waveform& stretch, std::span<const SampleWindow> windows);
  // False when GenerateWindowsInto costs as much as GenerateInto.
  virtual bool WritesWindows() const { return true; }
  // Leaves in the library what its analyzer reads (what Generate leaves)
  // without making the samples; false when the library lacks the generator.
  virtual bool PrepareAnalyzer();
  // The result of the recorded stretch; null when the library lacks the
  // export. The piece may be modified in place by the library.
  virtual std::unique_ptr<TestData> Analyze(Waveform& piece) = 0;

  StreamFormat inputFormat;
  StreamFormat outputFormat;
  int32_t adaptToRate = 1;
  int32_t length = 0;
  int32_t addDither = 1;
  int32_t subwoofer = 0;
  std::array<float, 4> params{};

 protected:
  // The export by exact name; when missing the user is told and null returned.
  // Called through TSAA_LIBRARY_FUNCTION, which gives it its prototype's type.
  void* Export(const char* name) const;
  // Runs the test's generator over a fresh stretch of `length` samples; false
  // when the library lacks it.
  virtual bool CallGenerator(Waveform& w) = 0;

  const GlobalOptions& options() const { return **env_.options; }
  void Notify(const RunNotice& notice) const {
    if (env_.notify) env_.notify(notice);
  }
  float inputRate() const { return float(inputFormat.sampleRate); }

  TestEnvironment env_;
};

// The eleven objects in index order, sharing one environment.
std::array<std::unique_ptr<Test>, kCatalogueSize> MakeCatalogue(const TestEnvironment& env);

}  // namespace tsaa
