// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// Where the built programs, the library and the checked-in test data lie,
// and the files a test reads back.
namespace tsaa::check {
std::string binDir();       // folder with libtests.so, tsaa-cli and Language/
std::string libraryPath();  // full path of libtests.so
std::string cliPath();      // full path of tsaa-cli
std::string sourceDir();    // repository root
std::string dataDir();      // check/data
std::string tempDir(const std::string& name);  // a fresh empty folder for one test
std::string readFile(const std::string& path);  // the whole file as bytes; "" when unreadable
}  // namespace tsaa::check
