// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live analysis of a continuous stereo stream: samples arrive in blocks of
// any length. Every quarter of the FFT size (75 % overlap) the last FFT size of
// samples of each channel is analysed for its figures; the display spectrum
// takes a frame at least ten times a second (every quarter, or an even part of
// it where a quarter lasts longer than that). Keeps each frame's figures for
// the summary of a run.

#include <cstdint>
#include <span>
#include <vector>

#include "app/graphs/live_analysis.h"
#include "app/results/spectrum_data.h"

namespace tsaa {

struct LiveFrameFigures {
  ChannelFigures channels[2];
};

class LiveProcessor {
 public:
  LiveProcessor(double sampleRate, const LiveAnalysisSettings& settings);

  // New settings; a new FFT size starts the frames and the display afresh.
  void Configure(const LiveAnalysisSettings& settings);
  const LiveAnalysisSettings& settings() const { return settings_; }
  double sampleRate() const { return rate_; }

  // Forgets the samples not yet analysed: after a gap in the input no frame
  // may span it.
  void DropPending();

  // Appends samples; returns how many frames were analysed for figures on the way.
  int Feed(std::span<const float> left, std::span<const float> right);

  // Frames analysed for figures, and frames added to the display.
  int64_t frames() const { return frames_; }
  int64_t displayFrames() const { return displayFrames_; }
  // Samples between display frames; figures come every `figureEvery` of them.
  size_t displayHop() const { return displayHop_; }
  int figureEvery() const { return figureEvery_; }

  static constexpr double kDisplayRate = 10.0;  // display frames per second, at least
  // The latest frame's figures (zeros before the first frame).
  const LiveFrameFigures& latest() const { return latest_; }
  // The display spectrum of both channels, in dB (peaks: the held maxima).
  SpectrumData Spectrum(bool peaks) const;
  // Each figure's median over the frames analysed so far, NaN where no frame
  // gave it; so that a frame caught at the start or end of a tone does not
  // move the summary.
  LiveFrameFigures Median() const;

  // Frames kept for the median: the last ten thousand.
  static constexpr size_t kKeptFrames = 10000;

 private:
  void AnalyseFrame(bool figures);

  double rate_;
  LiveAnalysisSettings settings_;
  std::vector<float> pending_[2];
  LiveScratch scratch_;
  LiveDisplayState display_[2];
  LiveFrameFigures latest_{};
  std::vector<LiveFrameFigures> history_;
  size_t historyNext_ = 0;
  int64_t frames_ = 0;
  int64_t displayFrames_ = 0;
  size_t displayHop_ = 0;
  int figureEvery_ = 1;
  int sinceFigures_ = 0;  // display frames since the last figures
};

}  // namespace tsaa
