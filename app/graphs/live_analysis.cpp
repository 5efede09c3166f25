// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/live_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "signal/a_weighting.h"
#include "signal/fft.h"

namespace tsaa {
namespace {

constexpr float kFigureBeta = 20.0f;
// Beta 20's main lobe spans +-6.4 bins; ten keep its first side lobes out too.
constexpr double kNotchBins = 10.0;
// A second tone within 20 dB of the first makes a two-tone signal (the SMPTE
// pair is 12 dB apart); a 1 % harmonic (-40 dB) never does.
constexpr double kSecondToneShare = 0.1;
// Four orders on each side of the high tone give up to eight SMPTE sideband products.
constexpr int kSmpteOrders = 4;
// Any sample whose magnitude reaches 0.999 marks the frame as clipped.
constexpr double kClipLevel = 0.999;

double Nan() { return std::numeric_limits<double>::quiet_NaN(); }
// A percentage of amplitude in dB: 1 % gives -40 dB and 0.1 % gives -60 dB.
double PercentToDb(double percent) { return 20.0 * std::log10(percent / 100.0); }
// Zero or negative power maps to a -400 dB floor rather than minus infinity.
double PowerDb(double power) { return power > 0.0 ? 10.0 * std::log10(power) : -400.0; }

void PrepareScratch(LiveScratch& s, int n, double rate) {
  // The window and the A-weighting table are rebuilt only when the FFT size or the rate changes.
  // Otherwise the scratch is reused as it stands.
  if (s.size == n && s.rate == rate) return;
  s.size = n;
  s.rate = rate;
  s.figureWindow.assign(size_t(n), 0.0f);
  KaiserWeights(s.figureWindow, kFigureBeta);
  double sum = 0.0;
  for (float w : s.figureWindow) sum += w;
  // Mean 1: a sine's amplitude is then 2 |X| / n wherever it is read.
  const double mean = sum / n;
  s.figureWindowSquares = 0.0;
  for (float& w : s.figureWindow) {
    w = float(w / mean);
    s.figureWindowSquares += double(w) * w;
  }
  s.windowed.assign(size_t(n) + 2, 0.0);
  s.spectrum.assign(size_t(n) / 2 + 1, {});
  s.power.assign(size_t(n) / 2 + 1, 0.0);
  // The A-weighting gain is squared because it is applied to power per bin. Bin k lies at k * rate
  // / n Hz.
  s.aGain.assign(size_t(n) / 2 + 1, 0.0);
  for (size_t k = 0; k < s.aGain.size(); ++k) {
    const double g = IecAWeightingGain(double(k) * rate / n);
    s.aGain[k] = g * g;
  }
}

// The amplitude a sine of frequency f needs to give the windowed block's
// transform at exactly f (not interpolated between bins).
double AmplitudeAt(const LiveScratch& s, double f) {
  // A single-frequency DFT of the windowed block costs n steps per call. With the mean-1 window, 2
  // |X| / n is the sine's peak amplitude.
  const double omega = 2.0 * std::numbers::pi * f / s.rate;
  const std::complex<double> step = std::polar(1.0, -omega);
  std::complex<double> acc = 0.0, phasor = 1.0;
  const size_t n = size_t(s.size);
  const double* x = s.windowed.data();
  for (size_t i = 0; i < n; ++i) {
    // Re-anchored now and then so that rounding never accumulates.
    if ((i & 4095) == 0) phasor = std::polar(1.0, -omega * double(i));
    acc += x[i] * phasor;
    phasor *= step;
  }
  return 2.0 * std::abs(acc) / double(n);
}

// The top of the main lobe near `f`: log-parabola vertices through
// exactly evaluated points, each pass closer.
double RefineFrequency(const LiveScratch& s, size_t peakBin) {
  // First a parabola is fitted to the log power of the three bins around the peak, with the step
  // clamped to half a bin. For example, with neighbours at b - 1 and b - 3, curve = -4 and f moves
  // 0.25 bin toward the larger neighbour.
  const double bw = s.rate / s.size;
  const auto& p = s.power;
  double f = double(peakBin) * bw;
  if (peakBin >= 1 && peakBin + 1 < p.size() && p[peakBin - 1] > 0.0 && p[peakBin + 1] > 0.0) {
    const double a = std::log(p[peakBin - 1]), b = std::log(p[peakBin]), c = std::log(p[peakBin + 1]);
    const double curve = a - 2.0 * b + c;
    if (curve < 0.0) f += std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) * bw;
  }
  // Two further passes, 0.1 and 0.02 bin apart, use exact amplitudes. They stop when the points
  // are not concave or a log is not finite, as happens with a zero amplitude.
  for (double d : {0.1 * bw, 0.02 * bw}) {
    const double a = std::log(AmplitudeAt(s, f - d)), b = std::log(AmplitudeAt(s, f)),
                 c = std::log(AmplitudeAt(s, f + d));
    const double curve = a - 2.0 * b + c;
    if (!(curve < 0.0) || !std::isfinite(curve)) break;
    f += std::clamp(0.5 * (a - c) / curve, -1.0, 1.0) * d;
  }
  return f;
}

double BandSum(const LiveScratch& s, const std::vector<double>* weights, double lo, double hi,
               std::span<const double> notches, double halfWidth) {
  const double bw = s.rate / s.size;
  // The band covers bins ceil(lo / bw) through floor(hi / bw), capped at the last bin. A bin
  // within halfWidth of any notch centre is skipped.
  const size_t first = size_t(std::max(0.0, std::ceil(lo / bw)));
  const size_t last = std::min(s.power.size() - 1, size_t(std::floor(hi / bw)));
  double sum = 0.0;
  for (size_t k = first; k <= last; ++k) {
    const double f = double(k) * bw;
    bool notched = false;
    for (double c : notches) notched = notched || std::abs(f - c) <= halfWidth;
    if (!notched) sum += weights ? s.power[k] * (*weights)[k] : s.power[k];
  }
  return sum;
}

// The largest bin at or above `firstBin` outside the notches.
size_t LargestBin(const LiveScratch& s, size_t firstBin, std::span<const double> notches, double halfWidth) {
  const double bw = s.rate / s.size;
  size_t best = 0;
  double top = 0.0;
  // The Nyquist bin is never chosen, and ties keep the lower bin. A return of 0 means no unnotched
  // bin had positive power, which callers read as no tone.
  for (size_t k = firstBin; k + 1 < s.power.size(); ++k) {
    if (s.power[k] <= top) continue;
    const double f = double(k) * bw;
    bool notched = false;
    for (double c : notches) notched = notched || std::abs(f - c) <= halfWidth;
    if (!notched) {
      top = s.power[k];
      best = k;
    }
  }
  return best;
}

// The tone holds at least ten times the power of each band of its width beside it.
bool StandsOut(const LiveScratch& s, double f, double hw) {
  const std::span<const double> none;
  const double tone = BandSum(s, nullptr, f - hw, f + hw, none, 0.0);
  // The side bands are each 2 hw wide, on either side of the tone's band. The lower side band is
  // skipped when the tone's band already reaches 0 Hz.
  const double below = f - hw > 0.0 ? BandSum(s, nullptr, std::max(0.0, f - 3.0 * hw), f - hw, none, 0.0) : 0.0;
  const double above = BandSum(s, nullptr, f + hw, f + 3.0 * hw, none, 0.0);
  return tone > 0.0 && tone > 10.0 * std::max(below, above);
}

void SetNoTone(ChannelFigures& f) {
  f.frequencyHz = f.levelDbfs = Nan();
  f.thdPercent = f.thdDb = f.thdnPercent = f.thdnDb = f.thdnAPercent = f.thdnADb = Nan();
  f.sinadDb = f.enob = Nan();
}

// IMD of two tones: beside a low tone far below the high one (the SMPTE kind),
// the sidebands f_hi +- n f_lo (n = 1 .. 4) in percent of the high tone; for
// two tones close together (the CCIF kind), the second and third order
// difference products f_hi - f_lo, 2 f_lo - f_hi and 2 f_hi - f_lo in percent
// of the pair's peak (the sum of both amplitudes).
double TwoToneImd(const LiveScratch& s, double fLo, double aLo, double fHi, double aHi, std::vector<double>& products) {
  // Products at or below 0 Hz, or within eight bins of Nyquist, are neither measured nor notched.
  // Their amplitudes add as a root-sum-square.
  const double top = s.rate / 2.0 - 8.0 * s.rate / s.size;
  double power = 0.0;
  auto add = [&](double f) {
    if (f <= 0.0 || f > top) return;
    products.push_back(f);
    const double a = AmplitudeAt(s, f);
    power += a * a;
  };
  // For example, 60 Hz with 7000 Hz counts as SMPTE, with sidebands at 6940, 7060 Hz and so on. 19
  // and 20 kHz fall through to CCIF, with products at 1, 18 and 21 kHz.
  if (fHi >= 8.0 * fLo) {
    for (int n = 1; n <= kSmpteOrders; ++n) {
      add(fHi - n * fLo);
      add(fHi + n * fLo);
    }
    return std::sqrt(power) / aHi * 100.0;
  }
  add(fHi - fLo);
  add(2.0 * fLo - fHi);
  add(2.0 * fHi - fLo);
  return std::sqrt(power) / (aLo + aHi) * 100.0;
}

}  // namespace

