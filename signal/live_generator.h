// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live signal generator: a sine, a two-tone pair, white or pink noise, or
// silence, rendered block by block for as long as a device asks. Settings may
// change from another thread while it plays; each change fades the old signal
// out and the new one in over a few milliseconds, so that nothing clicks.
// Render never locks and never allocates.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "signal/buffer_ops.h"
#include "signal/triple_buffer.h"

namespace tsaa {

enum class LiveSignal : int32_t { Sine, Smpte, Ccif, WhiteNoise, PinkNoise, Silence };
enum class LiveChannels : int32_t { Left, Right, Both };

struct GeneratorSettings {
  LiveSignal signal = LiveSignal::Sine;
  double frequency = 1000.0;  // Hz, the sine's
  // Tones: the peak of the whole signal (a sine of 0 dBFS touches full scale).
  // Noise: its RMS.
  double levelDbfs = -6.0;
  LiveChannels channels = LiveChannels::Both;
  bool invertRight = false;
  // Triangular dither of one step of this format code (16, 24, 32 or 33) as
  // the test signals carry it; 0 for none.
  int32_t ditherBits = 0;
  bool operator==(const GeneratorSettings&) const = default;
};

// The two-tone pairs: frequencies and the share of the peak each tone takes.
struct TwoTone {
  double lowHz, highHz;
  double lowShare, highShare;
};
inline constexpr TwoTone kSmpteTones{60.0, 7000.0, 0.8, 0.2};
inline constexpr TwoTone kCcifTones{19000.0, 20000.0, 0.5, 0.5};

// Why settings cannot play at a rate; the application words it.
struct GeneratorProblem {
  enum class Kind { UnusableRate, LevelOutOfRange, FrequencyOutOfRange, RateTooLowForPair, UnknownDither };
  Kind kind;
  // FrequencyOutOfRange: the highest frequency the rate allows.
  // RateTooLowForPair: the pair's high tone and the lowest rate it needs.
  double highestHz = 0.0;
  double toneHz = 0.0;
  double lowestRate = 0.0;
};

// Why these settings cannot play at this rate; nothing when they can.
std::optional<GeneratorProblem> GeneratorSettingsProblem(const GeneratorSettings& settings, double sampleRate);

// Length of the fade on each side of a change.
inline constexpr double kGeneratorRampSeconds = 0.005;

class LiveGenerator {
 public:
  LiveGenerator(double sampleRate, const GeneratorSettings& initial);

  // From any one thread other than the renderer's. Settings are not checked here.
  void Change(const GeneratorSettings& settings) { mailbox_.Write(settings); }

  // Real-time side: the next `frames` samples of each channel.
  void Render(float* left, float* right, size_t frames);

  double sampleRate() const { return rate_; }

 private:
  enum class Phase { Steady, FadingOut, FadingIn };
  void Adopt(const GeneratorSettings& s);
  double NextSignal(bool& hasRight, double& rightValue);
  double Gaussian();
  double Pink(double white);

  TripleBuffer<GeneratorSettings> mailbox_;
  GeneratorSettings current_{};
  GeneratorSettings pending_{};
  bool hasPending_ = false;
  double rate_;
  Phase phase_ = Phase::FadingIn;
  int64_t rampPosition_ = 0;
  int64_t rampLength_;
  double gain_ = 0.0;
  double amplitude_ = 0.0;
  double phaseA_ = 0.0, phaseB_ = 0.0;  // cycles, kept in [0, 1)
  double stepA_ = 0.0, stepB_ = 0.0;
  double shareA_ = 1.0, shareB_ = 0.0;
  uint64_t noiseState_ = 0x9E3779B97F4A7C15ull;
  double spareGaussian_ = 0.0;
  bool hasSpare_ = false;
  double pinkState_[7] = {};
  double pinkNorm_ = 1.0;
  Lcg dither_;
  float ditherStep_ = 0.0f;
};

}  // namespace tsaa
