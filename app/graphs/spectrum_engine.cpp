// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/graphs/spectrum_engine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <cstdio>
#include <numbers>

#include "app/base/audio_file_reader.h"
#include "app/base/user_interaction.h"
#include "signal/fft.h"

namespace tsaa {
namespace {

// K = 20 / ln 10 and its inverse, both held in single precision.
const float kDbFactor = float(20.0 / std::numbers::ln10);
// FromDb multiplies by this instead of dividing by kDbFactor. For example, d = 20 gives an
// exponent of about 2.3026, which is ln 10, so the result is about 10.
const float kDbInverse = 1.0f / kDbFactor;

// n & (n - 1) clears the lowest set bit, so the result is zero only when n has exactly one bit
// set: 8 & 7 = 0 but 12 & 11 = 8. The n > 0 test rejects zero and negative values.
bool IsPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

// Modified Bessel function of order 0 by its power series, as the measurement
// library computes it, so that the program's windows match the library's.
double BesselI0(double x) {
  // t is the square root of the k-th series term, (x/2)^k / k!. The sum starts at the k = 0 term,
  // which is 1.
  double sum = 1.0, t = 1.0;
  // At most 49 terms are added. The loop stops early once a term falls below 1e-10 of the running
  // sum. For x = 0, t becomes 0 on the first pass, so the result is 1.
  for (int k = 1; k <= 49; ++k) {
    t = t * (x / 2.0) / k;
    sum += t * t;
    if (t * t < 1e-10 * sum) break;
  }
  return sum;
}

// The segment times the window, and each bin's power added onto its sum:
// plain products and sums, so that the wider vector build gives the same
// bits (it has no fused multiply-add).
typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));

// f is a multiple of four.
__attribute__((target_clones("avx2", "default"))) void WindowSegment(double* x, const double* w, const float* seg,
                                                                      int f) {
  // Each step widens four float samples to double and multiplies them by four double weights. The
  // memcpy loads and stores place no alignment demand on the buffers.
  for (int i = 0; i < f; i += 4) {
    V4f s;
    V4d wv;
    std::memcpy(&s, seg + i, sizeof s);
    std::memcpy(&wv, w + i, sizeof wv);
    const V4d v = wv * __builtin_convertvector(s, V4d);
    std::memcpy(x + i, &v, sizeof v);
  }
}

// z holds the bins as (re, im) pairs.
__attribute__((target_clones("avx2", "default"))) void AddPowers(float* out, const double* z, size_t bins) {
  // z stores bin i at z[2i] and z[2i + 1]. So a holds re, im of bins i and i+1, and b holds those
  // of bins i+2 and i+3.
  size_t i = 0;
  for (; i + 4 <= bins; i += 4) {
    V4d a, b;
    std::memcpy(&a, z + 2 * i, sizeof a);
    std::memcpy(&b, z + 2 * i + 4, sizeof b);
    a *= a;
    b *= b;
    // After squaring, lanes 0, 2, 4, 6 are the squared real parts of the four bins and lanes 1, 3,
    // 5, 7 the squared imaginary parts. Adding the two shuffles gives re² + im² per bin, in bin
    // order.
    const V4d power = __builtin_shufflevector(a, b, 0, 2, 4, 6) + __builtin_shufflevector(a, b, 1, 3, 5, 7);
    V4f o;
    std::memcpy(&o, out + i, sizeof o);
    o += __builtin_convertvector(power, V4f);
    std::memcpy(out + i, &o, sizeof o);
  }
  // This handles the bins left after whole groups of four. For example, 8193 bins leave one bin
  // for this loop.
  for (; i < bins; ++i) out[i] += float(z[2 * i] * z[2 * i] + z[2 * i + 1] * z[2 * i + 1]);
}

// When error is null, the reason and its arguments are dropped.
void SetError(SaidLine* error, const SaidText& text, std::vector<std::string> arguments = {}) {
  if (error) *error = {text, std::move(arguments)};
}

}  // namespace

// Zero, negative values and anything below 1e-20 return -400 directly, so log never sees zero. 20
// log10(1e-20) is itself -400, so the floor meets the curve at the threshold.
float ToDb(float x) {
  if (x < 1e-20f) return -400.0f;
  // The log is taken in double, then rounded to float before the float multiply. For example, x =
  // 10 gives 2.302585 × 8.685889 ≈ 20.
  const float ln = float(std::log(double(x)));
  return ln * kDbFactor;
}