// A power of two has a single set bit, so n & (n - 1) is zero.
bool IsLiveFftSize(int n) { return n >= kLiveMinFft && n <= kLiveMaxFft && (n & (n - 1)) == 0; }

ChannelFigures AnalyseLiveBlock(std::span<const float> block, double rate, const LiveAnalysisSettings& settings,
                                LiveScratch& s) {
  ChannelFigures out;
  const int n = int(block.size());
  PrepareScratch(s, n, rate);
  double weighted = 0.0, squares = 0.0, peak = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = block[size_t(i)];
    weighted += v * s.figureWindow[size_t(i)];
    squares += v * v;
    peak = std::max(peak, std::abs(v));
  }
  // Weighted by the window (mean 1), so that a low tone's part-period adds
  // nothing to the DC.
  const double mean = weighted / n;
  // RMS and peak use the raw samples; only DC uses the window.
  out.rmsDbfs = PowerDb(squares / n);
  out.peakDbfs = peak > 0.0 ? 20.0 * std::log10(peak) : -400.0;
  out.dcPercent = mean * 100.0;
  out.clipped = peak >= kClipLevel;

  // The mean is removed before windowing, so DC leakage cannot mask a low tone.
  for (int i = 0; i < n; ++i) s.windowed[size_t(i)] = (double(block[size_t(i)]) - mean) * s.figureWindow[size_t(i)];
  fft::RealForward(std::span<const double>(s.windowed.data(), size_t(n)), s.spectrum);
  const double norm = 1.0 / (double(n) * s.figureWindowSquares);
  const size_t half = size_t(n) / 2;
  // The power is one-sided: each bin except DC and Nyquist is doubled, because a real signal's
  // mirrored half is folded in.
  for (size_t k = 0; k <= half; ++k) s.power[k] = std::norm(s.spectrum[k]) * norm * (k == 0 || k == half ? 1.0 : 2.0);

  const double bw = rate / n;
  const double hw = kNotchBins * bw;
  const double lo = settings.band22 ? 22.0 : 20.0;
  const double hi = std::min(settings.band22 ? 22000.0 : 20000.0, rate / 2.0);
  double total = 0.0;
  for (double p : s.power) total += p;
  // The tone search starts at 10 Hz and at least bin 7. At 48 kHz with n = 65536, bw is about 0.73
  // Hz, so it starts at bin 14; with n = 4096 it starts at bin 7.
  const size_t firstBin = size_t(std::max(7.0, std::ceil(10.0 / bw)));

  std::vector<double> notches;
  // Silence (total 0) skips the search, and peakBin 0 then means no tone.
  const size_t peakBin = total > 0.0 ? LargestBin(s, firstBin, notches, 0.0) : 0;
  out.hasTone = peakBin > 0 && StandsOut(s, double(peakBin) * bw, hw);
  if (!out.hasTone) {
    SetNoTone(out);
    out.imdPercent = out.imdDb = out.secondToneHz = Nan();
    out.noiseDbfs = PowerDb(BandSum(s, nullptr, lo, hi, notches, 0.0));
    out.noiseADbfs = PowerDb(BandSum(s, &s.aGain, lo, hi, notches, 0.0));
    return out;
  }

  const double f1 = RefineFrequency(s, peakBin);
  const double a1 = AmplitudeAt(s, f1);
  out.frequencyHz = f1;
  out.levelDbfs = 20.0 * std::log10(a1);
  const double lastUsable = rate / 2.0 - 8.0 * bw;
  double harmonics = 0.0;
  notches.push_back(f1);
  // The harmonic order is clamped to 2..10, and the loop stops at the first harmonic past the
  // usable top. A sine of peak a carries power a² / 2.
  const int lastHarmonic = std::clamp(settings.lastHarmonic, 2, 10);
  for (int h = 2; h <= lastHarmonic; ++h) {
    const double fh = h * f1;
    if (fh > lastUsable) break;
    const double a = AmplitudeAt(s, fh);
    harmonics += a * a / 2.0;
    notches.push_back(fh);
  }

  // A second tone outside the first one's notch and its harmonics'.
  out.imdPercent = out.imdDb = out.secondToneHz = Nan();
  // The second-tone search skips 10 bins around the fundamental and each measured harmonic.
  const size_t secondBin = LargestBin(s, firstBin, notches, hw);
  if (secondBin > 0 && StandsOut(s, double(secondBin) * bw, hw)) {
    const double f2 = RefineFrequency(s, secondBin);
    const double a2 = AmplitudeAt(s, f2);
    // A second tone needs at least a tenth of the first tone's amplitude.
    if (a2 >= kSecondToneShare * a1) {
      out.twoTone = true;
      out.secondToneHz = f2;
      std::vector<double> products;
      const bool firstLower = f1 < f2;
      out.imdPercent = TwoToneImd(s, firstLower ? f1 : f2, firstLower ? a1 : a2, firstLower ? f2 : f1,
                                  firstLower ? a2 : a1, products);
      out.imdDb = PercentToDb(out.imdPercent);
      // The harmonic notches are dropped, keeping f1. The second tone and the IMD products are
      // notched instead.
      notches.resize(1);
      notches.push_back(f2);
      notches.insert(notches.end(), products.begin(), products.end());
    }
  }
  out.noiseDbfs = PowerDb(BandSum(s, nullptr, lo, hi, notches, hw));
  out.noiseADbfs = PowerDb(BandSum(s, &s.aGain, lo, hi, notches, hw));
  if (out.twoTone) {
    // Distortion of one tone means nothing beside a second one.
    SetNoTone(out);
    out.frequencyHz = f1;
    out.levelDbfs = 20.0 * std::log10(a1);
    return out;
  }

  // Only the fundamental is notched here, so harmonics count toward THD + N.
  const double fundamentalOnly[] = {f1};
  const double residue = BandSum(s, nullptr, lo, hi, fundamentalOnly, hw);
  const double residueA = BandSum(s, &s.aGain, lo, hi, fundamentalOnly, hw);
  // Both THD and THD + N are taken against the total power of the channel, fundamental included.
  // For example, harmonics holding 1e-4 of the total give 1 %, which is -40 dB.
  out.thdPercent = std::sqrt(harmonics / total) * 100.0;
  out.thdnPercent = std::sqrt(residue / total) * 100.0;
  out.thdnAPercent = std::sqrt(residueA / total) * 100.0;
  out.thdDb = PercentToDb(out.thdPercent);
  out.thdnDb = PercentToDb(out.thdnPercent);
  out.thdnADb = PercentToDb(out.thdnAPercent);
  out.sinadDb = -out.thdnDb;
  // ENOB follows from SINAD: 98 dB gives (98 - 1.76) / 6.02, about 16 bits.
  out.enob = (out.sinadDb - 1.76) / 6.02;
  return out;
}

