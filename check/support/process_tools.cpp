// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/process_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tsaa::check {

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // Without PATH a fixed default list is searched. Empty entries are skipped rather than taken as
  // the current folder, and the first executable match wins.
  std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string Tail(const std::string& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  std::string s = all.str();
  // For example, a 1000-byte log gives its bytes 400 to 999; a missing file gives an empty string.
  return s.size() > 600 ? s.substr(s.size() - 600) : s;
}

}  // namespace tsaa::check
