#!/usr/bin/env bash
# The main job: install what is missing, build, measure.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/bin/tsaa-cli generate -o "$out/signal.wav"
build/bin/tsaa-cli analyze "$out/signal.wav"
