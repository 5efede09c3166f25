// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/audio/level_meter.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "app/graphs/plot_style.h"

namespace tsaa {

// step_ is the dB span of one segment: 60 segments from -30 dB give 0.5 dB each; a count below 1
// becomes 1, so the division never uses zero.
CLevelMeter::CLevelMeter(int segments, float minDb)
    : segments_(std::max(segments, 1)), minDb_(minDb), step_(-minDb / float(std::max(segments, 1))) {}

void CLevelMeter::Update(float x) {
  previous_ = current_;
  // A level below kNoSignal, such as kNone, blanks bar and peak at once, without the fall limit.
  if (x < kNoSignal) {
    current_ = x;
    peak_ = kNone;
    return;
  }
  const float maxFall = kMaxFallSteps * kFallStep;
  // The bar drops at most 30 dB per update: from -5 dB, a new -50 dB shows as -35 dB.
  if (x < previous_ - maxFall) x = previous_ - maxFall;
  current_ = x;
  // A peak is caught when the level turns down from above the held peak; its hold of 1 loses 0.5
  // per update, so the second update after the catch clears it unless a new peak replaces it.
  if (holdTime_ >= 0.0f && current_ < previous_ && previous_ > peak_) {
    peak_ = previous_;
    holdTime_ = 1.0f;
  }
  if (peakHeld()) {
    holdTime_ -= 0.5f;
    if (holdTime_ < 0.0f) {
      peak_ = kNone;
      holdTime_ = 0.0f;
    }
  }
}

int CLevelMeter::LitSegments(float level) const {
  if (level < kNoSignal) return 0;
  // Segments 0 .. integer part of (level - minDb) / step.
  const double top = std::trunc((double(level) - minDb_) / step_);
  if (top < 0) return 0;
  return int(std::min<double>(top + 1, segments_));
}

int CLevelMeter::PeakSegment() const {
  if (!peakHeld()) return -1;
  const double i = std::trunc((double(peak_) - minDb_) / step_);
  if (i < 0) return -1;
  return int(std::min<double>(i, segments_ - 1));
}

unsigned CLevelMeter::SegmentColour(int i, bool lit) const {
  // Colour follows the segment's lower edge: with those steps segment 57 (-1.5 dB) is green, 58
  // (-1.0 dB) yellow and 59 (-0.5 dB) red.
  const float level = minDb_ + float(i) * step_;
  if (level < -1.1f) return lit ? 0x00FF00u : 0x004B00u;
  if (level < -0.5f) return lit ? 0x00F0F0u : 0x004646u;
  return lit ? 0x0000F5u : 0x000064u;
}

namespace {

void SunkenFrame(QPainter& g, int left, int top, int right, int bottom) {
  const QPalette pal;
  const QColor shadow = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);
  g.fillRect(QRect(left, top, right - left, 1), shadow);
  g.fillRect(QRect(left, top, 1, bottom - top), shadow);
  g.fillRect(QRect(left, bottom - 1, right - left, 1), light);
  g.fillRect(QRect(right - 1, top, 1, bottom - top), light);
  g.fillRect(QRect(left + 1, top + 1, right - left - 2, bottom - top - 2), Qt::black);
}

}  // namespace

void CLevelMeter::Paint(QPainter& g, int left, int top, int right, bool incremental) {
  const int bottom = top + height();
  const int lit = LitSegments(current_);
  const int peak = PeakSegment();
  int from = 0, to = segments_ - 1;
  // An incremental paint skips the frame and relies on the rest of the bar still showing the last
  // paint.
  if (incremental) {
    // Only the segments between the last painted level and this one, and both peaks.
    const int before = LitSegments(paintedLevel_);
    from = std::min(before, lit);
    to = std::max(before, lit);
  } else if (frame) {
    SunkenFrame(g, left, top, right, bottom);
  }
  const int inset = frame ? 2 : 0;
  auto segment = [&](int i) {
    if (i < 0 || i >= segments_) return;
    const bool on = i < lit || i == peak;
    // Segment i is 2 pixels high with its top 3 * i + 4 pixels above the bottom, leaving a 1-pixel
    // gap between segments.
    g.fillRect(QRect(left + inset, bottom - 3 * i - 4, right - left - 2 * inset, 2), ColorFromRef(SegmentColour(i, on)));
  };
  for (int i = from; i <= to; ++i) segment(i);
  if (incremental) {
    // Repainting the old peak segment turns off a peak that moved or was cleared.
    segment(paintedPeak_);
    segment(peak);
  }
  paintedLevel_ = current_;
  paintedPeak_ = peak;
}

void CLevelMeter::PaintLamp(QPainter& g, int left, int top, int right, int bottom, unsigned colour) {
  SunkenFrame(g, left, top, right, bottom);
  g.fillRect(QRect(left + 2, top + 2, right - left - 4, bottom - top - 4), ColorFromRef(colour));
}

}  // namespace tsaa
