// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A user who is never asked anything and sees nothing: what the benchmarks
// run the core with.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/user_interaction.h"

namespace tsaa::bench {

class Quiet : public UserInteraction {
 public:
  void message(const std::string&, const std::string&, MessageIcon) override {}
  bool askOkCancel(const std::string&, const std::string&) override { return true; }
  bool askYesNo(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> chooseOpenFile(const std::string&, const std::vector<FileFilter>&, int*) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseSaveFile(const std::string&, const std::string&, const std::vector<FileFilter>&,
                                            int*) override {
    return std::nullopt;
  }
  std::optional<int> chooseSlot(const std::string&, const std::vector<bool>&) override { return 0; }
  std::unique_ptr<ProgressDisplay> openProgress(const std::string&) override { return nullptr; }
};

}  // namespace tsaa::bench
