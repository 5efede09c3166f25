// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stimulus of a recording made elsewhere, made only where the integrity
// check reads it. Each generator still runs its recurrences from the start of
// its stretch, but writes (and dithers) only the windows asked for, so the
// samples there are those of the whole test block bit for bit.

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
  // Makes block samples [from, to) of each range (clipped to the block), each
  // stretch's ranges in one generator call; a stretch whose later ranges
  // would cost more than making it whole is made whole.
  void Make(std::span<const SampleWindow> ranges);

 private:
  struct Part {
    Stretch stretch;
    std::vector<SampleWindow> made;  // offsets into the stretch, ascending
    bool whole = false;
    int64_t spent = 0;  // samples the generator ran through for later windows
  };
  bool Covered(const Part& part, SampleWindow local) const;

  Waveform& block_;
  std::vector<Part> parts_;
  bool first_ = true;
};

}  // namespace tsaa
