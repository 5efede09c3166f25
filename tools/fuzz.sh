#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (clang, in build-fuzz/) and runs each for N
# seconds (default 60) from its checked-in seed corpus.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>/, crashes to
# build-fuzz/artifacts/<target>/; the checked-in seeds are never modified.
# Exit status: 0 when every target ran its time without a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTSAA_BUILD_FUZZ=ON -DTSAA_BUILD_GUI=OFF -DTSAA_BUILD_TESTING=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${FUZZ_JOBS:-$(nproc)}" --target "${TARGETS[@]}"

failed=()
for t in "${TARGETS[@]}"; do
  work="$BUILD_DIR/corpus/$t"
  artifacts="$BUILD_DIR/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  echo "== $t: ${SECONDS_EACH} s"
  # Leaks are checked too; a slow input (10 s) or a memory hog (2 GiB) is a finding.
  if "$BUILD_DIR/bin/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$t" \
      >"$BUILD_DIR/$t.log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$BUILD_DIR/$t.log" | tr '\n' ' '
    echo "$(grep -c '' <(ls "$work")) inputs in the working corpus"
  else
    echo "FINDING in $t (log $BUILD_DIR/$t.log, inputs in $artifacts):"
    grep -E "ERROR|SUMMARY|reader promise|runtime error" "$BUILD_DIR/$t.log" | head -5 || true
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz findings: ${failed[*]}"
  exit 1
fi
echo "Fuzzing: no finding in ${#TARGETS[@]} targets"
