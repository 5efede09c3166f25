// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement library of the build tree, loaded once per test program.

#include "app/run/library_binding.h"
#include "support/check_paths.h"

namespace tsaa::check {

inline TestLibrary& SharedLibrary() {
  static TestLibrary library;
  if (!library.loaded()) library.LoadFrom(libraryPath());
  return library;
}

}  // namespace tsaa::check
