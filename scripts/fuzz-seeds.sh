#!/usr/bin/env bash
# Writes the fuzz targets' seed inputs into tests/fuzz/corpus/<target>/
# (kept in the repository; test.sh's fuzzing runs start from them): a vault,
# its sync part and daily backup, a new installation's vault and its backup,
# the write-ahead log of a vault being made, a destination script, file and
# archive, a device-identity record, a face pack, partner content, requests
# of the browser extension, what the program's transfer clients send to the
# relay and what it answers, and the sealed descriptions of files sent by
# key, each made by the program's own writers and clients
# (tests/tools/fuzz_seeds.cpp). Files of the same names are replaced; other
# seeds in those folders stay. Run it when one of those formats changes.
#
#   scripts/fuzz-seeds.sh <build-dir>
#
# Any build folder of the program serves (the tool is built there first).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: scripts/fuzz-seeds.sh <build-dir>}"
cmake --build "$build" --target qm-fuzz-seeds
QT_QPA_PLATFORM=offscreen "$build/bin/qm-fuzz-seeds" tests/fuzz/corpus
find tests/fuzz/corpus -type f -newer "$build/bin/qm-fuzz-seeds" -printf '%s\t%p\n' | sort -k2
