// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the fuzz targets: a user who reads every message and
// answers nothing, and a scratch file for readers that take a path.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/base/user_interaction.h"

namespace tsaa::fuzz {

class SilentInteraction : public UserInteraction {
 public:
  std::vector<std::string> messages;

  void message(const std::string& text, const std::string&, MessageIcon) override { messages.push_back(text); }
  bool askOkCancel(const std::string&, const std::string&) override { return true; }
  bool askYesNo(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> chooseOpenFile(const std::string&, const std::vector<FileFilter>&, int*) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseSaveFile(const std::string&, const std::string&, const std::vector<FileFilter>&,
                                            int*) override {
    return std::nullopt;
  }
  std::optional<int> chooseSlot(const std::string&, const std::vector<bool>&) override { return std::nullopt; }
  std::unique_ptr<ProgressDisplay> openProgress(const std::string&) override { return nullptr; }
};

// A file of this process (in memory when /dev/shm exists) holding the input.
inline std::string ScratchFile(const char* stem, const uint8_t* data, size_t size) {
  static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string path = dir + "/tsaa-fuzz-" + stem + "-" + std::to_string(getpid());
  // Removed when the run ends, however many inputs it wrote.
  static std::vector<std::string> written;
  if (written.empty()) std::atexit([] {
      for (const std::string& p : written) unlink(p.c_str());
    });
  if (std::find(written.begin(), written.end(), path) == written.end()) written.push_back(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

// Stops the run on a broken promise of a reader, as a sanitizer finding would.
inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "reader promise broken: %s\n", what);
    std::abort();
  }
}

}  // namespace tsaa::fuzz
