// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a device operation or a running stream failed, kept typed until someone
// listens: our sentence, and what the driver reported (in our words, or the
// library's text as it is, which no language changes). tsaa-cli says it in
// English, "<sentence> \nDRIVER REPORTED: <report>"; the desktop program in
// the loaded language.

#include <string>

#include "app/base/said_texts.h"
#include "app/base/user_interaction.h"

namespace tsaa {

struct DeviceFault {
  SaidLine sentence;
  bool reported = false;
  SaidLine report;
  std::string detail;  // the library's words on the report, in brackets after it

  bool empty() const { return sentence.text.english[0] == '\0' && sentence.arguments.empty(); }
};

// A text that is said as it is in every language.
SaidLine AsItIs(std::string text);

DeviceFault FaultOf(const SaidText& sentence);
DeviceFault FaultOf(const SaidText& sentence, SaidLine report, std::string detail = {});
// The report is a library's text (null: none given).
DeviceFault FaultOf(const SaidText& sentence, const char* libraryText);

// A listener's language for SaidTexts (the English without one).
std::string Worded(const DeviceFault& fault, const UserInteraction& ui);
std::string English(const DeviceFault& fault);

}  // namespace tsaa