void ResetDisplay(LiveDisplayState& state) {
  state.size = 0;
  state.frames = 0;
  state.average.clear();
  state.held.clear();
  state.history.clear();
  state.historySum.clear();
  state.historyNext = state.historyFilled = 0;
}

void AddDisplayFrame(LiveDisplayState& st, std::span<const float> block, const LiveAnalysisSettings& settings) {
  const int n = int(block.size());
  const size_t bins = size_t(n) / 2 + 1;
  // A new FFT size, window type or beta discards all averaging and peak history. Any window type
  // other than Hamming, Hann or Kaiser stays rectangular (all ones).
  if (st.size != n || st.windowType != settings.windowType || st.kaiserBeta != settings.kaiserBeta) {
    ResetDisplay(st);
    st.size = n;
    st.windowType = settings.windowType;
    st.kaiserBeta = settings.kaiserBeta;
    st.window.assign(size_t(n), 1.0f);
    if (settings.windowType == kWindowHamming) CosineWeights(st.window, 0.54f);
    if (settings.windowType == kWindowHann) CosineWeights(st.window, 0.5f);
    if (settings.windowType == kWindowKaiser) KaiserWeights(st.window, settings.kaiserBeta);
    st.windowed.assign(size_t(n), 0.0);
    st.spectrum.assign(bins, {});
    st.frame.assign(bins, 0.0);
  }
  for (int i = 0; i < n; ++i) st.windowed[size_t(i)] = double(block[size_t(i)]) * st.window[size_t(i)];
  fft::RealForward(st.windowed, st.spectrum);
  for (size_t k = 0; k < bins; ++k) st.frame[k] = std::norm(st.spectrum[k]);

  const int count = std::max(1, settings.averageCount);
  // Exponential averaging with alpha = 1 / count moves each bin a quarter of the way toward the
  // new frame when count is 4. The first frame seeds the average directly.
  if (st.average.size() != bins || settings.averaging == LiveAveraging::None || st.frames == 0) {
    st.average = st.frame;
  } else if (settings.averaging == LiveAveraging::Exponential) {
    const double alpha = 1.0 / count;
    for (size_t k = 0; k < bins; ++k) st.average[k] += alpha * (st.frame[k] - st.average[k]);
  }
  if (settings.averaging == LiveAveraging::Frames) {
    // Frames averaging keeps a ring of count frames with a running sum. A change of count or bin
    // count restarts the ring.
    if (st.history.size() != size_t(count) || st.historySum.size() != bins) {
      st.history.assign(size_t(count), std::vector<float>(bins, 0.0f));
      st.historySum.assign(bins, 0.0);
      st.historyNext = st.historyFilled = 0;
    }
    std::vector<float>& slot = st.history[st.historyNext];
    for (size_t k = 0; k < bins; ++k) {
      const float v = float(st.frame[k]);
      st.historySum[k] += double(v) - double(slot[k]);
      slot[k] = v;
    }
    st.historyNext = (st.historyNext + 1) % size_t(count);
    st.historyFilled = std::min(st.historyFilled + 1, size_t(count));
    // The average divides by the frames filled so far, so early frames are not diluted by empty
    // slots. max(0) keeps float rounding in the running sum from going negative.
    for (size_t k = 0; k < bins; ++k) st.average[k] = std::max(0.0, st.historySum[k] / double(st.historyFilled));
  }
  // Peak hold restarts from the current average whenever it is off or the bin count has changed.
  if (st.held.size() != bins || !settings.peakHold) st.held = st.average;
  else
    for (size_t k = 0; k < bins; ++k) st.held[k] = std::max(st.held[k], st.average[k]);
  ++st.frames;
}

void DisplaySpectrumDb(const LiveDisplayState& st, bool peaks, std::span<float> out) {
  const std::vector<double>& src = peaks ? st.held : st.average;
  // A scale of 2 / n turns power into peak amplitude. Bins past the source, or below 1e-20, read
  // -400 dB.
  const double scale = st.size > 0 ? 2.0 / st.size : 0.0;
  for (size_t k = 0; k < out.size(); ++k) {
    const double a = k < src.size() ? std::sqrt(src[k]) * scale : 0.0;
    out[k] = a >= 1e-20 ? float(20.0 * std::log10(a)) : -400.0f;
  }
}

}  // namespace tsaa
