// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/test_catalogue.h"

#include "app/base/user_interaction.h"
#include "app/results/test_data.h"
#include "app/run/library_binding.h"
#include "app/run/test_calibrat.h"
#include "app/run/test_kinds.h"

namespace tsaa {

// Keys map by their position in kEnabledTestKeys: "THD" is at position 3, so it yields 4, which is
// kTestTHD. The comparison is exact, so any other spelling or case gives -1.
int TestIndexFromKey(const std::string& key) {
  for (int i = 0; i < 9; ++i)
    if (key == kEnabledTestKeys[i]) return i + 1;
  return -1;
}

// A zero adaptive flag fixes 4096 at any rate. Otherwise 48000 Hz gives 16384, 96000 gives 32768
// and 192000 gives 65536.
int32_t SmallFftSize(int32_t adaptToRate, float sampleRate) {
  if (adaptToRate == 0) return 4096;
  if (sampleRate < 60000.0f) return 16384;
  if (sampleRate < 140000.0f) return 32768;
  return 65536;
}

// With the adaptive flag set, 44100 Hz gives 65536, 96000 gives 131072 and 192000 gives 262144.
int32_t LargeFftSize(int32_t adaptToRate, float sampleRate) {
  if (adaptToRate == 0) return 65536;
  if (sampleRate < 60000.0f) return 65536;
  if (sampleRate < 140000.0f) return 131072;
  return 262144;
}

int32_t RateLength(int32_t adaptToRate, float sampleRate, int32_t base, int32_t fixed) {
  if (adaptToRate == 0) return fixed;
  // Computed in double so that rate * base cannot overflow int32, then truncated. Example: 96000 *
  // 80000 / 44100 = 174149.66 gives 174149.
  return int32_t(double(sampleRate) * double(base) / 44100.0);
}

// The base Prepare records only the flag; `length` keeps whatever it held.
void Test::Prepare(int32_t adapt, float /*sampleRate*/) { adaptToRate = adapt; }

void* Test::Export(const char* name) const {
  // With no library loaded f stays null, so the user is told in that case too.
  void* f = env_.library ? env_.library->Symbol(name) : nullptr;
  if (!f) Notify({RunNoticeKind::MissingExport});
  return f;
}

std::optional<Waveform> Test::Generate() {
  // Left uninitialised because GenerateInto clears every sample before the generator runs.
  Waveform w = Waveform::Uninitialised(length, float(outputFormat.sampleRate));
  if (!GenerateInto(w)) return std::nullopt;
  return w;
}

bool Test::GenerateInto(Waveform& stretch) {
  // A generator that refuses its parameters returns without writing: its
  // stretch stays silent.
  stretch.Clear(0, stretch.count());
  if (!CallGenerator(stretch)) return false;
  // The dither is added after generation and only when addDither is nonzero.
  stretch.SelectTarget(2);
  if (addDither) stretch.AddDither(outputFormat.bits);
  return true;
}

bool Test::GenerateWindowsInto(Waveform& stretch, std::span<const SampleWindow> windows) {
  // A library that cannot make windows makes the whole stretch.
  const auto setWindows = env_.library ? LibraryFunction<decltype(&::SetOutputWindowsNear)>(
                                             env_.library->Symbol("SetOutputWindowsNear"))
                                       : nullptr;
  // Falls back to the whole stretch, which clears and regenerates all of it.
  if (!setWindows) return GenerateInto(stretch);
  std::vector<int32_t> bounds;
  for (const SampleWindow& w : windows) {
    // Only the windows are cleared; samples outside them keep whatever the stretch held.
    stretch.Clear(w.from, w.to - w.from);
    // Bounds are stored flat as from, to pairs, while the count passed on is the number of
    // windows.
    bounds.insert(bounds.end(), {w.from, w.to});
  }
  // The windows are set before the generator call, which is when the library reads them.
  setWindows(bounds.data(), int32_t(windows.size()));
  if (!CallGenerator(stretch)) {
    setWindows(nullptr, 0);  // no generator took them
    return false;
  }
  stretch.SelectTarget(2);
  if (addDither)
    for (const SampleWindow& w : windows) stretch.AddDither(outputFormat.bits, w.from, w.to);
  return true;
}

bool Test::PrepareAnalyzer() {
  // A generator given no arrays only sets up its analyzer.
  Waveform none = Waveform::Borrowing(nullptr, nullptr, length, float(outputFormat.sampleRate));
  return CallGenerator(none);
}

std::array<std::unique_ptr<Test>, kCatalogueSize> MakeCatalogue(const TestEnvironment& env) {
  // Each object goes into the slot of its enum index, so all eleven slots are filled. Each one
  // copies the environment, and the options stay shared through the owner's pointer.
  std::array<std::unique_ptr<Test>, kCatalogueSize> t;
  t[kTestCalibrat] = std::make_unique<TestCalibrat>(env);
  t[kTestFR] = std::make_unique<TestFR>(env);
  t[kTestNoise] = std::make_unique<TestNoise>(env);
  t[kTestDR] = std::make_unique<TestDR>(env);
  t[kTestTHD] = std::make_unique<TestTHD>(env);
  t[kTestIMD] = std::make_unique<TestIMD>(env);
  t[kTestCT] = std::make_unique<TestCT>(env);
  t[kTestImdSwept] = std::make_unique<TestImdSwept>(env);
  t[kTestFRS] = std::make_unique<TestFRS>(env);
  t[kTestThdAc] = std::make_unique<TestThdAc>(env);
  t[kTestMLS] = std::make_unique<TestMLS>(env);
  return t;
}

}  // namespace tsaa
