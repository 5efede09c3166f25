// SPDX-License-Identifier: GPL-3.0-or-later
// The result-file reader (every layout, chosen by the first byte) on arbitrary
// bytes; what loads must summarise, save again and load back alike.

#include "app/results/result_file.h"
#include "app/words/results_words.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilentInteraction ui;
  ResultSet results;
  PolarityFlags flags;
  ResultFileHeader header;
  const ResultFileOutcome outcome =
      ReadResultBytes(std::span<const uint8_t>(data, size), results, flags, &header, nullptr);
  TellResultFileOutcome(ui, outcome);
  const bool ok = outcome.ok();
  fuzz::Require(ok || !ui.messages.empty(), "a refused file is reported");
  if (!ok) return 0;
  // A loaded file says nothing, or names the entries it had to drop.
  fuzz::Require(ui.messages.empty() || (ui.messages.size() == 1 &&
                                        ui.messages[0].rfind("Some results could not be loaded: ", 0) == 0),
                "a loaded file shows no message but the dropped entries");
  for (int pos = 0; pos < kResultSetSize; ++pos) {
    TestData* r = results.get(pos);
    if (!r) continue;
    // What the results window shows of each result.
    (void)r->Summary();
    (void)r->RatingLabel();
    (void)r->Clone();
  }

  // Saved again, the file loads back with the same tests.
  const std::vector<uint8_t> image = EncodeResultFile(header, results, flags);
  ResultSet again;
  PolarityFlags againFlags;
  fuzz::Require(ReadResultBytes(image, again, againFlags, nullptr, nullptr).ok(), "a saved file loads");
  for (int pos = 0; pos < kResultSetSize; ++pos)
    fuzz::Require((results.get(pos) != nullptr) == (again.get(pos) != nullptr), "the same tests load back");
  fuzz::Require(againFlags.left == flags.left && againFlags.right == flags.right, "flags load back");
  return 0;
}
