// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live analysis of one stretch of a channel (a "frame" of the FFT size):
// level, DC, the fundamental and its harmonics, THD, THD + N, SINAD, ENOB,
// the noise without the tone, and the IMD of a two-tone signal; and the
// display spectrum with its averaging and peak hold.
//
// Figures follow the batch THD test: THD and THD + N are in percent of the
// channel's whole RMS, harmonics are read as the windowed transform's
// amplitude at exactly h times the measured fundamental, and THD + N notches
// ten bins either side of the fundamental. Whatever the display window, the
// figures take a Kaiser window of beta 20, whose leakage stays below a 24-bit
// signal's own noise.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "app/graphs/spectrum_engine.h"
#include "app/results/spectrum_data.h"

namespace tsaa {

inline constexpr int kLiveMinFft = 4096;
inline constexpr int kLiveMaxFft = 262144;
bool IsLiveFftSize(int n);

enum class LiveAveraging : int32_t { None, Exponential, Frames };

struct LiveAnalysisSettings {
  int fftSize = 65536;
  // The display spectrum's window, as in the WAV spectrum.
  int windowType = kWindowKaiser;
  float kaiserBeta = 9.0f;
  LiveAveraging averaging = LiveAveraging::None;
  // Exponential: the time constant in frames; Frames: how many frames.
  int averageCount = 4;
  bool peakHold = false;
  // 22 Hz - 22 kHz instead of 20 Hz - 20 kHz for THD + N and noise.
  bool band22 = false;
  int lastHarmonic = 10;  // 2 .. 10
};

// NaN marks a figure the frame could not give (no tone, no second tone).
struct ChannelFigures {
  double rmsDbfs = 0.0;    // 20 log10 of the RMS (a full-scale sine reads -3.01)
  double peakDbfs = 0.0;   // of the largest sample
  double dcPercent = 0.0;  // mean, in percent of full scale
  double frequencyHz = 0.0;  // the fundamental's
  double levelDbfs = 0.0;    // the fundamental's peak, as the generator sets it
  double thdPercent = 0.0, thdDb = 0.0;
  double thdnPercent = 0.0, thdnDb = 0.0;
  double thdnAPercent = 0.0, thdnADb = 0.0;  // A-weighted
  double sinadDb = 0.0, enob = 0.0;
  double noiseDbfs = 0.0, noiseADbfs = 0.0;  // the band without tone and harmonics
  double imdPercent = 0.0, imdDb = 0.0;      // two tones only
  double secondToneHz = 0.0;
  bool hasTone = false;
  bool twoTone = false;
  bool clipped = false;  // a sample reached full scale: the figures cannot be trusted
};

// What one frame's analysis needs besides its input; reused frame after frame.
struct LiveScratch {
  int size = 0;
  std::vector<float> figureWindow;   // Kaiser beta 20, mean 1
  double figureWindowSquares = 0.0;  // sum of its squares
  std::vector<double> windowed;
  std::vector<std::complex<double>> spectrum;
  std::vector<double> power;  // one-sided power per bin, summing to the windowed mean square
  std::vector<double> aGain;  // squared IEC A-weighting per bin
  double rate = 0.0;
};

// The figures of one frame (block.size() samples, a live FFT size).
ChannelFigures AnalyseLiveBlock(std::span<const float> block, double sampleRate, const LiveAnalysisSettings& settings,
                                LiveScratch& scratch);

// Display spectrum of one channel: averaging and peak hold over frames.
struct LiveDisplayState {
  int size = 0;
  int windowType = -1;
  float kaiserBeta = 0.0f;
  std::vector<float> window;  // the display window, unit mean square
  std::vector<double> frame;  // this frame's powers per bin
  std::vector<double> average;
  std::vector<std::vector<float>> history;  // Frames averaging: the last frames' powers
  std::vector<double> historySum;
  size_t historyNext = 0;
  size_t historyFilled = 0;
  std::vector<double> held;  // peak hold, in powers
  int64_t frames = 0;
  std::vector<double> windowed;
  std::vector<std::complex<double>> spectrum;
};

void ResetDisplay(LiveDisplayState& state);
void AddDisplayFrame(LiveDisplayState& state, std::span<const float> block, const LiveAnalysisSettings& settings);
// The averaged spectrum (or the held peaks) as amplitudes in dB, scaled like the WAV spectrum.
void DisplaySpectrumDb(const LiveDisplayState& state, bool peaks, std::span<float> out);

}  // namespace tsaa
