// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_interaction.h"

#include <cstdio>

#include "app/cli/cli_command.h"
#include "app/cli/cli_progress.h"

namespace tsaa::cli {

// Every message is kept for lines() and failureLine(). With echo on, it is also printed above any
// progress display as "tsaa-cli: CAPTION: TEXT".
void CliInteraction::message(const std::string& text, const std::string& caption, MessageIcon icon) {
  messages_.push_back({text, caption, icon});
  if (echo_) PrintAboveProgress("tsaa-cli: " + caption + ": " + OneLine(text));
}

// No prompt is shown: every question is answered OK or Yes.
bool CliInteraction::askOkCancel(const std::string&, const std::string&) { return true; }
bool CliInteraction::askYesNo(const std::string&, const std::string&) { return true; }

// No file chooser exists, so callers always get no file.
std::optional<std::string> CliInteraction::chooseOpenFile(const std::string&, const std::vector<FileFilter>&, int*) {
  return std::nullopt;
}

std::optional<std::string> CliInteraction::chooseSaveFile(const std::string&, const std::string&,
                                                          const std::vector<FileFilter>&, int*) {
  return std::nullopt;
}

// Slot 0 is always chosen, whatever the occupied flags say.
std::optional<int> CliInteraction::chooseSlot(const std::string&, const std::vector<bool>&) { return 0; }

std::unique_ptr<ProgressDisplay> CliInteraction::openProgress(const std::string&) {
  return OpenProgress();
}

std::vector<std::string> CliInteraction::lines() const {
  std::vector<std::string> out;
  for (const ShownMessage& m : messages_) out.push_back(OneLine(m.text));
  return out;
}

std::string CliInteraction::failureLine() const {
  if (messages_.empty()) return {};
  std::string line = OneLine(messages_.back().text);
  // For messages A, B and C, the line is "C: A B".
  for (size_t i = 0; i + 1 < messages_.size(); ++i) line += (i == 0 ? ": " : " ") + OneLine(messages_[i].text);
  return line;
}

}  // namespace tsaa::cli
