// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/audio/device_fault.h"

#include <utility>

#include "app/audio/device_texts.h"

namespace tsaa {

namespace {
// Slot -1 with a bare placeholder: the pattern consists of its single argument and nothing else.
constexpr SaidText kAsItIs{-1, "%1"};

// Fills our sentence, and only when a report was recorded fills that too, appends the detail in
// brackets and sets both into kDriverReported; a fault without a report is just the sentence.
std::string Compose(const DeviceFault& fault, const SayWords& say) {
  const std::string sentence = Filled(say(fault.sentence.text), fault.sentence.arguments);
  if (!fault.reported) return sentence;
  std::string report = Filled(say(fault.report.text), fault.report.arguments);
  if (!fault.detail.empty()) report += " (" + fault.detail + ")";
  return WithArguments(say(said::kDriverReported), {sentence, report});
}
}  // namespace

SaidLine AsItIs(std::string text) { return SaidLine{kAsItIs, {std::move(text)}}; }

// No report: reported stays false, so Compose gives the sentence alone.
DeviceFault FaultOf(const SaidText& sentence) { return DeviceFault{SaidLine{sentence, {}}, false, {}, {}}; }

DeviceFault FaultOf(const SaidText& sentence, SaidLine report, std::string detail) {
  return DeviceFault{SaidLine{sentence, {}}, true, std::move(report), std::move(detail)};
}

DeviceFault FaultOf(const SaidText& sentence, const char* libraryText) {
  // A null library text becomes an empty report that is still marked as reported.
  return FaultOf(sentence, AsItIs(libraryText ? libraryText : ""));
}

std::string Worded(const DeviceFault& fault, const UserInteraction& ui) {
  return Compose(fault, [&ui](const SaidText& t) { return ui.words(t); });
}

std::string English(const DeviceFault& fault) {
  return Compose(fault, EnglishWords);
}

}  // namespace tsaa