float FromDb(float d) {
  const float exponent = d * kDbInverse;
  return float(std::exp(double(exponent)));
}

void SpectrumToDb(const SpectrumEngine& engine, std::span<float> values) {
  // At most engine.size / 2 + 1 values are converted; a negative size counts as 0, which still
  // converts one value. For example, size 1024 with a 600-value span converts 513 values.
  const size_t n = std::min(values.size(), size_t(std::max(engine.size, 0) / 2 + 1));
  for (size_t i = 0; i < n; ++i) values[i] = ToDb(values[i]);
}

bool TwoChannelSpectrum(SpectrumEngine& engine, std::span<const float> left, std::span<const float> right,
                        std::span<float> outLeft, std::span<float> outRight, int n, float beta, bool inDb) {
  // When any check fails, nothing is written and engine.size keeps its old value.
  if (n < 8 || !IsPowerOfTwo(n) || !fft::IsSupportedRealSize(size_t(n))) return false;
  const size_t N = size_t(n), bins = N / 2 + 1;
  if (left.size() < N || right.size() < N || outLeft.size() < bins || outRight.size() < bins) return false;
  // Recorded only after every check has passed, for SpectrumToDb to use.
  engine.size = n;

  // Block window: Kaiser weights over n - 1 samples, mirrored around the centre h.
  const int h = (n - 1) / 2;
  const double i0Beta = BesselI0(beta);
  std::vector<double> halfWeights(static_cast<size_t>(h));
  double sum = 0.0;
  for (int i = 0; i < h; ++i) {
    const double u = 2.0 * (i - h) / double(n - 2);
    const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - u * u))) / i0Beta;
    halfWeights[size_t(i)] = w;
    sum += w * w;
  }
  // r is the root mean square of the h half weights, with the centre sample left out. Every sample
  // except the last is divided by r.
  const double r = std::sqrt(sum / h);

  std::vector<double> x(N);
  std::vector<std::complex<double>> X(bins);
  const std::span<const float> inputs[2] = {left, right};
  const std::span<float> outputs[2] = {outLeft, outRight};
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < N; ++i) x[i] = inputs[c][i];
    for (int i = 0; i < h; ++i) {
      x[size_t(i)] *= halfWeights[size_t(i)];
      x[N - 2 - size_t(i)] *= halfWeights[size_t(i)];
    }
    // The last sample is cleared, so the window covers only samples 0 .. N-2.
    for (size_t i = 0; i + 1 < N; ++i) x[i] *= 1.0 / r;
    x[N - 1] = 0.0;
    fft::RealForward(x, X);
    for (size_t k = 0; k < bins; ++k) {
      // Each amplitude is 2/n × |X[k]|. For example, n = 8 and |X| = 4 give 1.0.
      outputs[c][k] = float(2.0 / double(n) * std::abs(X[k]));
      if (inDb) outputs[c][k] = ToDb(outputs[c][k]);
    }
  }
  return true;
}

float BandLevelDb(std::span<const float> values, int n, float fLow, float fHigh, float sampleRate) {
  // A non-positive or NaN rate, n ≤ 0, or an empty span all give ToDb(0), which is -400.
  if (n <= 0 || values.empty() || !(sampleRate > 0.0f)) return ToDb(0.0f);
  // The bin index is truncated, not rounded. For example, n = 1024, fLow = 1000 and a rate of
  // 48000 give 21.33, so bin 21.
  const long double k0l = std::trunc((long double)n * fLow / sampleRate);
  const long double k1l = std::trunc((long double)n * fHigh / sampleRate);
  // Bins outside the spectrum hold nothing.
  const long double last = (long double)std::min<size_t>(values.size() - 1, size_t(n / 2));
  // k0 is clamped to 0..last+1 and k1 to -1..last. A band wholly above the spectrum gives k0 =
  // last + 1 > k1, and a band below it gives k1 = -1. Then the loop adds nothing and the result is
  // -400; the same holds when fHigh < fLow.
  const long long k0 = (long long)std::clamp<long double>(k0l, 0.0L, last + 1);
  const long long k1 = (long long)std::clamp<long double>(k1l, -1.0L, last);
  float s = 0.0f;
  // The squares are summed in single precision.
  for (long long k = k0; k <= k1; ++k) s += values[size_t(k)] * values[size_t(k)];
  return ToDb(float(std::sqrt(double(s))));
}

