// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone-file reader on arbitrary text, applied to a two-channel
// frequency-response result with frequencies from 0 Hz to beyond 96 kHz.

#include "app/results/microphone_file.h"
#include "app/words/results_words.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

namespace {

// Built once on the first call and reused for every input. It is a fixed stereo format with eight
// frequencies from 0 Hz up to 131071 Hz, so a calibration table is applied at and beyond its
// edges.
const TestDataFR& Base() {
  static const TestDataFR base = [] {
    TestDataFR b;
    b.format = StreamFormat{96000, 24, 2, 3, 0};
    const std::vector<float> freqs{0.0f, 10.0f, 20.0f, 1000.0f, 15000.0f, 20000.0f, 48000.0f, 131071.0f};
    b.curves = std::make_unique<FRData>(2, int32_t(freqs.size()), 96000.0f);
    b.curves->frequencies = freqs;
    return b;
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFile("mdf", data, size);
  fuzz::SilentInteraction ui;
  ResultSet out;
  const MicrophoneFileOutcome outcome = ReadMicrophoneFile(path, Base(), out);
  TellMicrophoneFileOutcome(ui, outcome);
  const bool ok = outcome.ok();
  // A refused file must give at least one message through TellMicrophoneFileOutcome, and an
  // accepted file must give none.
  fuzz::Require(ok == ui.messages.empty(), "a message exactly when refused");
  if (ok) {
    // The result is expected at position 0. Summary() is called only to run the display code on
    // whatever was read.
    fuzz::Require(out.count() == 1 && out.get(0) != nullptr, "one result at position 0");
    (void)out.get(0)->Summary();
  }
  return 0;
}
