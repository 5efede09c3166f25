// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs of equal samples in a recording: where a device held its last value.

#include <cstdint>
#include <vector>

#include "signal/buffer_ops.h"

namespace tsaa {

// The runs of at least `minimum` samples equal as floats compare in x[from,
// end), each as long as it goes within [from, end), in order.
std::vector<SampleWindow> HeldRuns(const float* x, int32_t from, int32_t end, int32_t minimum);

}  // namespace tsaa
