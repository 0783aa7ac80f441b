#!/usr/bin/env bash
# Test pictures that come from Debian packages rather than from the source
# tree. Usage: scripts/fixtures.sh <build-dir>
# astronaut.png (512 x 512, public domain) is taken out of python3-skimage's
# package file without installing it; the result is kept in
# <build-dir>/fixtures and fetched only while it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:?usage: scripts/fixtures.sh <build-dir>}"
FIXTURES="$BUILD_DIR/fixtures"
mkdir -p "$FIXTURES"

if [ ! -s "$FIXTURES/astronaut.png" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work" # apt's download user writes here
  (cd "$work" && apt-get download python3-skimage >/dev/null 2>&1) || {
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    (cd "$work" && apt-get download python3-skimage >/dev/null)
  }
  deb="$(ls "$work"/python3-skimage_*.deb)"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/lib/python3/dist-packages/skimage/data/astronaut.png
  mv "$work/usr/lib/python3/dist-packages/skimage/data/astronaut.png" "$FIXTURES/astronaut.png.part"
  mv "$FIXTURES/astronaut.png.part" "$FIXTURES/astronaut.png"
  echo "Fixture astronaut.png taken from $(basename "$deb")"
fi
