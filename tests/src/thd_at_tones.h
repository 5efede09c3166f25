// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Distortion against frequency and level: a series of rising-level tones on the
// left channel, each cut into 80 blocks. Internals shared with the unit tests.

#include <cstdint>

namespace tsaa::lib::thdac {

constexpr int32_t kMaxTones = 500;  // size of the frequency table
constexpr int32_t kBlocksPerTone = 80;
constexpr int32_t kBlocksPerLength = 20;  // a tone lasts 20 block lengths
constexpr float kEndLevelDb = -0.1f;
// Kaiser window of the blocks: its sidelobes, even with the level ramp inside
// a block, lie below -135 dB of the fundamental from three bins past its main lobe.
constexpr double kWindowBeta = 17.0;

// Frequency of tone s of `steps` between fStart and fEnd (log spacing, the last
// tone one step below fEnd).
float ToneFrequency(float fStart, float fEnd, int32_t steps, int32_t s);
// Block length: 1024 doubled until it holds kMinPeriods periods of the tone
// (capped for absurd f): the fundamental then lies at least 12 bins up at every
// rate, and the harmonic bands, which start 3.5 bins below 2 f, stay three bins
// clear of its main lobe.
int32_t BlockLength(float frequency, float sampleRate);
constexpr double kMinPeriods = 12.0;
// The rate assumed when a caller passes none.
constexpr float kDefaultRate = 44100.0f;
// Nominal ramp level in dB at offset d of a tone of n samples.
double RampLevelDb(double startLevel, double n, double d);
// Start of block k of the tone at pos with block length l, kept inside the tone
// (blocks 0, 1 and 78, 79 are held at its ends).
int32_t BlockStart(int64_t pos, int32_t l, int32_t k);

}  // namespace tsaa::lib::thdac
