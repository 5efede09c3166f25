// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/recording_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/base/global_options.h"
#include "app/base/user_interaction.h"
#include "app/results/test_data.h"
#include "app/run/run_failure.h"

namespace tsaa {

namespace {

// The first sample of the scan that passes +-t decides: 0 upright, 1 inverted.
void ScanPolarity(const float* x, int32_t from, int32_t to, float t, uint8_t* polarity) {
  for (int32_t i = std::max(from, 0); i < to; ++i) {
    if (x[i] > t) {
      *polarity = 0;
      return;
    }
    if (x[i] < -t) {
      *polarity = 1;
      return;
    }
  }
}

}  // namespace

std::optional<BlockPosition> LocateTestSignal(Waveform& rec, int32_t L, uint8_t* polarityLeft, uint8_t* polarityRight,
                                              const SyncSearch& search, UserInteraction& ui) {
  const float T = search.timing.syncTone;
  const float S0 = search.timing.leadSilence;
  const float S1 = search.timing.postSyncSilence;
  const int32_t count = rec.count();
  auto S = [&](float seconds) { return rec.SecondsToSamples(seconds); };
  // Half a period of the sync tone; at least one sample so the searches advance
  // (a nonsensical tone frequency must not stall or overflow them).
  const double halfPeriod = rec.SamplesPerCycle(2.0f * search.calFreq);
  const int32_t block = std::isfinite(halfPeriod) && halfPeriod >= 1.0 && halfPeriod < 1e6 ? Rounded(halfPeriod) : 1;

  const int32_t required = search.required < 0 ? L : std::min(search.required, L);

  // 1. Enough samples for the lead and what must follow it?
  if (double(S(T + S0 + S1)) + double(required) > double(count)) {
    ui.message(kNotRecordedText, kNotRecordedCaption, MessageIcon::Warning);
    return std::nullopt;
  }

  // Measurements up to the polarity scan address the left channel.
  rec.SelectTarget(0);

  // 2. Tone start.
  const int32_t m = rec.FindLouder(Rounded(S(2.0f * T / 3.0f)), count - required, -18.0f, block);
  if (m < 0) throw RunFailure(kNoSignalText);

  // 3. Level of the middle third of the tone.
  const int32_t third = Rounded(S(T / 3.0f));
  const float level = rec.RmsDb(Rounded(m + double(S(T / 3.0f))), third);

  // 4. Tone end.
  const int32_t G = rec.FindQuieter(Rounded(m + double(S(T / 5.0f))), Rounded(S(S1 + T)), level - 6.0f, block);
  if (G < 0) throw RunFailure(kNoSignalText);

  // 5. Polarity: the generated tone starts with a positive half-wave.
  if (polarityLeft && polarityRight) {
    float noise = rec.PeakDb(m / 2, m / 6);
    if (noise < -80.0f) noise = -80.0f;
    const float peak = rec.PeakDb(Rounded(m + double(S(T / 3.0f))), third);
    const float t = float(std::pow(10.0, ((double(peak) - 6.0) + double(noise)) / 2.0 / 20.0));
    const int32_t end = std::min(count, m + third);
    ScanPolarity(rec.left(), m / 2, end, t, polarityLeft);
    ScanPolarity(rec.right(), m / 2, end, t, polarityRight);
  }

  // 6. Bring the sync tone back to -6 dBFS unless the loudest sample would clip.
  if (search.normalize) {
    rec.SelectTarget(2);
    const float all = rec.PeakDb(0, count);
    const float tone = rec.PeakDb(m, G - m);
    float gain = -6.0f - tone;
    if (gain + all > 0.0f) gain = -all;
    const float factor = float(std::pow(10.0, double(gain) / 20.0));
    float* l = rec.left();
    float* r = rec.right();
    for (int32_t i = 0; i < count; ++i) {
      l[i] *= factor;
      r[i] *= factor;
    }
  }

  // 7. The block starts half the tone's length plus the silence after the tone's middle.
  const int32_t start = int32_t(double(S(T * 0.5f + S1)) + double((int64_t(m) + G) / 2) + 0.5);
  return BlockPosition{start, std::clamp(count - start, 0, L)};
}

std::optional<ExtractedBlock> FindTestSignal(Waveform& rec, int32_t L, uint8_t* polarityLeft, uint8_t* polarityRight,
                                             const SyncSearch& search, UserInteraction& ui) {
  const std::optional<BlockPosition> at = LocateTestSignal(rec, L, polarityLeft, polarityRight, search, ui);
  if (!at) return std::nullopt;
  ExtractedBlock out{Waveform(L, rec.sampleRate()), at->available};
  if (out.available > 0) {
    std::memcpy(out.block.left(), rec.left() + at->start, size_t(out.available) * sizeof(float));
    std::memcpy(out.block.right(), rec.right() + at->start, size_t(out.available) * sizeof(float));
  }
  return out;
}

int64_t CountNonFiniteSamples(const Waveform& recording) {
  int64_t bad = 0;
  for (int32_t i = 0; i < recording.count(); ++i)
    bad += (std::isfinite(recording.left()[i]) ? 0 : 1) + (std::isfinite(recording.right()[i]) ? 0 : 1);
  return bad;
}

std::string NonFiniteText(int64_t bad) {
  char text[200];
  std::snprintf(text, sizeof text,
                "The recorded test signal contains %lld samples that are not numbers (NaN or infinity).\n"
                "The recording cannot be analyzed.",
                static_cast<long long>(bad));
  return text;
}

int32_t CountClippedSamples(const Waveform& block, int32_t count) {
  count = std::min(count, block.count());
  const float limit = 0.99f;
  int32_t clipped = 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::fabs(block.left()[i]) > limit || std::fabs(block.right()[i]) > limit) ++clipped;
  return clipped;
}

