// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/stimulus_on_demand.h"

#include <algorithm>

#include "app/run/test_catalogue.h"

namespace tsaa {

StimulusOnDemand::StimulusOnDemand(Waveform& block, std::vector<Stretch> stretches) : block_(block) {
  for (const Stretch& s : stretches) parts_.push_back({s, {}, s.made});
}

bool StimulusOnDemand::Covered(const Part& part, SampleWindow local) const {
  if (part.whole) return true;
  for (const SampleWindow& m : part.made)
    if (m.from <= local.from && local.to <= m.to) return true;
  return false;
}

void StimulusOnDemand::Make(std::span<const SampleWindow> ranges) {
  const bool first = first_;
  first_ = false;
  for (Part& part : parts_) {
    const Stretch& s = part.stretch;
    std::vector<SampleWindow> asked;
    for (const SampleWindow& r : ranges) {
      const SampleWindow local{std::max(r.from, s.at) - s.at, std::min(r.to, s.at + s.length) - s.at};
      if (local.from < local.to && !Covered(part, local)) asked.push_back(local);
    }
    if (asked.empty()) continue;
    Waveform stretch = Waveform::Borrowing(block_.left() + s.at, block_.right() + s.at, s.length, block_.sampleRate());
    // A windowed call runs the generator up to its last window: later ones
    // are worth it while they cost less than half a whole call together.
    asked = MergedWindows(std::move(asked));
    const int32_t reach = asked.back().to;
    if (s.test->WritesWindows() && (first || part.spent + reach <= s.length / 2)) {
      part.spent += first ? 0 : reach;
      s.test->GenerateWindowsInto(stretch, asked);
      asked.insert(asked.end(), part.made.begin(), part.made.end());
      part.made = MergedWindows(std::move(asked));
    } else {
      s.test->GenerateInto(stretch);
      part.whole = true;
    }
  }
}

}  // namespace tsaa
