// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal/waveform.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "signal/buffer_ops.h"

namespace tsaa {

namespace {

// Clamps [start, start + count) to [0, size); returns false when nothing is left.
bool ClampRange(int32_t size, int32_t& start, int32_t& count) {
  // Works in 64 bits so start + count cannot overflow. Example: size 100, start -10, count 30
  // gives s = 0, e = 20, so start 0 and count 20.
  int64_t s = start, e = int64_t(start) + int64_t(count);
  s = std::max<int64_t>(s, 0);
  e = std::min<int64_t>(e, size);
  if (e <= s) return false;
  start = int32_t(s);
  count = int32_t(e - s);
  return true;
}

}  // namespace

Waveform::Waveform(int32_t count, float sampleRate) {
  // A negative count yields an empty waveform rather than a failed allocation.
  const int32_t n = std::max<int32_t>(count, 0);
  leftStore_ = std::make_unique<float[]>(size_t(n));
  rightStore_ = std::make_unique<float[]>(size_t(n));
  view_.left = leftStore_.get();
  view_.right = rightStore_.get();
  view_.count = n;
  view_.sampleRate = sampleRate;
  view_.reserved = 0;
  view_.target = view_.left;
  view_.targetMode = 0;
}

Waveform Waveform::Uninitialised(int32_t count, float sampleRate) {
  const int32_t n = std::max<int32_t>(count, 0);
  Waveform w;
  // The floats are default-initialised, so their values are indeterminate until written.
  w.leftStore_ = std::make_unique_for_overwrite<float[]>(size_t(n));
  w.rightStore_ = std::make_unique_for_overwrite<float[]>(size_t(n));
  // The fields follow TsaaWaveformView's order: left, right, count, rate, reserved, then target =
  // left and targetMode 0.
  w.view_ = TsaaWaveformView{w.leftStore_.get(), w.rightStore_.get(), n, sampleRate, 0, w.leftStore_.get(), 0};
  return w;
}

Waveform Waveform::Borrowing(float* left, float* right, int32_t count, float sampleRate) {
  Waveform w;
  // No store is set, so destruction frees nothing; the caller keeps ownership of both arrays.
  w.view_ = TsaaWaveformView{left, right, std::max<int32_t>(count, 0), sampleRate, 0, left, 0};
  return w;
}

Waveform::Waveform(Waveform&& other) noexcept
    : view_(other.view_),
      leftStore_(std::move(other.leftStore_)),
      rightStore_(std::move(other.rightStore_)) {
  // The source is left with null pointers and count 0, so it no longer addresses arrays it has
  // given away.
  other.view_ = TsaaWaveformView{};
}

Waveform& Waveform::operator=(Waveform&& other) noexcept {
  if (this != &other) {
    view_ = other.view_;
    leftStore_ = std::move(other.leftStore_);
    rightStore_ = std::move(other.rightStore_);
    other.view_ = TsaaWaveformView{};
  }
  return *this;
}

Waveform::~Waveform() = default;

void Waveform::SelectTarget(int mode) {
  view_.targetMode = mode;
  // Mode 2 also points target at right, so one-channel readers such as RmsDb measure the right
  // channel there; any other mode value selects left.
  view_.target = (mode == 1 || mode == 2) ? view_.right : view_.left;
}

void Waveform::Clear(int32_t start, int32_t count) {
  if (!ClampRange(view_.count, start, count)) return;
  std::fill_n(view_.left + start, count, 0.0f);
  std::fill_n(view_.right + start, count, 0.0f);
}

void Waveform::AddTone(int32_t start, int32_t count, float frequency, float levelDb) {
  // Clamping the start would shift the phase; a tone starting before 0 is cut instead.
  const int32_t origStart = start;
  // Example: start -5, count 20 becomes start 0, count 15, and skipped = 5 advances the phasor
  // five steps, so the tone continues as if it had begun at -5.
  if (!ClampRange(view_.count, start, count)) return;
  const double omega = 2.0 * std::numbers::pi * double(frequency) / double(view_.sampleRate);
  const float amplitude = DbToAmplitude(levelDb);
  // The phasor starts one step before the first written sample, like phase 0 at origStart.
  const double skipped = double(start - origStart);
  const float c = float(std::cos(omega * skipped));
  const float s = float(std::sin(omega * skipped));
  // Mode 2 adds the same tone to both channels; otherwise only target is written, and a null
  // target writes nothing.
  if (view_.targetMode == 2)
    AddTonePhasor(view_.left + start, view_.right + start, count, omega, amplitude, c, s);
  else if (view_.target)
    AddTonePhasor(view_.target + start, nullptr, count, omega, amplitude, c, s);
}

void Waveform::FadeIn(int32_t start, int32_t count) {
  int32_t i0, i1;
  // The write pointer starts i0 samples into the stretch, while the full count is passed along
  // with i0 and i1.
  if (!ClipStretch(view_.count, start, count, i0, i1)) return;
  const int32_t first = start + i0;
  FadeInSamples(view_.left + first, view_.right + first, count, i0, i1);
}

void Waveform::FadeOut(int32_t start, int32_t count) {
  int32_t i0, i1;
  if (!ClipStretch(view_.count, start, count, i0, i1)) return;
  const int32_t first = start + i0;
  FadeOutSamples(view_.left + first, view_.right + first, count, i0, i1);
}

// Dithers the whole buffer with the same sequence the ranged overload uses.
void Waveform::AddDither(int bits) { AddDither(bits, 0, view_.count); }

void Waveform::AddDither(int bits, int32_t from, int32_t to) {
  from = std::max(from, 0);
  to = std::min(to, view_.count);
  if (from >= to) return;
  // Reseeding on every call and skipping ahead makes each sample's dither depend only on its
  // index, so a partial call adds what the full call adds there.
  Lcg rng;
  rng.Seed(1);
  // 33 bits is special-cased to an LSB of 2^-32; otherwise, for example, 16 bits gives 2^-15, and
  // step scales the difference of two draws by lsb / 32767.
  const double lsb = bits == 33 ? std::ldexp(1.0, -32) : std::ldexp(1.0, -(bits - 1));
  const float step = float(lsb / 32767.0);
  if (view_.targetMode == 2) {
    // Mode 2 takes four draws per sample (two per channel), so from = 10 skips 40; one channel
    // takes two per sample.
    rng.Skip(4u * uint64_t(from));
    for (int32_t i = from; i < to; ++i) {
      const int32_t r1 = rng.Next(), r2 = rng.Next();
      view_.left[i] += float(r1 - r2) * step;
      const int32_t r3 = rng.Next(), r4 = rng.Next();
      view_.right[i] += float(r3 - r4) * step;
    }
  } else if (view_.target) {
    rng.Skip(2u * uint64_t(from));
    for (int32_t i = from; i < to; ++i) {
      const int32_t r1 = rng.Next(), r2 = rng.Next();
      view_.target[i] += float(r1 - r2) * step;
    }
  }
}

void Waveform::CopyLeftToRight() {
  // A moved-from waveform, or one borrowing a null array, is left unchanged.
  if (!view_.left || !view_.right) return;
  std::copy_n(view_.left, view_.count, view_.right);
}

float Waveform::SecondsToSamples(float seconds) const { return view_.sampleRate * seconds; }

float Waveform::SamplesPerCycle(float frequency) const {
  const float inv = 1.0f / frequency;
  return inv * view_.sampleRate;
}

float Waveform::RmsDb(int32_t start, int32_t count) const {
  // Returns the -400 floor when there is no target or the clamped range is empty.
  if (!view_.target || !ClampRange(view_.count, start, count)) return -400.0f;
  return RmsDbOf(view_.target + start, count);
}

float Waveform::PeakDb(int32_t start, int32_t count) const {
  if (!ClampRange(view_.count, start, count)) return -400.0f;
  float peak;
  // In mode 2 the peak is the larger of the two channels.
  if (view_.targetMode == 2)
    peak = std::max(PeakAbsOf(view_.left + start, count), PeakAbsOf(view_.right + start, count));
  else if (view_.target)
    peak = PeakAbsOf(view_.target + start, count);
  else
    return -400.0f;
  return AmplitudeToDb(peak);
}

int32_t Waveform::FindLouder(int32_t start, int32_t range, float thresholdDb, int32_t block) const {
  if (block <= 0) return -1;
  // Only blocks that fit inside the range are tested. Example: start 0, range 1000, block 256
  // gives end 744, so positions 0, 256 and 512.
  const int64_t end = int64_t(start) + int64_t(range) - int64_t(block);
  for (int64_t pos = start; pos < end && pos < view_.count; pos += block) {
    // Negative positions are stepped over without a test, and a block running past count is
    // clamped by RmsDb. The first block above the threshold wins, and -1 means none was found.
    if (pos >= 0 && RmsDb(int32_t(pos), block) > thresholdDb) return int32_t(pos);
  }
  return -1;
}

int32_t Waveform::FindQuieter(int32_t start, int32_t range, float thresholdDb, int32_t block) const {
  if (block <= 0) return -1;
  const int64_t end = int64_t(start) + int64_t(range) - int64_t(block);
  for (int64_t pos = start; pos < end && pos < view_.count; pos += block) {
    // Mirrors FindLouder with a strict "below" test; a block clamped to nothing reads -400 and so
    // counts as quieter.
    if (pos >= 0 && RmsDb(int32_t(pos), block) < thresholdDb) return int32_t(pos);
  }
  return -1;
}

}  // namespace tsaa