std::string ClippingText(int32_t clipped, int32_t total) {
  char text[320];
  std::snprintf(text, sizeof text,
                "The CLIPPING has occurred in the recorded test signal.\n%1.3f%% of the samples are clipped.\n"
                "The test results can be inaccurate.\nIt is recommended to run the test again with lower levels.",
                total > 0 ? double(clipped) / double(total) * 100.0 : 0.0);
  return text;
}

bool RunTests::AnalyzeRecording(Waveform recording) {
  ProgressText("Analyzing recorded test data...");
  ProgressPercent(90);
  const float recordingRate = recording.sampleRate();
  // A recording cut short still yields the tests it holds; it must hold at least the first.
  const int32_t first = selected.empty() ? testsLength : test(selected.front()).length;
  SyncSearch search{options_.calFreq, options_.normalize != 0, timing, first};

  if (const int64_t bad = CountNonFiniteSamples(recording); bad > 0) {
    const std::string text = NonFiniteText(bad);
    ui_.message(text, "Error", MessageIcon::Warning);
    CloseProgress();
    throw RunFailure(text);
  }

  std::optional<BlockPosition> found;
  try {
    found = LocateTestSignal(recording, testsLength, &polarityInverted[0], &polarityInverted[1], search, ui_);
  } catch (const RunFailure&) {
    ui_.message(kNoSyncText, "Error", MessageIcon::Warning);
    CloseProgress();
    throw;
  }
  if (!found) {
    CloseProgress();
    return false;
  }
  // The tests read their stretches where they lie in the recording; each
  // analyzer may change its own stretch, which nothing reads afterwards.
  float* left = recording.left() + found->start;
  float* right = recording.right() + found->start;

  const int32_t clipped = CountClippedSamples(Waveform::Borrowing(left, right, found->available, recordingRate),
                                              found->available);
  if (clipped > 0) ui_.message(ClippingText(clipped, testsLength), "Warning", MessageIcon::Warning);

  const int32_t n = int32_t(selected.size());
  int64_t at = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = selected[size_t(i)];
    ProgressPercent(90 + Rounded(double(i) / n * 10.0));
    Test& t = test(k);
    if (at + t.length > found->available) {
      ui_.message(kTooShortText, "Error", MessageIcon::Warning);
      CloseProgress();
      return true;
    }
    Waveform piece = Waveform::Borrowing(left + at, right + at, t.length, float(t.inputFormat.sampleRate));
    at += t.length;
    results[size_t(k)].reset();
    t.Prepare(adaptToRate, recordingRate);
    // A test whose generator was missing has no tables in the library to analyse against.
    if (!generatorMissing[size_t(k)]) results[size_t(k)] = t.Analyze(piece);
    at += gapSamples;
  }
  CloseProgress();
  return true;
}

}  // namespace tsaa
