#!/usr/bin/env bash
# Installs what is missing, builds, prepares the data folder with the picture
# library, and starts Quillmere.
set -euo pipefail
cd "$(dirname "$0")"
# ccache's depend mode: on a miss (every compile, with a cold cache) it takes
# the headers from the compiler's own dependency list instead of running the
# preprocessor once more.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
BUILD_DIR="${QM_BUILD_DIR:-build}"
scripts/setup.sh "$BUILD_DIR" -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF -DQM_UNITY_BUILD=ON

# The picture library goes into the same data folder the program opens.
"$BUILD_DIR/bin/qm-make-library" --if-missing

if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --no-sandbox"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/bin/quillmere"
fi
exec "$BUILD_DIR/bin/quillmere"
