// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's way of talking to the user: messages are kept (and, when
// asked, echoed to stderr at once) so that a command can report them as
// warnings or turn them into its one failure line; questions take their
// defaults; there are no file or slot choosers.

#include <string>
#include <vector>

#include "app/base/user_interaction.h"

namespace tsaa::cli {

struct ShownMessage {
  std::string text;
  std::string caption;
  MessageIcon icon;
};

class CliInteraction : public UserInteraction {
 public:
  // echo: print every message to stderr as it is shown.
  explicit CliInteraction(bool echo = false) : echo_(echo) {}

  void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool askOkCancel(const std::string& text, const std::string& caption) override;
  bool askYesNo(const std::string& text, const std::string& caption) override;
  std::optional<std::string> chooseOpenFile(const std::string& title, const std::vector<FileFilter>& filters,
                                            int* filterIndex = nullptr) override;
  std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& defaultName,
                                            const std::vector<FileFilter>& filters,
                                            int* filterIndex = nullptr) override;
  std::optional<int> chooseSlot(const std::string& title, const std::vector<bool>& occupied) override;
  std::unique_ptr<ProgressDisplay> openProgress(const std::string& title) override;

  const std::vector<ShownMessage>& messages() const { return messages_; }
  // Every message as one line each.
  std::vector<std::string> lines() const;
  // All messages in one line: the last (the outcome) first, then what led to it.
  std::string failureLine() const;

 private:
  bool echo_;
  std::vector<ShownMessage> messages_;
};

}  // namespace tsaa::cli
