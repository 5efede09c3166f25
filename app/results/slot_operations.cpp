// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/slot_operations.h"

#include <cstdio>

namespace tsaa {

std::string SamplingModeText(const ResultSet& slot) {
  // Only the first non-empty position decides. A bit count other than 8, 16, 24 or 32 after
  // mapping 33 to 32, such as 20, leaves just the rate text.
  for (int i = 0; i < kResultSetSize; ++i) {
    const TestData* r = slot.get(i);
    if (!r) continue;
    const int bits = r->format.bits == 33 ? 32 : r->format.bits;
    const std::string rate = RateText(r->format.sampleRate);
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32) return std::to_string(bits) + "-bit, " + rate;
    return rate;
  }
  return {};
}

std::string FirstResultName(const ResultSet& slot) {
  // Empty positions are skipped, and an empty slot gives an empty name.
  for (int i = 0; i < kResultSetSize; ++i)
    if (const TestData* r = slot.get(i)) return r->Name();
  return {};
}

namespace {

// Rejects a curve whose counts are negative or whose level rows are fewer or shorter than its
// channels and points claim, so the subtraction loop never indexes past a row.
bool WellFormed(const FRData* c) {
  if (!c || c->points < 0 || c->channels < 0 || c->levels.size() < size_t(c->channels)) return false;
  for (int ch = 0; ch < c->channels; ++ch)
    if (c->levels[size_t(ch)].size() < size_t(c->points)) return false;
  return true;
}

}  // namespace

SubtractOutcome SubtractResponse(TestDataFR& corrected, const TestDataFR& reference) {
  FRData* c = corrected.curveData();
  const FRData* r = reference.curveData();
  // Every check runs before the first level changes, which is what leaves `corrected` untouched
  // unless the outcome is Done.
  if (!WellFormed(c) || !WellFormed(r)) return SubtractOutcome::NoData;
  if (corrected.format.sampleRate != reference.format.sampleRate) return SubtractOutcome::RateMismatch;
  if (c->points != r->points || c->channels != r->channels) return SubtractOutcome::ShapeMismatch;
  for (int ch = 0; ch < c->channels; ++ch)
    for (int i = 0; i < c->points; ++i) c->levels[size_t(ch)][size_t(i)] -= r->levels[size_t(ch)][size_t(i)];
  // The figures come from the channel with the widest span, and are NaN when any channel has no
  // point in the band; Summarize runs after they are set.
  const MinMax full = c->WorseRangeMinMax(20.0f, 20000.0f);
  const MinMax band = c->WorseRangeMinMax(40.0f, 15000.0f);
  corrected.maxFull = full.max;
  corrected.minFull = full.min;
  corrected.maxBand = band.max;
  corrected.minBand = band.min;
  corrected.Summarize();
  return SubtractOutcome::Done;
}

SubtractOutcome SubtractSlots(ResultSet& corrected, const ResultSet& reference) {
  auto* c = dynamic_cast<TestDataFR*>(corrected.get(ResultKind::FR));
  const auto* r = dynamic_cast<const TestDataFR*>(reference.get(ResultKind::FR));
  return c && r ? SubtractResponse(*c, *r) : SubtractOutcome::NoData;
}

MicrophoneLoadOutcome LoadMicrophoneForSlot(const std::string& path, const ResultSet& slot, ResultSet& out,
                                            std::string* sensitivity) {
  MicrophoneLoadOutcome outcome;
  // A slot without a TestDataFR at the FR position never opens the file and leaves `out`
  // unchanged.
  const auto* base = dynamic_cast<const TestDataFR*>(slot.get(ResultKind::FR));
  if (!base) {
    outcome.slotHasResponse = false;
    return outcome;
  }
  outcome.file = ReadMicrophoneFile(path, *base, out, sensitivity);
  return outcome;
}

}  // namespace tsaa
