// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/live_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tsaa {
namespace {

// A filter bank of one-pole sections summed to a -3 dB/octave slope from
// about 10 Hz (at 44.1 kHz) up: poles, gains of the white input, and the
// direct term.
constexpr double kPinkPole[6] = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
// Each pole's magnitude is below 1, so every section decays and the closed sums in PinkRms
// converge.
constexpr double kPinkGain[6] = {0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522, -0.0168980};
constexpr double kPinkDirect = 0.5362;
constexpr double kPinkDelayed = 0.115926;  // the white sample of the previous step

// RMS of the bank's output for white input of unit variance, from its impulse
// response: sections sum to h[0] = direct + sum(g), h[1] = delayed + sum(g p),
// h[n] = sum(g p^n) after; the sums of products of geometric series are closed.
double PinkRms() {
  // The output variance for unit white input is the sum of h[n]^2 over all n; h[0] and h[1] are
  // taken apart because only they carry the direct and delayed terms.
  double var = 0.0;
  double h0 = kPinkDirect, h1 = kPinkDelayed;
  for (int i = 0; i < 6; ++i) {
    h0 += kPinkGain[i];
    h1 += kPinkGain[i] * kPinkPole[i];
  }
  var += h0 * h0 + h1 * h1;
  // n >= 2: sum_i sum_j g_i g_j (p_i p_j)^2 / (1 - p_i p_j)
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const double q = kPinkPole[i] * kPinkPole[j];
      // Each product q of two poles also has magnitude below 1, so the sum of q^n over n >= 2 is
      // q^2 / (1 - q).
      var += kPinkGain[i] * kPinkGain[j] * q * q / (1.0 - q);
    }
  return std::sqrt(var);
}

bool IsTone(LiveSignal s) { return s == LiveSignal::Sine || s == LiveSignal::Smpte || s == LiveSignal::Ccif; }

}  // namespace

std::optional<GeneratorProblem> GeneratorSettingsProblem(const GeneratorSettings& s, double rate) {
  using Kind = GeneratorProblem::Kind;
  // Written as !(rate > 0.0) so that NaN fails here too; an infinite rate fails the isfinite test.
  if (!(rate > 0.0) || !std::isfinite(rate)) return GeneratorProblem{Kind::UnusableRate};
  if (!std::isfinite(s.levelDbfs) || s.levelDbfs > 0.0 || s.levelDbfs < -200.0)
    return GeneratorProblem{Kind::LevelOutOfRange};
  if (s.signal == LiveSignal::Sine) {
    // Example: at 48000 Hz the top is 21600 Hz, and the sine must lie within [10, 21600]; the
    // problem carries that top.
    const double top = 0.45 * rate;
    if (!std::isfinite(s.frequency) || s.frequency < 10.0 || s.frequency > top)
      return GeneratorProblem{Kind::FrequencyOutOfRange, top};
  }
  const TwoTone* pair = s.signal == LiveSignal::Smpte ? &kSmpteTones : s.signal == LiveSignal::Ccif ? &kCcifTones : nullptr;
  // Example: the CCIF high tone of 20000 Hz needs a rate of at least 20000 / 0.475, about 42105.3.
  // So 44100 passes, while 32000 fails and reports a lowest rate of ceil(...) = 42106.
  if (pair && pair->highHz > 0.475 * rate)
    return GeneratorProblem{Kind::RateTooLowForPair, 0.0, pair->highHz, std::ceil(pair->highHz / 0.475)};
  // These are the codes for which Adopt derives a dither step: 0 for none, the integer widths, and
  // 33 for float.
  if (s.ditherBits != 0 && s.ditherBits != 8 && s.ditherBits != 16 && s.ditherBits != 24 && s.ditherBits != 32 &&
      s.ditherBits != 33)
    return GeneratorProblem{Kind::UnknownDither};
  return std::nullopt;
}