void KaiserWeights(std::span<float> weights, float beta) {
  const size_t f = weights.size();
  if (f == 0) return;
  // With one weight, u would divide by zero, so that weight is set to 1 directly.
  if (f == 1) {
    weights[0] = 1.0f;
    return;
  }
  const double i0Beta = BesselI0(beta);
  double q = 0.0;
  for (size_t i = 0; i < f; ++i) {
    // u runs from -1 to 1 across the window. For f = 4 the values are -1, -1/3, 1/3 and 1.
    const double u = (2.0 * double(i) - double(f - 1)) / double(f - 1);
    const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - u * u))) / i0Beta;
    weights[i] = float(w);
    q += w * w;
  }
  // The mean square is taken from the unrounded double weights. Scaling every weight by its
  // inverse root brings the mean square close to 1.
  const float scale = float(1.0 / std::sqrt(q / double(f)));
  for (float& w : weights) w *= scale;
}

void CosineWeights(std::span<float> weights, float alpha) {
  const size_t f = weights.size();
  if (f == 0) return;
  double q = 0.0;
  for (size_t i = 0; i < f; ++i) {
    // The cosine is sampled at sample midpoints, (i + 0.5) / f, so a Hann window has no zero ends.
    // For f = 4 and alpha 0.5 the weights are about 0.146, 0.854, 0.854, 0.146: mean square 0.375,
    // scale 1.633.
    weights[i] = float(alpha - (1.0 - alpha) * std::cos(2.0 * std::numbers::pi * (double(i) + 0.5) / double(f)));
    q += double(weights[i]) * weights[i];
  }
  q /= double(f);
  // When the mean square is zero or NaN, the weights stay unscaled instead of being divided by
  // zero.
  if (!(q > 0.0)) return;
  const float scale = float(1.0 / std::sqrt(q));
  for (float& w : weights) w *= scale;
}

// A null display gives an empty callback, which FileSpectrum then never calls. The lambda keeps
// only the pointer, so the display must outlive the callback.
ProgressCallback ProgressTo(ProgressDisplay* display) {
  if (!display) return {};
  return [display](int percent) { display->setPercent(percent); };
}

