// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement library libtests.so, loaded once and asked for each export
// by its exact name at the moment of use. Nothing is cached, so a library
// without some export still serves every other test.

#include <string>
#include <type_traits>
#include <vector>

#include "tsaa_tests.h"

namespace tsaa {

// An export's address as a pointer of the type its prototype in tsaa_tests.h
// declares, so that no call can pass other arguments than the library takes.
template <typename Function>
Function LibraryFunction(void* address) {
  static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>);
  return reinterpret_cast<Function>(address);
}

// `lookup("Name")` typed as the library's own `Name`; null when missing.
#define TSAA_LIBRARY_FUNCTION(lookup, name) ::tsaa::LibraryFunction<decltype(&::name)>((lookup)(#name))

class TestLibrary {
 public:
  TestLibrary() = default;
  TestLibrary(const TestLibrary&) = delete;
  TestLibrary& operator=(const TestLibrary&) = delete;
  ~TestLibrary();

  // Searches next to the running executable, then in the installed library
  // folder, by absolute path only: a libtests.so that LD_LIBRARY_PATH or the
  // system search order would find is never taken. False (and error() set)
  // when none loads.
  bool Load();
  // Loads exactly this file.
  bool LoadFrom(const std::string& path);
  void Unload();

  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // The export of that exact name, or null when the library lacks it.
  void* Symbol(const char* name) const;

  // The places Load tries, in order; every one an absolute path.
  static std::vector<std::string> Candidates();

  // The library's file name, as the loader looks for it.
  static constexpr const char* kFileName = "libtests.so";

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

// The directory of the running executable ("" when it cannot be told).
std::string ExecutableDir();

}  // namespace tsaa
