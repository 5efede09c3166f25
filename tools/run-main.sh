#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: install what is missing, build, and measure a real loopback:
# the test signal is played through ALSA's "default" device and recorded back
# at the same time. On a machine without a running sound server a private
# PulseAudio with a null sink serves as the cable, and is stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
# The programs and the library only: the test suite is tools/run-tests.sh's.
BUILD_TARGETS=programs tools/build.sh

server_answers() {
  command -v pactl >/dev/null 2>&1 && pactl info >/dev/null 2>&1
}

pulse_dir=""
pulse_pid=""
stop_private_server() {
  if [ -n "$pulse_pid" ] && kill -0 "$pulse_pid" 2>/dev/null; then
    kill "$pulse_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pulse_pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pulse_pid" 2>/dev/null || true
  fi
  [ -n "$pulse_dir" ] && rm -rf "$pulse_dir"
  return 0
}

if ! server_answers; then
  echo "No sound server answers: starting a private PulseAudio with a null sink."
  pulse_dir=$(mktemp -d)
  trap stop_private_server EXIT
  trap 'exit 130' INT TERM
  cat >"$pulse_dir/default.pa" <<EOF
load-module module-null-sink sink_name=loop
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native
set-default-sink loop
set-default-source loop.monitor
EOF
  HOME="$pulse_dir" XDG_RUNTIME_DIR="$pulse_dir" pulseaudio -n -F "$pulse_dir/default.pa" --daemonize=yes \
    --exit-idle-time=-1 --use-pid-file=yes --log-target="file:$pulse_dir/log"
  export PULSE_SERVER="unix:$pulse_dir/native"
  for _ in $(seq 50); do
    pulse_pid=$(cat "$pulse_dir/pulse/pid" 2>/dev/null || true)
    [ -S "$pulse_dir/native" ] && [ -n "$pulse_pid" ] && break
    sleep 0.1
  done
  if [ ! -S "$pulse_dir/native" ]; then
    echo "The private PulseAudio did not start:" >&2
    cat "$pulse_dir/log" >&2 || true
    exit 1
  fi
fi

build/bin/tsaa-cli run --mode loopback --out 0 --in 0 "$@"
