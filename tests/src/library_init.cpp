// SPDX-License-Identifier: GPL-3.0-or-later
// Load-time state of the library: the dB factors and the module state that
// the test modules share between calls.
#include "primitives.h"
#include "signal/buffer_ops.h"

namespace tsaa::lib {

const float kDbFactor = tsaa::DbFactor();
const float kDbFactorInv = tsaa::DbFactorInv();

SpectrumGrid g_grid;

namespace {
tsaa::Lcg g_random;
}

void SeedRandom(uint32_t seed) { g_random.Seed(seed); }
int32_t NextRandom() { return g_random.Next(); }

}  // namespace tsaa::lib

namespace {

std::vector<tsaa::SampleWindow> WindowsOf(const int32_t* bounds, int32_t windowCount) {
  std::vector<tsaa::SampleWindow> windows;
  for (int32_t i = 0; bounds && i < windowCount; ++i) windows.push_back({bounds[2 * i], bounds[2 * i + 1]});
  return windows;
}

}  // namespace

extern "C" TSAA_EXPORT void SetOutputWindows(const int32_t* bounds, int32_t windowCount) {
  tsaa::lib::SetPendingWindows(WindowsOf(bounds, windowCount));
}

extern "C" TSAA_EXPORT void SetOutputWindowsNear(const int32_t* bounds, int32_t windowCount) {
  tsaa::lib::SetPendingWindows(WindowsOf(bounds, windowCount), true);
}
