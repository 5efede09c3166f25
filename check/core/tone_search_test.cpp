// SPDX-License-Identifier: GPL-3.0-or-later
// The sync tone found through a decimated search lands on the same sample,
// with the same score, correlations and energies to the bit, as scoring every
// position at the full rate; and that sample is where the tone was put.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/run/run_tests.h"
#include "signal/tone_search.h"

namespace tsaa {
namespace {

struct Case {
  std::string name;
  int rate;
  float toneHz;
  double seconds;     // recording length
  double toneAt;      // seconds from the start to the frame; negative: no frame
  float gain[2];      // of the frame, per channel
  float noiseDb;      // white noise on both channels
  float hfNoiseDb;    // noise at the Nyquist frequency (alternating sign)
  float dc;
  bool decoy;         // a long tone at the same frequency after the frame
  bool second;        // a second frame 1 dB lower, two seconds later
  bool placed;        // the best position must be the frame's own
};

const Case kCases[] = {
    {"Clean48k", 48000, 1000.0f, 8.0, 2.0, {0.5f, 0.5f}, -200.0f, -200.0f, 0.0f, true, false, true},
    {"Quiet44k", 44100, 1000.0f, 7.0, 3.3, {0.01f, 0.01f}, -60.0f, -200.0f, 0.0f, true, false, true},
    {"InvertedRight", 48000, 1000.0f, 6.0, 0.7, {0.4f, -0.3f}, -90.0f, -200.0f, 0.0f, true, false, true},
    {"OneChannel", 48000, 1000.0f, 6.0, 4.1, {0.0f, 0.2f}, -80.0f, -200.0f, 0.0f, false, false, true},
    {"LoudHighNoise", 48000, 1000.0f, 6.0, 1.37, {0.3f, 0.3f}, -70.0f, -30.0f, 0.0f, true, false, true},
    {"DrownedInHighNoise", 48000, 1000.0f, 6.0, 1.37, {0.3f, 0.3f}, -70.0f, -12.0f, 0.0f, true, false, false},
    {"DcOffset", 44100, 1000.0f, 6.0, 2.9, {0.2f, 0.2f}, -80.0f, -200.0f, 0.01f, true, false, true},
    {"TwoFrames", 48000, 1000.0f, 8.0, 1.5, {0.5f, 0.5f}, -80.0f, -200.0f, 0.0f, false, true, true},
    {"LowTone", 48000, 200.0f, 6.0, 2.2, {0.5f, 0.5f}, -80.0f, -200.0f, 0.0f, true, false, true},
    {"HighTone", 48000, 2500.0f, 6.0, 2.2, {0.5f, 0.5f}, -80.0f, -200.0f, 0.0f, true, false, true},
    {"NoDecimation", 48000, 9000.0f, 6.0, 2.2, {0.5f, 0.5f}, -80.0f, -200.0f, 0.0f, true, false, true},
    {"AtTheStart", 48000, 1000.0f, 6.0, 0.0, {0.5f, 0.5f}, -90.0f, -200.0f, 0.0f, true, false, true},
    {"NearTheEnd", 48000, 1000.0f, 6.0, 5.2, {0.5f, 0.5f}, -90.0f, -200.0f, 0.0f, false, false, true},
    {"Rate192k", 192000, 1000.0f, 2.0, 1.1, {0.5f, 0.45f}, -90.0f, -200.0f, 0.0f, true, false, true},
    {"Rate96kQuiet", 96000, 1000.0f, 4.0, 2.6, {0.02f, 0.02f}, -65.0f, -50.0f, 0.0f, true, false, true},
    {"OnlyNoise", 48000, 1000.0f, 6.0, -1.0, {0.0f, 0.0f}, -40.0f, -200.0f, 0.0f, false, false, false},
    {"OnlyTheLongTone", 48000, 1000.0f, 6.0, -1.0, {0.0f, 0.0f}, -90.0f, -200.0f, 0.0f, true, false, false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

float Db(float db) { return std::pow(10.0f, db / 20.0f); }

struct Made {
  Waveform recording;
  std::vector<float> pattern;
  int32_t lead = 0;
  int32_t last = 0;
  int32_t toneStart = -1;  // where the frame's tone was put
};

Made Make(const Case& c, uint32_t seed) {
  const float rate = float(c.rate);
  const SignalTiming timing;
  const Waveform frame = AddSyncFrame(Waveform(1, rate), c.toneHz, timing);
  const int32_t toneAt = Rounded(double(rate) * timing.leadSilence);
  const int32_t blockAt = LeadSamples(rate, timing);
  Made m{Waveform(int32_t(c.seconds * rate), rate), {}, 0, 0, -1};
  m.lead = std::min(toneAt, Rounded(double(rate) * 0.1f));
  m.pattern.assign(frame.left() + toneAt - m.lead, frame.left() + blockAt);
  m.last = m.recording.count() - (blockAt - toneAt);

  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const float white = Db(c.noiseDb), high = Db(c.hfNoiseDb);
  float* ch[2] = {m.recording.left(), m.recording.right()};
  for (int k = 0; k < 2; ++k)
    for (int32_t i = 0; i < m.recording.count(); ++i)
      ch[k][i] = c.dc + white * noise(rng) + ((i & 1) ? high : -high) * std::fabs(noise(rng));
  auto addFrame = [&](int32_t at, float scale) {
    for (int k = 0; k < 2; ++k)
      for (int32_t i = 0; i < frame.count() && at + i < m.recording.count(); ++i)
        ch[k][at + i] += scale * c.gain[k] * frame.left()[i];
  };
  const int32_t at = Rounded(c.toneAt * double(rate));
  if (c.toneAt >= 0.0) {
    addFrame(at, 1.0f);
    m.toneStart = at + toneAt;
  }
  if (c.second) addFrame(at + 2 * c.rate, Db(-1.0f));
  if (c.decoy) {
    // The first test follows the frame: the same tone, louder and long.
    const int32_t from = std::max(at, 0) + blockAt;
    const double w = 2.0 * M_PI * c.toneHz / rate;
    for (int k = 0; k < 2; ++k)
      for (int32_t i = from; i < std::min(from + c.rate, m.recording.count()); ++i)
        ch[k][i] += 0.7f * float(std::sin(w * (i - from)));
  }
  return m;
}

class ToneSearch : public ::testing::TestWithParam<Case> {};

TEST_P(ToneSearch, DecimatedSearchAgreesBitForBitWithEveryPosition) {
  const Case& c = GetParam();
  for (uint32_t seed : {1u, 2u}) {
    const Made m = Make(c, seed);
    const ToneMatch everywhere = MatchToneEverywhere(m.recording, m.pattern, m.lead, m.last);
    const ToneMatch fast = MatchTone(m.recording, m.pattern, m.lead, m.last, c.toneHz);
    EXPECT_EQ(fast.toneStart, everywhere.toneStart) << "seed " << seed;
    EXPECT_EQ(fast.score, everywhere.score) << "seed " << seed;
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(fast.corr[k], everywhere.corr[k]) << "seed " << seed;
      EXPECT_EQ(fast.energy[k], everywhere.energy[k]) << "seed " << seed;
    }
    if (c.placed) {
      EXPECT_NEAR(everywhere.toneStart, m.toneStart, 2) << "seed " << seed << " score " << everywhere.score;
      EXPECT_GT(everywhere.score, 0.6) << "seed " << seed << " at " << everywhere.toneStart << " not " << m.toneStart;
    } else {
      EXPECT_LT(everywhere.score, 0.6) << "seed " << seed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ToneSearch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace tsaa
