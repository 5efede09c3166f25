// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A vertical bar of lit and unlit segments for one channel's recorded level,
// with a limited fall per update and a short peak hold. Segment colours go
// from green through yellow (from -1.1 dB) to red (from -0.5 dB).

#include <QColor>

class QPainter;

namespace tsaa {

class CLevelMeter {
 public:
  static constexpr float kNone = -8888.0f;    // no level / no peak
  static constexpr float kNoSignal = -8688.0f; // levels below this show nothing
  static constexpr float kFallStep = 0.5f;
  static constexpr int kMaxFallSteps = 60;     // at most 30 dB down per update

  CLevelMeter(int segments, float minDb);

  // One new level (dB).
  void Update(float level);
  // The meter at (left, top) .. right; the bottom is top + 3 segments + 3.
  // The incremental form repaints only the segments that may have changed.
  void Paint(QPainter& g, int left, int top, int right, bool incremental = false);
  // A framed lamp filled with `colour` (0x00BBGGRR).
  static void PaintLamp(QPainter& g, int left, int top, int right, int bottom, unsigned colour);

  float level() const { return current_; }
  float previousLevel() const { return previous_; }
  float peak() const { return peak_; }
  bool peakHeld() const { return peak_ > kNoSignal; }
  float holdTime() const { return holdTime_; }
  int segments() const { return segments_; }
  float step() const { return step_; }
  // How many segments a level lights (segments 0 .. its index), none for no signal.
  int LitSegments(float level) const;
  // The segment the held peak lies in, -1 without one.
  int PeakSegment() const;
  // Height of the whole meter in pixels.
  int height() const { return 3 * segments_ + 3; }
  // Colour of segment i, lit or unlit (0x00BBGGRR).
  unsigned SegmentColour(int i, bool lit) const;

  bool frame = true;

 private:
  int segments_;
  float minDb_;
  float step_;
  float current_ = kNone;
  float previous_ = kNone;
  float peak_ = kNone;
  float holdTime_ = 1.0f;
  float paintedLevel_ = kNone;  // what the last paint showed
  int paintedPeak_ = -1;
};

}  // namespace tsaa
