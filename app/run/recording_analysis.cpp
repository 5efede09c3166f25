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
#include "signal/buffer_ops.h"
#include "signal/tone_search.h"

namespace tsaa {

namespace {

// Silence before the tone that belongs to the pattern: a tone that merely
// ends a test's stretch is not preceded by silence.
constexpr float kPatternLeadSeconds = 0.1f;
// Normalised correlation a found tone must reach. A tone recorded 40 dB down
// with noise at -60 dBFS reaches about 0.75; a recording that starts after
// the tone, whose first test is a tone at the same frequency, under 0.5.
constexpr double kFoundScore = 0.6;
// A channel whose own score stays below this holds no usable trace of the
// tone: its polarity byte is left alone.
constexpr double kChannelScore = 0.3;
// Below this peak the recording counts as silent.
constexpr float kSilentPeak = 1e-6f;

__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void Scale(float* x, int32_t n, float factor) {
  for (int32_t i = 0; i < n; ++i) x[i] *= factor;
}

float Peak(const Waveform& w) {
  return std::max(PeakAbsOf(w.left(), w.count()), PeakAbsOf(w.right(), w.count()));
}

}  // namespace

std::optional<ExtractedBlock> FindTestSignal(Waveform& rec, int32_t L, uint8_t* polarityLeft, uint8_t* polarityRight,
                                             const SyncSearch& search) {
  const float rate = rec.sampleRate();
  const int32_t count = rec.count();
  const int32_t required = search.required < 0 ? L : std::min(search.required, L);
  const int32_t blockAt = LeadSamples(rate, search.timing);

  // 1. Enough samples for the lead and what must follow it?
  if (double(blockAt) + double(required) > double(count)) return std::nullopt;
  const float all = Peak(rec);
  if (all < kSilentPeak) throw RunFailure(kNoSignalText);

  // 2. The pattern as the generator framed it: some lead silence, the tone,
  // the silence up to the block.
  const Waveform frame = AddSyncFrame(Waveform(1, rate), search.calFreq, search.timing);
  const int32_t toneAt = Rounded(double(rate) * search.timing.leadSilence);
  const int32_t lead = std::min(toneAt, Rounded(double(rate) * kPatternLeadSeconds));
  if (toneAt < 0 || blockAt <= toneAt || blockAt > frame.count()) throw RunFailure(kNoSignalText);
  const std::span<const float> pattern(frame.left() + toneAt - lead, size_t(blockAt - toneAt + lead));
  // The tone may lie anywhere the silence after it still fits; a block cut
  // short is then analysed as far as it goes.
  const int32_t last = count - (blockAt - toneAt);
  if (last < 0) throw RunFailure(kNoSignalText);
  const ToneMatch match = MatchTone(rec, pattern, lead, last, search.calFreq);
  if (match.toneStart < 0 || !(match.score >= kFoundScore)) throw RunFailure(kNoSyncText);

  // 3. Each channel's gain and polarity from its own correlation.
  double patternEnergy = 0.0;
  for (float v : pattern) patternEnergy += double(v) * v;
  double gain[2];
  for (int k = 0; k < 2; ++k) gain[k] = match.corr[k] / patternEnergy;
  if (polarityLeft && polarityRight) {
    uint8_t* polarity[2] = {polarityLeft, polarityRight};
    for (int k = 0; k < 2; ++k) {
      const double own = match.energy[k] > 0.0 ? std::fabs(match.corr[k]) / std::sqrt(patternEnergy * match.energy[k]) : 0.0;
      if (own >= kChannelScore) *polarity[k] = match.corr[k] < 0.0 ? 1 : 0;
    }
  }

  // 4. Bring the sync tone back to -6 dBFS unless the loudest sample would clip.
  float factor = 1.0f;
  if (search.normalize) {
    const double tone = std::max(std::fabs(gain[0]), std::fabs(gain[1]));
    double f = tone > 0.0 ? 1.0 / tone : 1.0;
    if (f * all > 1.0) f = 1.0 / all;
    factor = float(f);
    Scale(rec.left(), count, factor);
    Scale(rec.right(), count, factor);
  }

  // 5. The block follows the tone as it did in the frame.
  const int32_t start = match.toneStart + (blockAt - toneAt);
  ExtractedBlock out{Waveform::Uninitialised(L, rate), 0};
  out.start = start;
  out.factor = factor;
  for (int k = 0; k < 2; ++k) out.gain[k] = float(gain[k] * factor);
  out.available = std::clamp(count - start, 0, L);
  if (out.available > 0) {
    std::memcpy(out.block.left(), rec.left() + start, size_t(out.available) * sizeof(float));
    std::memcpy(out.block.right(), rec.right() + start, size_t(out.available) * sizeof(float));
  }
  out.block.Clear(out.available, L - out.available);  // what the recording did not reach
  return out;
}

int64_t CountNonFiniteSamples(const Waveform& recording) {
  return CountNonFiniteOf(recording.left(), recording.count()) +
         CountNonFiniteOf(recording.right(), recording.count());
}

std::string NonFiniteText(int64_t bad, const SayWords& words) {
  return WithArgument(words(said::kNonFinite), std::to_string(bad));
}

int32_t CountClippedSamples(const Waveform& block, int32_t first, int32_t count, float limit) {
  first = std::clamp(first, 0, block.count());
  count = std::clamp(count, 0, block.count() - first);
  return CountFramesBeyond(block.left() + first, block.right() + first, count, limit);
}

std::string ClippingText(int32_t clipped, int32_t total, const SayWords& words) {
  char share[32];
  std::snprintf(share, sizeof share, "%1.3f", total > 0 ? double(clipped) / double(total) * 100.0 : 0.0);
  return WithArgument(words(said::kClipping), share);
}

IntegrityReport RunTests::CheckRecording(const ExtractedBlock& found) const {
  IntegrityInput in;
  in.recorded = &found.block;
  in.available = found.available;
  in.factor = found.factor;
  in.gain[0] = found.gain[0];
  in.gain[1] = found.gain[1];
  in.blockStart = found.start;
  const float rate = found.block.sampleRate();
  in.syncAt = -(LeadSamples(rate, timing) - Rounded(double(rate) * timing.leadSilence));
  in.bits = selected.empty() ? kFormatFloat : tests[size_t(selected.front())]->inputFormat.bits;
  int32_t at = 0;
  for (int32_t k : selected) {
    in.stretches.push_back({k, at, tests[size_t(k)]->length});
    at += tests[size_t(k)]->length + gapSamples;
  }
  // A stimulus at another rate (or none) cannot be compared sample by sample.
  if (!stimulus || stimulus->sampleRate() != rate || stimulus->count() != found.block.count()) return {};
  in.stimulus = &*stimulus;
  if (stimulusOnDemand)
    in.makeStimulus = [make = stimulusOnDemand.get()](std::span<const SampleWindow> ranges) { make->Make(ranges); };
  return CheckIntegrity(in);
}

bool RunTests::AnalyzeRecording(Waveform recording) {
  integrity = {};
  ProgressText(said::kAnalyzingRecording);
  ProgressPercent(90);
  const float recordingRate = recording.sampleRate();
  // A recording cut short still yields the tests it holds; it must hold at least the first.
  const int32_t first = selected.empty() ? testsLength : test(selected.front()).length;
  SyncSearch search{active_->calFreq, active_->normalize != 0, timing, first};

  if (const int64_t bad = CountNonFiniteSamples(recording); bad > 0) {
    RunNotice notice{RunNoticeKind::NonFiniteSamples};
    notice.count = bad;
    Notify(notice);
    CloseProgress();
    throw RunFailure(NonFiniteText(bad, [this](const SaidText& t) { return ui_.words(t); }));
  }

  std::optional<ExtractedBlock> found;
  try {
    found = FindTestSignal(recording, testsLength, &polarityInverted[0], &polarityInverted[1], search);
  } catch (const RunFailure&) {
    Notify({RunNoticeKind::NoSync});
    CloseProgress();
    throw;
  }
  { Waveform done = std::move(recording); }  // the recording is no longer needed
  if (!found) {
    Notify({RunNoticeKind::NotRecorded});
    CloseProgress();
    return false;
  }
  // The tests read their stretches where they lie in the extracted block; each
  // analyzer may change its own stretch, which nothing reads afterwards.
  Waveform& block = found->block;

  // Clipping counts on the recording as it came, before the normalisation.
  const int32_t clipped = CountClippedSamples(block, 0, found->available, 0.99f * found->factor);
  if (clipped > 0) {
    RunNotice notice{RunNoticeKind::Clipping};
    notice.count = clipped;
    notice.total = testsLength;
    Notify(notice);
  }

  const int32_t n = int32_t(selected.size());
  integrity = CheckRecording(*found);
  if (!integrity.matchesSelection) {
    Notify({RunNoticeKind::WrongSignal});
    CloseProgress();
    return false;
  }
  int64_t at = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = selected[size_t(i)];
    ProgressPercent(90 + Rounded(double(i) / n * 10.0));
    Test& t = test(k);
    if (at + t.length > found->available) {
      Notify({RunNoticeKind::TooShort});
      break;
    }
    Waveform piece =
        Waveform::Borrowing(block.left() + at, block.right() + at, t.length, float(t.inputFormat.sampleRate));
    at += t.length;
    results[size_t(k)].reset();
    t.Prepare(adaptToRate, recordingRate);
    // A test whose generator was missing has no tables in the library to analyse against.
    if (!generatorMissing[size_t(k)]) results[size_t(k)] = t.Analyze(piece);
    at += gapSamples;
  }
  CloseProgress();
  // Each result carries its own problems, so that the windows can mark it.
  for (int32_t k : selected) {
    if (k < 1 || k >= kCatalogueSize || !results[size_t(k)]) continue;
    IntegrityReport own;
    own.emptyChannels = integrity.emptyChannels;
    // Summaries that average both channels cannot stand for an empty one.
    for (int32_t c : own.emptyChannels) ForgetChannel(*results[size_t(k)], c);
    for (const Dropout& d : integrity.dropouts)
      if (d.test == k) own.dropouts.push_back(d);
    for (int32_t c : integrity.clipped)
      if (c == k) own.clipped.push_back(c);
    results[size_t(k)]->problems = SaidProblems(own, {});
  }
  // Figures of a damaged recording stand, but not without a word.
  RunNotice notice{RunNoticeKind::Untrusted};
  notice.integrity = integrity;
  notice.missing = MissingResults();
  if (!ProblemTexts(notice.integrity, notice.missing).empty()) Notify(notice);
  return true;
}

}  // namespace tsaa