bool FileSpectrum(const FrameSource& source, int channelCount, int64_t count, int hop,
                  std::span<const std::span<float>> outputs, int f, int g, int windowType, float beta, bool inDb,
                  const ProgressCallback& progress, SaidLine* error) {
  // The product is formed in long long so that f × g cannot overflow int before it is checked.
  const long long e = (long long)f * g;
  if (f < 4 || !IsPowerOfTwo(f) || g < 1 || !IsPowerOfTwo(g) || !fft::IsSupportedRealSize(size_t(e)) || hop < 1 ||
      windowType < 0 || windowType > 3 || channelCount < 1 || channelCount > kMaxSourceChannels ||
      outputs.size() < size_t(channelCount) || count < 0 || !source) {
    SetError(error, said::kSpectrumSettings);
    return false;
  }
  // The reason passes count and f as its arguments.
  if (count < f) {
    SetError(error, said::kSpectrumTooShort, {std::to_string(count), std::to_string(f)});
    return false;
  }
  const size_t bins = size_t(e / 2 + 1);
  for (int k = 0; k < channelCount; ++k) {
    if (outputs[size_t(k)].size() < bins) {
      SetError(error, said::kSpectrumSettings);
      return false;
    }
  }

  // The window is computed once for every segment and channel; the factor g
  // keeps the amplitude scale of the zero-padded transform.
  std::vector<float> w(size_t(f), 1.0f);
  if (windowType == kWindowHamming) CosineWeights(w, 0.54f);
  if (windowType == kWindowHann) CosineWeights(w, 0.5f);
  if (windowType == kWindowKaiser) KaiserWeights(w, beta);
  for (float& v : w) v *= float(g);
  const std::vector<double> wd(w.begin(), w.end());

  // A sliding stretch of the input per channel: a segment is transformed as
  // soon as it is complete, so memory does not grow with the file. Each
  // channel's powers are summed over the segments in file order.
  const int C = channelCount;
  // For example, count = 100000, f = 16384 and hop = 8192 give 83616 / 8192 = 10, so 11 segments.
  // Frames after the last segment's end (98303) are not used.
  const int64_t segments = (count - f) / hop + 1;
  // The room for one segment plus one source block lets the tail of a segment be shifted to the
  // front and topped up.
  const size_t capacity = size_t(f) + kSourceBlockFrames;
  std::vector<std::vector<float>> held(size_t(C), std::vector<float>(capacity, 0.0f));
  int64_t heldStart = 0;  // file position of held[c][0]
  size_t heldCount = 0;
  // Non-finite samples are counted across all reads but reported only after every segment, so the
  // whole input is read first.
  int64_t nonFinite = 0;
  std::span<float> fill[kMaxSourceChannels];
  auto readInto = [&](size_t at, size_t n) {
    for (int c = 0; c < C; ++c) fill[c] = std::span<float>(held[size_t(c)]).subspan(at, n);
    const size_t got = source(std::span<const std::span<float>>(fill, size_t(C)));
    for (int c = 0; c < C; ++c)
      for (size_t i = 0; i < got; ++i) nonFinite += std::isfinite(held[size_t(c)][at + i]) ? 0 : 1;
    return got;
  };

  std::vector<double> x(size_t(e), 0.0);  // x[f .. e-1] stay zero: the padding
  std::vector<std::complex<double>> X(bins);
  for (int k = 0; k < C; ++k) {
    const std::span<float> out = outputs[size_t(k)].first(bins);
    // The outputs are cleared because AddPowers adds onto them.
    std::fill(out.begin(), out.end(), 0.0f);
  }
  const float scale = float(2.0 / double(e));
  int lastPercent = -1;
  for (int64_t j = 0; j < segments; ++j) {
    if (progress) {
      // The percentage is rounded and stays below 100. For example, 3 segments give 0, 33 and 67.
      // lastPercent suppresses repeated calls.
      const int percent = int(std::trunc(double(j) * 100.0 / double(segments) + 0.5));
      if (percent != lastPercent) progress(percent);
      lastPercent = percent;
    }
    const int64_t start = j * int64_t(hop);
    // Drop what lies before the segment (hops longer than f skip input).
    while (heldStart + int64_t(heldCount) < start) {
      heldStart += int64_t(heldCount);
      heldCount = 0;
      const size_t skip = size_t(std::min<int64_t>(start - heldStart, int64_t(capacity)));
      const size_t got = readInto(0, skip);
      if (got != skip) break;
      heldStart += int64_t(got);
    }
    size_t offset = size_t(start - heldStart);
    // The segment is not wholly held: its held part moves to the front of each channel's buffer
    // and the rest is read in behind it.
    if (offset + size_t(f) > heldCount) {
      const size_t keep = heldCount - std::min(offset, heldCount);
      for (int c = 0; c < C; ++c) {
        float* h = held[size_t(c)].data();
        std::copy(h + offset, h + offset + keep, h);
      }
      heldStart += int64_t(offset);
      heldCount = keep;
      offset = 0;
      // The request is limited by free space and by the frames the file still has, so the source
      // is never asked past count.
      const size_t want = size_t(std::min<int64_t>(int64_t(capacity - keep), count - heldStart - int64_t(keep)));
      heldCount += readInto(keep, want);
      // Fewer than f frames after the top-up means the input ended before count frames.
      if (heldCount < size_t(f)) {
        SetError(error, said::kSpectrumEndedEarly);
        return false;
      }
    }
    for (int k = 0; k < C; ++k) {
      // Only x[0..f) is overwritten; the zero padding stays. The same x and X are reused for each
      // channel.
      WindowSegment(x.data(), wd.data(), held[size_t(k)].data() + offset, f);
      fft::RealForward(x, X);
      // |X|^2 as std::norm forms it.
      AddPowers(outputs[size_t(k)].data(), reinterpret_cast<const double*>(X.data()), bins);
    }
  }
  if (nonFinite > 0) {
    SetError(error, said::kSpectrumNotNumbers, {std::to_string(nonFinite)});
    return false;
  }
  for (int k = 0; k < C; ++k) {
    const std::span<float> out = outputs[size_t(k)].first(bins);
    for (size_t i = 0; i < bins; ++i) {
      // The mean power is divided in float, its root taken in double, then multiplied by 2/e. For
      // example, 4 segments summing to 64 give 4 × 2/8 = 1.0 when e = 8.
      out[i] = float(std::sqrt(double(out[i] / float(segments)))) * scale;
      if (inDb) out[i] = ToDb(out[i]);
    }
  }
  return true;
}

