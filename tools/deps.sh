#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the loopback demo need,
# only when one of them is missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libpng-dev zlib1g-dev
  libasound2-dev libpulse-dev libjack-jackd2-dev libsndfile1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  pulseaudio libasound2-plugins alsa-utils jackd2
  pipewire pipewire-pulse pipewire-jack wireplumber dbus-daemon
  fonts-dejavu-core clang libclang-rt-14-dev
  python3 file dpkg-dev lintian appstream desktop-file-utils
  qt6-translations-l10n
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
