// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/check_paths.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tsaa::check {
// TSAA_CHECK_BIN_DIR and the other two folder macros are preprocessor definitions, so each call
// returns the same fixed text.
std::string binDir() { return TSAA_CHECK_BIN_DIR; }
std::string libraryPath() { return binDir() + "/libtests.so"; }
std::string cliPath() { return binDir() + "/tsaa-cli"; }
std::string sourceDir() { return TSAA_CHECK_SOURCE_DIR; }
std::string dataDir() { return TSAA_CHECK_DATA_DIR; }
std::string tempDir(const std::string& name) {
  namespace fs = std::filesystem;
  // One folder per process id keeps parallel test programs apart; asking for the same name again
  // in one process empties it.
  fs::path p = fs::temp_directory_path() / ("tsaa-check-" + std::to_string(::getpid())) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace tsaa::check
