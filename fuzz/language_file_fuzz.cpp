// SPDX-License-Identifier: GPL-3.0-or-later
// The language-file scanner on arbitrary bytes.

#include <string_view>

#include "app/base/language.h"
#include "fuzz/fuzz_support.h"

using namespace tsaa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LanguageTable t = LanguageTable::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t total = 0;
  // The loop runs from -1 to kSlots inclusive, one index past each end, so text() and isEmpty()
  // must handle out-of-range slots. Since every text comes from the input's bytes, their total
  // length cannot exceed size.
  for (int slot = -1; slot <= LanguageTable::kSlots; ++slot) {
    const std::string& text = t.text(slot);
    fuzz::Require(text.find('"') == std::string::npos, "no quote inside a text");
    fuzz::Require(text.empty() == t.isEmpty(slot), "an empty slot has no text");
    total += text.size();
  }
  fuzz::Require(total <= size, "texts come from the file's bytes");
  fuzz::Require(t.filledCount() <= LanguageTable::kSlots, "at most 266 slots");
  return 0;
}