LiveGenerator::LiveGenerator(double sampleRate, const GeneratorSettings& initial)
    : mailbox_(initial), rate_(sampleRate) {
  // At least one sample, so the divisions by rampLength_ in Render never divide by zero. Example:
  // at 48000 Hz the 5 ms ramp is 240 samples.
  rampLength_ = std::max<int64_t>(1, int64_t(std::lround(kGeneratorRampSeconds * sampleRate)));
  // Scales Pink's output to unit RMS for unit-variance white input, so levelDbfs sets the RMS of
  // pink noise as it does for white noise.
  pinkNorm_ = 1.0 / PinkRms();
  dither_.Seed(1);
  Adopt(initial);
  // The first signal fades in from gain 0, like every later change.
  phase_ = Phase::FadingIn;
  rampPosition_ = 0;
}

void LiveGenerator::Adopt(const GeneratorSettings& s) {
  current_ = s;
  // dBFS to a linear factor: -6 dBFS gives about 0.501.
  amplitude_ = std::pow(10.0, s.levelDbfs / 20.0);
  // Tones restart at phase zero on each change; they start under a gain of zero at the beginning
  // of the fade-in.
  phaseA_ = phaseB_ = 0.0;
  shareA_ = 1.0;
  shareB_ = 0.0;
  // Steps are in cycles per sample: 1000 Hz at 48000 Hz advances the phase by about 0.0208 each
  // sample.
  stepA_ = s.frequency / rate_;
  stepB_ = 0.0;
  if (s.signal == LiveSignal::Smpte || s.signal == LiveSignal::Ccif) {
    const TwoTone& t = s.signal == LiveSignal::Smpte ? kSmpteTones : kCcifTones;
    stepA_ = t.lowHz / rate_;
    stepB_ = t.highHz / rate_;
    shareA_ = t.lowShare;
    shareB_ = t.highShare;
  }
  std::fill(std::begin(pinkState_), std::end(pinkState_), 0.0);
  ditherStep_ = 0.0f;
  if (s.ditherBits != 0) {
    // One LSB relative to a full scale of 1.0: 16 bits give 2^-15, and code 33 takes 2^-32.
    const double lsb = s.ditherBits == 33 ? std::ldexp(1.0, -32) : std::ldexp(1.0, -(s.ditherBits - 1));
    ditherStep_ = float(lsb / 32767.0);
  }
}

double LiveGenerator::Gaussian() {
  // Box-Muller makes two normal values from one pair of uniforms; the second is kept and returned
  // by the next call.
  if (hasSpare_) {
    hasSpare_ = false;
    return spareGaussian_;
  }
  auto uniform = [this] {
    // xorshift64*: fast, and far longer than any session.
    noiseState_ ^= noiseState_ >> 12;
    noiseState_ ^= noiseState_ << 25;
    noiseState_ ^= noiseState_ >> 27;
    // The top 53 bits of the product, times 2^-53, give a uniform double in [0, 1).
    return double((noiseState_ * 2685821657736338717ull) >> 11) * 0x1.0p-53;
  };
  // u1 must be above zero because log(0) is infinite, so a zero is drawn again.
  double u1 = uniform();
  while (u1 <= 0.0) u1 = uniform();
  const double u2 = uniform();
  const double r = std::sqrt(-2.0 * std::log(u1));
  spareGaussian_ = r * std::sin(2.0 * std::numbers::pi * u2);
  hasSpare_ = true;
  return r * std::cos(2.0 * std::numbers::pi * u2);
}

double LiveGenerator::Pink(double white) {
  // pinkState_[6] holds the delayed term from the previous call. The output therefore matches h[0]
  // and h[1] as PinkRms counts them.
  double sum = kPinkDirect * white + pinkState_[6];
  for (int i = 0; i < 6; ++i) {
    pinkState_[i] = kPinkPole[i] * pinkState_[i] + kPinkGain[i] * white;
    sum += pinkState_[i];
  }
  // Stored after the sum, so this white sample reaches the output only one call later.
  pinkState_[6] = kPinkDelayed * white;
  return sum * pinkNorm_;
}

