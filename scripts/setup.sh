#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs the system packages that are
# missing (Debian 12), configures and builds. Usage: scripts/setup.sh <build-dir> [cmake options...]
# scripts/setup.sh --packages-only installs the packages and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phase-times.sh
qm_phase_begin

PACKAGES=(cmake ninja-build ccache g++ pkg-config qt6-base-dev qt6-webengine-dev qt6-positioning-dev
  qt6-svg-dev libgl-dev libsqlite3-dev libssl-dev libzip-dev zlib1g-dev libcurl4-openssl-dev
  libcpp-httplib-dev libopencv-dev opencv-data libxtst-dev libxss-dev libx11-dev xvfb xauth zip unzip
  sqlite3 libgtest-dev libgmock-dev googletest libbenchmark-dev fonts-dejavu-core python3-aiosmtpd
  clang libclang-rt-14-dev x11-xkb-utils xdotool libjs-jquery python3 libxkbcommon-dev
  libpsl-dev libpsl5 publicsuffix openbox lld dbus-daemon strace
  # the transfer test's network namespaces (ip netns)
  iproute2
  # opened by name when first needed, not linked: "libcrypto.so.3", "libzip.so.4", "libcurl.so.4"
  libssl3 libzip4 libcurl4)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
qm_phase_end packages
if [ "${1:-}" = --packages-only ]; then exit 0; fi

BUILD_DIR="$1"; shift
JOBS="$(nproc)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
qm_phase_end configure
cmake --build "$BUILD_DIR" -j "$JOBS"
qm_phase_end build
