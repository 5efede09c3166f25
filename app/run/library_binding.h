#pragma once
// The measurement library libtests.so, loaded once and asked for each export
// by its exact name at the moment of use. Nothing is cached, so a library
// without some export still serves every other test.

#include <string>
#include <vector>

namespace tsaa {

class TestLibrary {
 public:
  TestLibrary() = default;
  TestLibrary(const TestLibrary&) = delete;
  TestLibrary& operator=(const TestLibrary&) = delete;
  ~TestLibrary();

  // Searches next to the running executable, then the system search order,
  // then the installed library folder. False (and error() set) when none loads.
  bool Load();
  // Loads exactly this file.
  bool LoadFrom(const std::string& path);
  void Unload();

  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // The export of that exact name, or null when the library lacks it.
  void* Symbol(const char* name) const;

  // The places Load tries, in order.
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
