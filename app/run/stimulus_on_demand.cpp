// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/stimulus_on_demand.h"

#include <algorithm>

#include "app/run/test_catalogue.h"

namespace tsaa {

// One Part per stretch, kept in the order given. A stretch flagged as already made starts with the
// single window [0, length), so Make never asks its test for any of it again.
StimulusOnDemand::StimulusOnDemand(Waveform& block, std::vector<Stretch> stretches) : block_(block) {
  for (const Stretch& s : stretches) {
    Part part{s, {}};
    if (s.made) part.made.push_back({0, s.length});
    parts_.push_back(std::move(part));
  }
}

// The made windows that overlap `local` are walked with a cursor `from`, and each gap before a
// window is appended. Example: made {[10,20), [30,40)} and local [15,35). The search lands on
// [10,20), which moves `from` to 20. Then [30,40) appends [20,30) and moves `from` to 40, so
// nothing is left after the loop.
void StimulusOnDemand::AddMissing(const Part& part, SampleWindow local, std::vector<SampleWindow>& missing) {
  // Made windows are ascending and apart: start from the last one that starts at or before `local`.
  auto m = std::upper_bound(part.made.begin(), part.made.end(), local.from,
                            [](int32_t from, const SampleWindow& w) { return from < w.from; });
  // Stepping back catches a window that starts before `local.from` but may still cover it.
  if (m != part.made.begin()) --m;
  int32_t from = local.from;
  for (; m != part.made.end() && m->from < local.to && from < local.to; ++m) {
    // The stepped-back window may end at or before the cursor; it covers nothing here.
    if (m->to <= from) continue;
    if (m->from > from) missing.push_back({from, m->from});
    from = std::max(from, m->to);
  }
  if (from < local.to) missing.push_back({from, local.to});
}

void StimulusOnDemand::Make(std::span<const SampleWindow> ranges) {
  for (Part& part : parts_) {
    const Stretch& s = part.stretch;
    std::vector<SampleWindow> asked;
    for (const SampleWindow& r : ranges) {
      // Block offsets are clipped to the stretch and made relative to it. With at 1000, length 500
      // and range [900,1200), local is [0,200). A range that misses the stretch gives from >= to
      // and is skipped.
      const SampleWindow local{std::max(r.from, s.at) - s.at, std::min(r.to, s.at + s.length) - s.at};
      if (local.from < local.to) AddMissing(part, local, asked);
    }
    if (asked.empty()) continue;
    // The stretch view borrows the block's own arrays at `at`, so the generator writes straight
    // into the block.
    Waveform stretch = Waveform::Borrowing(block_.left() + s.at, block_.right() + s.at, s.length, block_.sampleRate());
    // Windows from different ranges may overlap or touch; the generator gets them ascending and
    // merged.
    asked = MergedWindows(std::move(asked));
    if (s.test->WritesWindows()) {
      s.test->GenerateWindowsInto(stretch, asked);
      // The made list becomes the union of the old made windows and the new ones.
      asked.insert(asked.end(), part.made.begin(), part.made.end());
      part.made = MergedWindows(std::move(asked));
    } else {
      s.test->GenerateInto(stretch);
      // The whole-stretch path wrote everything, so the stretch now counts as made in full.
      part.made = {{0, s.length}};
    }
  }
}

}  // namespace tsaa
