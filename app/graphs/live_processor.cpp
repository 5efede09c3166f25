// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/live_processor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsaa {
namespace {

// Every figure of a channel, by member, for the medians.
constexpr double ChannelFigures::*kFigures[] = {
    &ChannelFigures::rmsDbfs,     &ChannelFigures::peakDbfs,     &ChannelFigures::dcPercent,
    &ChannelFigures::frequencyHz, &ChannelFigures::levelDbfs,    &ChannelFigures::thdPercent,
    &ChannelFigures::thdDb,       &ChannelFigures::thdnPercent,  &ChannelFigures::thdnDb,
    &ChannelFigures::thdnAPercent, &ChannelFigures::thdnADb,     &ChannelFigures::sinadDb,
    &ChannelFigures::enob,        &ChannelFigures::noiseDbfs,    &ChannelFigures::noiseADbfs,
    &ChannelFigures::imdPercent,  &ChannelFigures::imdDb,        &ChannelFigures::secondToneHz};

}  // namespace

// Configure sees frames_ == 0 here, so the first call always sets up the hop, the buffers and the
// display, whatever the settings hold.
LiveProcessor::LiveProcessor(double sampleRate, const LiveAnalysisSettings& settings) : rate_(sampleRate) {
  Configure(settings);
}

void LiveProcessor::Configure(const LiveAnalysisSettings& settings) {
  // A restart comes with a new FFT size, or while no frame has yet given figures; any other change
  // only replaces the settings and keeps the frames, the history and the display.
  const bool restart = settings.fftSize != settings_.fftSize || frames_ == 0;
  settings_ = settings;
  if (!restart) return;
  // A quarter of the FFT size, halved until a display frame falls often enough.
  displayHop_ = size_t(settings.fftSize) / 4;
  figureEvery_ = 1;
  // Each halving of the hop doubles figureEvery_, so figures still come every quarter of the FFT
  // size. Example at 48000 Hz with an FFT size of 65536: 16384 and 8192 both exceed 4800 samples,
  // so the hop ends at 4096 and figures come every fourth display frame.
  while (displayHop_ > 1 && double(displayHop_) > rate_ / kDisplayRate) {
    displayHop_ /= 2;
    figureEvery_ *= 2;
  }
  sinceFigures_ = figureEvery_ - 1;  // the first complete frame gives figures
  displayFrames_ = 0;
  // A buffer never holds more than one FFT size, so the reserve of twice that keeps the inserts in
  // Feed from reallocating.
  for (auto& p : pending_) {
    p.clear();
    p.reserve(size_t(2 * settings.fftSize));
  }
  ResetDisplay(display_[0]);
  ResetDisplay(display_[1]);
  history_.clear();
  historyNext_ = 0;
  frames_ = 0;
  latest_ = {};
}

void LiveProcessor::DropPending() {
  for (auto& p : pending_) p.clear();
  // As in Configure, the counter is set so that the next complete frame gives figures.
  sinceFigures_ = figureEvery_ - 1;
}

int LiveProcessor::Feed(std::span<const float> left, std::span<const float> right) {
  // Samples beyond the shorter span are ignored, so both channels stay the same length.
  const size_t n = std::min(left.size(), right.size());
  const size_t fft = size_t(settings_.fftSize);
  const size_t hop = displayHop_;
  int analysed = 0;
  size_t at = 0;
  while (at < n) {
    // Take no more than completes the next frame, so that frames fall every hop.
    const size_t want = fft - pending_[0].size();
    // want is at least 1: after a frame, hop samples are erased and the buffer holds fft - hop.
    const size_t take = std::min(want, n - at);
    pending_[0].insert(pending_[0].end(), left.begin() + long(at), left.begin() + long(at + take));
    pending_[1].insert(pending_[1].end(), right.begin() + long(at), right.begin() + long(at + take));
    at += take;
    if (pending_[0].size() == fft) {
      // The counter advances at every display frame; figures come when it reaches figureEvery_,
      // and it then restarts from 0.
      const bool figures = ++sinceFigures_ >= figureEvery_;
      if (figures) sinceFigures_ = 0;
      AnalyseFrame(figures);
      analysed += figures ? 1 : 0;
      // Dropping hop samples from the front keeps the overlap, so the next frame completes after
      // hop more samples.
      for (auto& p : pending_) p.erase(p.begin(), p.begin() + long(hop));
    }
  }
  return analysed;
}

void LiveProcessor::AnalyseFrame(bool figures) {
  for (int c = 0; c < 2; ++c) {
    // scratch_ is shared by both channels' analyses; latest_ keeps the last figures through the
    // display-only frames.
    if (figures) latest_.channels[c] = AnalyseLiveBlock(pending_[c], rate_, settings_, scratch_);
    AddDisplayFrame(display_[c], pending_[c], settings_);
  }
  ++displayFrames_;
  if (!figures) return;
  // history_ grows to kKeptFrames and then works as a ring: historyNext_ marks the oldest entry,
  // which is overwritten next. Median does not depend on the order.
  if (history_.size() < kKeptFrames) {
    history_.push_back(latest_);
  } else {
    history_[historyNext_] = latest_;
    historyNext_ = (historyNext_ + 1) % kKeptFrames;
  }
  ++frames_;
}

SpectrumData LiveProcessor::Spectrum(bool peaks) const {
  SpectrumData data(2, settings_.fftSize, float(rate_));
  for (int c = 0; c < 2; ++c) {
    // A channel with no display frame shows -400 dB everywhere, which the plot treats as silence
    // (at or below -300).
    if (display_[c].frames == 0)
      std::fill(data.spectra[size_t(c)].begin(), data.spectra[size_t(c)].end(), -400.0f);
    else
      DisplaySpectrumDb(display_[c], peaks, data.channel(c));
  }
  return data;
}

LiveFrameFigures LiveProcessor::Median() const {
  LiveFrameFigures out{};
  std::vector<double> values;
  values.reserve(history_.size());
  for (int c = 0; c < 2; ++c) {
    ChannelFigures& f = out.channels[c];
    for (auto member : kFigures) {
      values.clear();
      for (const LiveFrameFigures& h : history_) {
        // A frame whose figure is NaN does not count toward that figure's median.
        const double v = h.channels[c].*member;
        if (!std::isnan(v)) values.push_back(v);
      }
      if (values.empty()) {
        f.*member = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      const size_t mid = values.size() / 2;
      // nth_element leaves values[mid] at its sorted place, with no earlier element greater.
      std::nth_element(values.begin(), values.begin() + long(mid), values.end());
      double m = values[mid];
      // For an even count the lower middle is the greatest of the first mid elements. Example with
      // 4, 1, 3, 2: mid is 2, values[mid] is 3, the greatest before it is 2, so the median is 2.5.
      if (values.size() % 2 == 0) m = (m + *std::max_element(values.begin(), values.begin() + long(mid))) / 2.0;
      f.*member = m;
    }
    size_t tone = 0, pair = 0, clipped = 0;
    for (const LiveFrameFigures& h : history_) {
      tone += h.channels[c].hasTone;
      pair += h.channels[c].twoTone;
      clipped += h.channels[c].clipped;
    }
    // A flag holds when more than half the kept frames have it; with no history all three flags
    // are false.
    f.hasTone = 2 * tone > history_.size();
    f.twoTone = 2 * pair > history_.size();
    f.clipped = clipped > 0;  // one clipped frame already spoils the figures
  }
  return out;
}

}  // namespace tsaa
