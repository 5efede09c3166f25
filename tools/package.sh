#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from the build in build/ (cpack -G DEB: the stripped
# package and its -dbgsym package) and checks what it ships: lintian, the
# AppStream metadata and the desktop entry must show no error.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
rm -f "$BUILD_DIR"/tsaa_*.deb "$BUILD_DIR"/tsaa-dbgsym_*.ddeb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/tsaa_*_*.deb)
echo "Built $deb"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# A build without the desktop program ships neither file.
if [ -f "$unpacked"/usr/bin/tsaa ]; then
  appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/org.tessaro.Tsaa.metainfo.xml
  desktop-file-validate "$unpacked"/usr/share/applications/org.tessaro.Tsaa.desktop
fi
lintian --fail-on error --tag-display-limit 0 "$deb"
