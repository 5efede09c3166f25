// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tone's peak on a windowed spectrum, found to a small fraction of a bin:
// the coarse walk of PeakFrequencyNear, then a golden-section search for the
// top of the window's main lobe between the walk's neighbours of its best point.
// A walk alone reads off the top whenever its grid misses the tone (a clock
// offset), losing up to a few tenths of a dB where its grid is coarser than a bin.

namespace tsaa::lib {

struct SpectralPeak {
  float frequency;
  float level;  // as the spectrum holds it (dB or linear)
};

// Reads g_grid like SpectrumAt; `s` must be unimodal over one walk step around its peak.
SpectralPeak RefinedPeakNear(const float* s, float f0, float span, float step);

}  // namespace tsaa::lib
