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
