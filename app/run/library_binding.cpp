#include "app/run/library_binding.h"

#include <dlfcn.h>
#include <unistd.h>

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
  if (!dir.empty()) out.push_back(dir + "/" + kFileName);
  // A bare name lets the dynamic loader apply its own search order.
  out.push_back(kFileName);
#ifdef TSAA_LIB_DIR
  out.push_back(std::string(TSAA_LIB_DIR) + "/" + kFileName);
#endif
  return out;
}

bool TestLibrary::Load() {
  std::string errors;
  for (const std::string& candidate : Candidates()) {
    if (candidate.find('/') != std::string::npos && !std::filesystem::exists(candidate)) continue;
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
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
