// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own spectra: the quick two-channel block spectrum of the level
// calibration with its band level, the averaged spectrum of a whole WAV file,
// and the dB conversions used throughout the program. Transforms run in double
// precision; results are single-precision amplitudes (or dB).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/base/said_texts.h"
#include "app/results/spectrum_data.h"
#include "signal/waveform.h"

namespace tsaa {

class AudioFileStream;
class ProgressDisplay;

// 20 log10(x), -400 below 1e-20; single-precision steps as everywhere in the program.
float ToDb(float x);
// 10^(d / 20).
float FromDb(float d);

// Remembers the transform length of the last TwoChannelSpectrum.
struct SpectrumEngine {
  int size = 0;
};

// ToDb on values 0 .. size / 2 (fewer when `values` is shorter).
void SpectrumToDb(const SpectrumEngine& engine, std::span<float> values);

// One windowed n-point amplitude spectrum per channel from the first n samples
// of `left` and `right` into n / 2 + 1 values each. The window is a symmetric
// Kaiser window over n - 1 samples normalised to unit mean square, with the
// last sample cleared. False (nothing written) when n is not a power of two of
// at least 8 or a span is too short.
bool TwoChannelSpectrum(SpectrumEngine& engine, std::span<const float> left, std::span<const float> right,
                        std::span<float> outLeft, std::span<float> outRight, int n, float beta, bool inDb);

// Level of bins trunc(n fLow / rate) .. trunc(n fHigh / rate), both ends
// included, of an amplitude spectrum: ToDb of the root of the summed squares.
float BandLevelDb(std::span<const float> values, int n, float fLow, float fHigh, float sampleRate);

// Window weights normalised to a mean square of 1 (weights.size() of them).
void KaiserWeights(std::span<float> weights, float beta);
// alpha - (1 - alpha) cos(2 pi (i + 0.5) / f): 0.54 Hamming, 0.5 Hann.
void CosineWeights(std::span<float> weights, float alpha);

enum SpectrumWindow { kWindowNone = 0, kWindowHamming = 1, kWindowHann = 2, kWindowKaiser = 3 };

// Called with the percentage done (0 .. 99) whenever it changes.
using ProgressCallback = std::function<void(int percent)>;
ProgressCallback ProgressTo(ProgressDisplay* display);

// Hands over the next frames of every channel (into[c], all of one length);
// returns how many it gave, fewer only at the end of the input.
using FrameSource = std::function<size_t(std::span<const std::span<float>> into)>;
inline constexpr int kMaxSourceChannels = 2;
inline constexpr size_t kSourceBlockFrames = 65536;

// Averaged spectrum of whole channels of `count` frames: segments of f samples
// every `hop` samples, windowed, zero-padded to f * g points, the powers
// averaged over the segments and turned into amplitudes (dB when inDb). Each
// output holds f * g / 2 + 1 values. The input is read once, front to back,
// in memory independent of its length. False with a reason in `error` when the
// channels are shorter than f, hold a sample that is not a finite number, or
// an argument is out of range.
bool FileSpectrum(const FrameSource& source, int channels, int64_t count, int hop,
                  std::span<const std::span<float>> outputs, int f, int g, int windowType, float beta, bool inDb,
                  const ProgressCallback& progress = {}, SaidLine* error = nullptr);
// The same over channels held in memory.
bool FileSpectrum(std::span<const std::span<const float>> channels, int count, int hop,
                  std::span<const std::span<float>> outputs, int f, int g, int windowType, float beta, bool inDb,
                  const ProgressCallback& progress = {}, SaidLine* error = nullptr);

// The options of one spectrum analysis of a file, with the defaults every
// analysis starts from.
struct SpectrumAnalysisOptions {
  float sampleRate = 44100.0f;
  int baseSize = 128;
  int fftSizeIndex = 7;      // 128 << 7 = 16384; indices 0 .. 11
  int overlapIndex = 1;      // "50%", "75%", "87.5%", "93.75%"
  int windowType = kWindowKaiser;
  float kaiserBeta = 9.0f;   // accepted 0 .. 20
  int zeroPaddingIndex = 0;  // "None", "2x", "4x", "8x"

  int fftSize() const { return baseSize << fftSizeIndex; }        // f
  int hop() const { return fftSize() >> (overlapIndex + 1); }     // f/2 .. f/16
  int padding() const { return 1 << zeroPaddingIndex; }           // g
  int transformSize() const { return fftSize() * padding(); }     // e
  // Every index within its list and beta within 0 .. 20.
  bool valid() const;
};

// The bin width beside "Resolution:": sampleRate / (fftSize) written with
// "%1.0f" from 10, "%1.1f" from 1, "%1.2f" from 0.1, else "%1.3f".
std::string ResolutionText(float sampleRate, int fftSize);

// The analysis of an open audio file read block by block, in dB: one row for
// a mono file, else two. Empty with a reason in `error` on failure.
std::optional<SpectrumData> StreamSpectrum(AudioFileStream& stream, const SpectrumAnalysisOptions& options,
                                           const ProgressCallback& progress = {}, SaidLine* error = nullptr);

// The file analysis as the spectrum command runs it: `channels` (1 or 2) rows
// of the waveform, in dB. Empty with a reason in `error` on failure.
std::optional<SpectrumData> WaveformSpectrum(const Waveform& w, int channels, const SpectrumAnalysisOptions& options,
                                             const ProgressCallback& progress = {}, SaidLine* error = nullptr);

}  // namespace tsaa
