#!/usr/bin/env bash
# Installs what is missing, builds, prepares the data folder with the picture
# library, and starts Quillmere.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR="${QM_BUILD_DIR:-build}"
scripts/setup.sh "$BUILD_DIR" -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF

DOCS="$(xdg-user-dir DOCUMENTS 2>/dev/null || echo "$HOME/Documents")"
DBDIR="$DOCS/Quillmere/Data"
mkdir -p "$DBDIR"
chmod 700 "$DOCS/Quillmere" "$DBDIR"
if [ ! -f "$DBDIR/default_lib.s3db" ]; then
  echo "Writing the picture library to $DBDIR/default_lib.s3db"
  "$BUILD_DIR/bin/qm-make-library" "$DBDIR/default_lib.s3db"
fi

if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --no-sandbox"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/bin/quillmere"
fi
exec "$BUILD_DIR/bin/quillmere"
