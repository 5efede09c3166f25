#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole test suite: installs what is missing, builds, runs every test,
# makes the Debian package and checks it (tools/package.sh).
# Then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, without the desktop program's windows), and every fuzz target
# for FUZZ_SECONDS seconds (default 30) from its seed corpus (build-fuzz/).
# SKIP_SANITIZE=1 or SKIP_FUZZ=1 leave out the last two stages.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
stage() { echo "== $1 ($(date +%T))"; }

stage "build"
tools/build.sh
stage "tests"
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 600)
stage "package"
tools/package.sh

if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
  stage "sanitizer build"
  # -O1 and line tables only: what the sanitizers need, in far less build time.
  BUILD_DIR=build-asan tools/build.sh -DTSAA_SANITIZE=ON -DTSAA_BUILD_GUI=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  stage "sanitizer tests"
  # Every finding ends its test: UBSan reports abort, ASan and LeakSanitizer fail the process.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
  (cd build-asan && ctest --output-on-failure -j "$(nproc)" --timeout 900)
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  stage "fuzzing"
  tools/fuzz.sh "${FUZZ_SECONDS:-30}"
fi
stage "done"