double LiveGenerator::NextSignal(bool& hasRight, double& rightValue) {
  hasRight = false;
  switch (current_.signal) {
    case LiveSignal::Sine:
    case LiveSignal::Smpte:
    case LiveSignal::Ccif: {
      double v = shareA_ * std::sin(2.0 * std::numbers::pi * phaseA_);
      if (shareB_ > 0.0) v += shareB_ * std::sin(2.0 * std::numbers::pi * phaseB_);
      phaseA_ += stepA_;
      phaseB_ += stepB_;
      // Wrapping keeps each phase in [0, 1), so the argument to sin does not grow over a long
      // session.
      phaseA_ -= std::floor(phaseA_);
      phaseB_ -= std::floor(phaseB_);
      return v * amplitude_;
    }
    case LiveSignal::WhiteNoise:
      // Both channels get noise of their own: uncorrelated, as a crosstalk check needs.
      hasRight = true;
      rightValue = Gaussian() * amplitude_;
      return Gaussian() * amplitude_;
    case LiveSignal::PinkNoise:
      // Pink noise is one signal: hasRight stays false and Render copies the left value to the
      // right.
      return Pink(Gaussian()) * amplitude_;
    case LiveSignal::Silence:
      return 0.0;
  }
  return 0.0;
}

void LiveGenerator::Render(float* left, float* right, size_t frames) {
  // A change waits for the fade-out of the running signal.
  GeneratorSettings fresh;
  // Settings equal to the playing ones, with nothing pending, start no fade. While a change is
  // pending, any newer settings replace it.
  if (mailbox_.Read(fresh) && !(fresh == current_ && !hasPending_)) {
    pending_ = fresh;
    hasPending_ = true;
    if (phase_ != Phase::FadingOut) {
      // The fade-out starts from the gain now reached, so that it never jumps.
      const double t = std::acos(std::clamp(1.0 - 2.0 * gain_, -1.0, 1.0)) / std::numbers::pi;
      rampPosition_ = int64_t(std::lround(t * double(rampLength_)));
      phase_ = Phase::FadingOut;
    }
  }
  for (size_t i = 0; i < frames; ++i) {
    if (phase_ == Phase::FadingOut) {
      // New settings take over only when the ramp reaches zero gain, so the old signal ends in
      // silence and the new one starts from it.
      if (rampPosition_ <= 0) {
        Adopt(pending_);
        hasPending_ = false;
        phase_ = Phase::FadingIn;
        rampPosition_ = 0;
      } else {
        --rampPosition_;
      }
    } else if (phase_ == Phase::FadingIn) {
      if (++rampPosition_ >= rampLength_) {
        rampPosition_ = rampLength_;
        phase_ = Phase::Steady;
      }
    }
    const double t = double(rampPosition_) / double(rampLength_);
    // Raised cosine from 0 to 1 over rampLength_ samples, which has zero slope at both ends.
    gain_ = phase_ == Phase::Steady ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * t);

    bool ownRight = false;
    double r = 0.0;
    const double v = NextSignal(ownRight, r) * gain_;
    // Only white noise fills its own right sample. The copy comes before inversion and channel
    // selection, so both of these apply to the copy as well.
    if (!ownRight) r = v;
    if (current_.invertRight) r = -r;
    double outL = current_.channels == LiveChannels::Right ? 0.0 : v;
    double outR = current_.channels == LiveChannels::Left ? 0.0 : r;
    // The tone shares sum to 1 for each pair (0.8 + 0.2 and 0.5 + 0.5), so a tone peaks at
    // amplitude_. Noise has no bound on its peaks and is limited to full scale.
    if (!IsTone(current_.signal)) {
      outL = std::clamp(outL, -1.0, 1.0);
      outR = std::clamp(outR, -1.0, 1.0);
    }
    float l = float(outL), rr = float(outR);
    if (ditherStep_ != 0.0f) {
      const int32_t r1 = dither_.Next(), r2 = dither_.Next();
      // The difference of two draws, times the step, is the triangular dither; each channel takes
      // its own pair of draws.
      l += float(r1 - r2) * ditherStep_;
      const int32_t r3 = dither_.Next(), r4 = dither_.Next();
      rr += float(r3 - r4) * ditherStep_;
    }
    left[i] = l;
    right[i] = rr;
  }
}

}  // namespace tsaa
