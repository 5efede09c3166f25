// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The IEC 61672-1 A-weighting curve, shared by the measurement library and the
// program's live analysis so that both weight alike.

namespace tsaa {

// Linear gain, exactly 1 at 1 kHz; 0 at DC, below it and for non-finite input.
double IecAWeightingGain(double frequency);

}  // namespace tsaa