bool FileSpectrum(std::span<const std::span<const float>> channels, int count, int hop,
                  std::span<const std::span<float>> outputs, int f, int g, int windowType, float beta, bool inDb,
                  const ProgressCallback& progress, SaidLine* error) {
  // Each channel must hold count frames. A negative count is rejected here for every channel.
  for (const auto& c : channels) {
    if (count < 0 || c.size() < size_t(count)) {
      SetError(error, said::kSpectrumSettings);
      return false;
    }
  }
  // at is the shared read position captured by reference; each call of source advances it by the
  // frames it copied.
  size_t at = 0;
  const FrameSource source = [&](std::span<const std::span<float>> into) {
    // n is the requested length, cut to the frames still left.
    const size_t n = into.empty() ? 0 : std::min(into[0].size(), size_t(std::max(count, 0)) - at);
    for (size_t c = 0; c < into.size(); ++c) std::copy_n(channels[c].data() + at, n, into[c].data());
    at += n;
    return n;
  };
  // More than kMaxSourceChannels channels fail the settings check in the stream version.
  return FileSpectrum(source, int(channels.size()), count, hop, outputs, f, g, windowType, beta, inDb, progress,
                      error);
}

bool SpectrumAnalysisOptions::valid() const {
  // For example, baseSize 128 with index 11 gives f = 262144.
  return baseSize > 0 && fftSizeIndex >= 0 && fftSizeIndex <= 11 && overlapIndex >= 0 && overlapIndex <= 3 &&
         windowType >= 0 && windowType <= 3 && kaiserBeta >= 0.0f && kaiserBeta <= 20.0f && zeroPaddingIndex >= 0 &&
         zeroPaddingIndex <= 3;
}

std::string ResolutionText(float sampleRate, int fftSize) {
  if (fftSize <= 0) return {};
  const float x = sampleRate / float(fftSize);
  // For example, 44100 / 16384 = 2.69 prints as "2.7", and 44100 / 1024 = 43.07 prints as "43".
  const char* format = x >= 10.0f ? "%1.0f" : x >= 1.0f ? "%1.1f" : x >= 0.1f ? "%1.2f" : "%1.3f";
  char text[64];
  std::snprintf(text, sizeof text, format, double(x));
  return text;
}

std::optional<SpectrumData> StreamSpectrum(AudioFileStream& stream, const SpectrumAnalysisOptions& options,
                                           const ProgressCallback& progress, SaidLine* error) {
  const int channels = stream.outputChannels();
  if (!options.valid()) {
    SetError(error, said::kSpectrumSettings);
    return std::nullopt;
  }
  SpectrumData data(channels, options.transformSize(), float(stream.info().sampleRate));
  std::vector<std::span<float>> outputs;
  for (int c = 0; c < channels; ++c) outputs.push_back(data.channel(c));
  std::vector<float> spare;
  const FrameSource source = [&](std::span<const std::span<float>> into) -> size_t {
    if (into.size() == 2) return stream.Read(into[0], into[1]);
    // spare is resized to the requested length so that both spans passed to Read match; its
    // contents are discarded.
    spare.resize(into[0].size());
    return stream.Read(into[0], spare);  // a mono file fills both
  };
  // A WavError thrown while reading becomes the returned reason; other exceptions propagate.
  try {
    if (!FileSpectrum(source, channels, stream.info().frames, options.hop(), outputs, options.fftSize(),
                      options.padding(), options.windowType, options.kaiserBeta, true, progress, error)) {
      return std::nullopt;
    }
  } catch (const WavError& e) {
    SetError(error, e.reason().text, e.reason().arguments);
    return std::nullopt;
  }
  return data;
}

std::optional<SpectrumData> WaveformSpectrum(const Waveform& w, int channels, const SpectrumAnalysisOptions& options,
                                             const ProgressCallback& progress, SaidLine* error) {
  if (!options.valid() || (channels != 1 && channels != 2)) {
    SetError(error, said::kSpectrumSettings);
    return std::nullopt;
  }
  SpectrumData data(channels, options.transformSize(), w.sampleRate());
  // Both spans are built, but only the first `channels` of them are passed on.
  const std::span<const float> inputs[2] = {{w.left(), size_t(w.count())}, {w.right(), size_t(w.count())}};
  std::vector<std::span<float>> outputs;
  for (int c = 0; c < channels; ++c) outputs.push_back(data.channel(c));
  if (!FileSpectrum(std::span(inputs, size_t(channels)), w.count(), options.hop(), outputs, options.fftSize(),
                    options.padding(), options.windowType, options.kaiserBeta, true, progress, error)) {
    return std::nullopt;
  }
  return data;
}

}  // namespace tsaa
