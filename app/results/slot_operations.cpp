// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/results/slot_operations.h"

#include <cstdio>

#include "app/base/user_interaction.h"
#include "app/results/microphone_file.h"

namespace tsaa {

std::string SamplingModeText(const ResultSet& slot) {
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
  for (int i = 0; i < kResultSetSize; ++i)
    if (const TestData* r = slot.get(i)) return r->Name();
  return {};
}

namespace {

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
  if (!WellFormed(c) || !WellFormed(r)) return SubtractOutcome::NoData;
  if (corrected.format.sampleRate != reference.format.sampleRate) return SubtractOutcome::RateMismatch;
  if (c->points != r->points || c->channels != r->channels) return SubtractOutcome::ShapeMismatch;
  for (int ch = 0; ch < c->channels; ++ch)
    for (int i = 0; i < c->points; ++i) c->levels[size_t(ch)][size_t(i)] -= r->levels[size_t(ch)][size_t(i)];
  const MinMax full = c->WorseRangeMinMax(20.0f, 20000.0f);
  const MinMax band = c->WorseRangeMinMax(40.0f, 15000.0f);
  corrected.maxFull = full.max;
  corrected.minFull = full.min;
  corrected.maxBand = band.max;
  corrected.minBand = band.min;
  corrected.Summarize();
  return SubtractOutcome::Done;
}

std::string SubtractMessage(SubtractOutcome outcome) {
  switch (outcome) {
    case SubtractOutcome::Done:
      return "Frequency responses were subtracted successfully.\nDo not apply this operation more than once!";
    case SubtractOutcome::NoData: return "No frequency response data to subtract.";
    case SubtractOutcome::RateMismatch: return "Sampling rates do not match.\nCannot subtract frequency responses.";
    case SubtractOutcome::ShapeMismatch:
      return "Tests do not match (different number of channels?).\nCannot subtract frequency responses.";
  }
  return {};
}

bool SubtractSlots(ResultSet& corrected, const ResultSet& reference, UserInteraction& ui) {
  auto* c = dynamic_cast<TestDataFR*>(corrected.get(ResultKind::FR));
  const auto* r = dynamic_cast<const TestDataFR*>(reference.get(ResultKind::FR));
  const SubtractOutcome outcome = c && r ? SubtractResponse(*c, *r) : SubtractOutcome::NoData;
  ui.message(SubtractMessage(outcome), "Info", MessageIcon::Information);
  return outcome == SubtractOutcome::Done;
}

bool LoadMicrophoneForSlot(const std::string& path, const ResultSet& slot, ResultSet& out, UserInteraction& ui,
                           std::string* sensitivity) {
  const auto* base = dynamic_cast<const TestDataFR*>(slot.get(ResultKind::FR));
  if (!base) {
    ui.message("There is no Frequency Response test in the selected slot.", "Info", MessageIcon::Warning);
    return false;
  }
  if (!ReadMicrophoneFile(path, *base, out, ui, sensitivity)) {
    ui.message("MDF file not loaded.", "Info", MessageIcon::Information);
    return false;
  }
  return true;
}

}  // namespace tsaa
