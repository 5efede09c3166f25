// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stereo sample buffer that carries every stretch of samples in the program.

#include <cstdint>
#include <memory>
#include <span>

extern "C" {
// The field order the measurement library works on; generators build one on
// their stack, Waveform keeps one over its own arrays.
typedef struct TsaaWaveformView {
  float* left;
  float* right;
  int32_t count;
  float sampleRate;
  int32_t reserved;
  float* target;      // the channel one-channel operations address
  int32_t targetMode; // 0 left, 1 right, 2 both
} TsaaWaveformView;
}

namespace tsaa {

class Waveform {
 public:
  // Both arrays are allocated (zeroed), target = left, targetMode = 0.
  Waveform(int32_t count, float sampleRate);
  // The arrays left as the allocator gives them, for a caller that writes
  // every sample before anything reads it (no zero-fill, no early page touch).
  static Waveform Uninitialised(int32_t count, float sampleRate);
  // A waveform over arrays it does not own; they must outlive it.
  static Waveform Borrowing(float* left, float* right, int32_t count, float sampleRate);
  Waveform(const Waveform&) = delete;
  Waveform& operator=(const Waveform&) = delete;
  Waveform(Waveform&&) noexcept;
  Waveform& operator=(Waveform&&) noexcept;
  ~Waveform();

  float* left() { return view_.left; }
  float* right() { return view_.right; }
  const float* left() const { return view_.left; }
  const float* right() const { return view_.right; }
  std::span<float> leftSpan() { return {view_.left, size_t(view_.count)}; }
  std::span<float> rightSpan() { return {view_.right, size_t(view_.count)}; }
  int32_t count() const { return view_.count; }
  float sampleRate() const { return view_.sampleRate; }
  void setSampleRate(float rate) { view_.sampleRate = rate; }
  int32_t reserved() const { return view_.reserved; }
  int32_t targetMode() const { return view_.targetMode; }
  float* target() { return view_.target; }
  TsaaWaveformView& view() { return view_; }

  void SelectTarget(int mode);
  void Clear(int32_t start, int32_t count);
  void AddTone(int32_t start, int32_t count, float frequency, float levelDb);
  void FadeIn(int32_t start, int32_t count);
  void FadeOut(int32_t start, int32_t count);
  void AddDither(int bits);
  // The same dither on samples [from, to) only, each value what AddDither adds there.
  void AddDither(int bits, int32_t from, int32_t to);
  void CopyLeftToRight();
  float SecondsToSamples(float seconds) const;
  float SamplesPerCycle(float frequency) const;
  float RmsDb(int32_t start, int32_t count) const;
  float PeakDb(int32_t start, int32_t count) const;
  int32_t FindLouder(int32_t start, int32_t range, float thresholdDb, int32_t block) const;
  int32_t FindQuieter(int32_t start, int32_t range, float thresholdDb, int32_t block) const;

 private:
  Waveform() = default;
  TsaaWaveformView view_{};
  std::unique_ptr<float[]> leftStore_;
  std::unique_ptr<float[]> rightStore_;
};

}  // namespace tsaa
