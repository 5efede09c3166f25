#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into a scratch prefix and uses it as a user would:
# relative RUNPATH only, tsaa-cli generate + analyze from the installed copy,
# the library examples in docs/ compiled and run through the installed
# pkg-config file, and the programs again after the whole tree is moved.
#   check_install_tree.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$scratch/first
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in "$prefix"/bin/*; do
  runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN/../lib/tsaa' ] || fail "$(basename "$program") RUNPATH is '$runpath'"
  if readelf -d "$program" | grep -q '(RPATH)'; then fail "$(basename "$program") has an RPATH entry"; fi
done
[ -f "$prefix/lib/tsaa/libtests.so" ] || fail "no lib/tsaa/libtests.so"
[ -f "$prefix/include/tsaa/tsaa_tests.h" ] || fail "no include/tsaa/tsaa_tests.h"
[ -f "$prefix/share/doc/tsaa/copyright" ] || fail "no share/doc/tsaa/copyright"
for program in "$prefix"/bin/*; do
  page=$(basename "$program").1.gz
  gzip -t "$prefix/share/man/man1/$page" 2>/dev/null || fail "no share/man/man1/$page"
done
[ -f "$prefix/share/bash-completion/completions/tsaa-cli" ] || fail "no bash completion for tsaa-cli"
[ -f "$prefix/share/doc/tsaa/json.md" ] || fail "no share/doc/tsaa/json.md"

export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config
mkdir -p "$HOME"
round_trip() {
  local bin=$1 work=$scratch/work
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && "$bin/tsaa-cli" generate -o signal.wav --tests THD >/dev/null) || fail "generate from $bin"
  (cd "$work" && "$bin/tsaa-cli" analyze signal.wav --tests THD --json >result.json) || fail "analyze from $bin"
  python3 - "$work/result.json" <<'PY' || fail "round trip from $bin"
import json, sys
thd = json.load(open(sys.argv[1]))["results"]["THD"]["figures"]["thd"]
# The generated tone read back: only 16-bit quantisation is left.
if not all(0 <= v < 0.001 for v in thd):
    sys.exit(f"THD of the generated tone reads {thd} %")
PY
}
round_trip "$prefix/bin"

# The examples, built and run only through what the tree installed.
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name tsaa-tests.pc)")
cc -std=c11 -Wall -Wextra -Werror "$source/docs/examples/thd.c" $(pkg-config --cflags --libs tsaa-tests) -lm \
  -o "$scratch/thd"
readelf -d "$scratch/thd" | grep -q "$prefix/lib/tsaa" || fail "the example does not point at the installed library"
check_reading() {
  local what=$1 line=$2 expected=$3
  python3 - "$line" "$expected" <<'PY' || fail "$what printed '$line'"
import re, sys
left, right = map(float, re.fullmatch(r"THD left (\S+) %, right (\S+) %", sys.argv[1]).groups())
h = float(sys.argv[2]) / 100
# A second harmonic of h times the tone is h / sqrt(1 + h^2) of the total RMS.
if abs(left - 100 * h / (1 + h * h) ** 0.5) > 0.01 or right > 0.001:
    sys.exit(1)
PY
}
for percent in 1.0 3.0; do
  check_reading "thd.c $percent" "$("$scratch/thd" "$percent")" "$percent"
done
check_reading "thd.py" "$(python3 "$source/docs/examples/thd.py" 1.0)" 1.0

# The programs find their library and language files relative to themselves.
mv "$prefix" "$scratch/moved"
round_trip "$scratch/moved/bin"
echo "installed tree: OK"
