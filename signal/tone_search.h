// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding a short framed tone (silence, the tone, silence) in a long stereo
// recording by normalised correlation: where it scores best, and each
// channel's correlation and window energy there.

#include <cstdint>
#include <span>

#include "signal/waveform.h"

namespace tsaa {

struct ToneMatch {
  int32_t toneStart = -1;  // in the recording
  double score = 0.0;
  double corr[2] = {0.0, 0.0};
  double energy[2] = {0.0, 0.0};
};

// Slides the pattern over both channels: the pattern's sample `lead` (where
// its tone starts) falls on recording index l for l in [0, last]. The score
// is sqrt(c_left^2 + c_right^2) / (|pattern| * sqrt(window energy of both
// channels)); the first l with the highest score wins.
//
// A decimated search picks the stretches that can hold the best position and
// only those are correlated at the full rate, exactly as MatchToneEverywhere
// does there: the result is the same, bit for bit, whenever a tone scores
// well (a recording without one is scored everywhere). `toneHz` is the
// pattern's tone frequency, which bounds the decimation.
ToneMatch MatchTone(const Waveform& recording, std::span<const float> pattern, int32_t lead, int32_t last,
                    float toneHz);

// The same at every position at the full rate.
ToneMatch MatchToneEverywhere(const Waveform& recording, std::span<const float> pattern, int32_t lead,
                              int32_t last);

}  // namespace tsaa
