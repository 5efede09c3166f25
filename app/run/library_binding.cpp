// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run/library_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace tsaa {

std::string ExecutableDir() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  buffer[n] = '\0';
  return std::filesystem::path(buffer).parent_path().string();
}

TestLibrary::~TestLibrary() { Unload(); }

std::vector<std::string> TestLibrary::Candidates() {
  std::vector<std::string> out;
  std::string dir = ExecutableDir();
  if (!dir.empty()) {
    out.push_back(dir + "/" + kFileName);
#ifdef TSAA_LIB_SUBDIR
    // An installed tree that was moved keeps the library beside its bin folder.
    out.push_back((std::filesystem::path(dir).parent_path() / TSAA_LIB_SUBDIR / kFileName).lexically_normal().string());
#endif
  }
#ifdef TSAA_LIB_DIR
  out.push_back(std::string(TSAA_LIB_DIR) + "/" + kFileName);
#endif
  // Never a bare name: the dynamic loader would look in LD_LIBRARY_PATH first.
  std::vector<std::string> unique;
  for (std::string& c : out)
    if (std::filesystem::path(c).is_absolute() && std::find(unique.begin(), unique.end(), c) == unique.end())
      unique.push_back(std::move(c));
  return unique;
}

bool TestLibrary::Load() {
  std::string errors;
  for (const std::string& candidate : Candidates()) {
    if (!std::filesystem::exists(candidate)) continue;
    if (LoadFrom(candidate)) return true;
    if (!errors.empty()) errors += "; ";
    errors += error_;
  }
  error_ = errors.empty() ? std::string("libtests.so not found") : errors;
  return false;
}

bool TestLibrary::LoadFrom(const std::string& path) {
  Unload();
  // RTLD_LOCAL keeps the library's symbols out of the global namespace, so
  // only explicit lookups reach them.
  // An absolute name, so that the loader never searches for it.
  const std::string absolute = std::filesystem::absolute(path).string();
  handle_ = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load " + path;
    return false;
  }
  path_ = path;
  error_.clear();
  return true;
}

void TestLibrary::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* TestLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  ::dlerror();
  return ::dlsym(handle_, name);
}

}  // namespace tsaa
