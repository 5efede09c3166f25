// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stimulus of a recording made elsewhere, made only where the integrity
// check reads it: each window from its own start, so that what it costs
// follows what the check reads, not the length of the stretches. The samples
// are the whole test block's within rounding (not bit for bit), which is all
// a comparison with a recording needs.

#include <cstdint>
#include <span>
#include <vector>

#include "signal/buffer_ops.h"
#include "signal/waveform.h"

namespace tsaa {

class Test;

class StimulusOnDemand {
 public:
  struct Stretch {
    Test* test = nullptr;
    int32_t at = 0;
    int32_t length = 0;
    bool made = false;  // whole already
  };
  // `block` holds the stretches in order, its gaps already silent; not owned.
  StimulusOnDemand(Waveform& block, std::vector<Stretch> stretches);
  // Makes block samples [from, to) of each range (clipped to the block) not
  // made yet, each stretch's ranges in one generator call.
  void Make(std::span<const SampleWindow> ranges);

 private:
  struct Part {
    Stretch stretch;
    std::vector<SampleWindow> made;  // offsets into the stretch, ascending, merged
  };
  // Appends the pieces of `local` not made yet.
  static void AddMissing(const Part& part, SampleWindow local, std::vector<SampleWindow>& missing);

  Waveform& block_;
  std::vector<Part> parts_;
};

}  // namespace tsaa
