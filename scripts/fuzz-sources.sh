#!/usr/bin/env bash
# Writes tests/fuzz/FuzzSources.txt: the sources of the subsystem libraries
# that the fuzz targets link, which the fuzzing build compiles instead of the
# whole libraries (tests/CMakeLists.txt, QM_FUZZ_SUBSET). Run it when test.sh
# says the fuzz targets need code outside the list.
#
#   scripts/fuzz-sources.sh <build-dir>
#
# The build folder must be one without unity batches (the default), its
# libraries built: each fuzz target is compiled with g++ and linked against
# them with lld, which names every archive member it takes and why; the
# members taken by any target are the list.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
build="$(cd "${1:?usage: scripts/fuzz-sources.sh <build-dir>}" && pwd)"
libs=(platform core challenge records bridge pictures exchange)
for lib in "${libs[@]}"; do
  [ -f "$build/libqm_$lib.a" ] || { echo "$build/libqm_$lib.a is missing: build the libraries first" >&2; exit 1; }
done
if ar t "$build/libqm_core.a" | grep -q '^unity_'; then
  echo "$build is built in unity batches; give a build folder without them" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# the compile options of the libraries' own sources
flags="$(python3 - "$build/compile_commands.json" <<'EOF'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if '/qm_exchange.dir/' in entry['command']:
        args = shlex.split(entry['command'])[1:]
        keep, skip = [], False
        for a in args:
            if skip:
                skip = False
            elif a in ('-o', '-c'):
                skip = True
            elif a.startswith(('-I', '-isystem', '-D', '-std=')) or a == '-fPIC':
                keep.append(a)
            elif keep and keep[-1] == '-isystem':
                keep.append(a)
        print(shlex.join(keep))
        break
EOF
)"
[ -n "$flags" ] || { echo "no compile command of qm_exchange in $build/compile_commands.json" >&2; exit 1; }
printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long);' \
  'int main() { return LLVMFuzzerTestOneInput(nullptr, 0); }' >"$work/main.cpp"
eval "g++ $flags -c $work/main.cpp -o $work/main.o"

archives=()
for lib in core "${libs[@]}"; do archives+=("$build/libqm_$lib.a"); done
system_libs=(-lX11 -lXtst -lXss -lxkbcommon -ldl -lQt6Widgets -lQt6Gui -lQt6Concurrent -lQt6Core -lsqlite3 -lzip
  -lcrypto -lz)
for f in tests/fuzz/*.cpp; do
  name="$(basename "$f" .cpp)"
  eval "g++ $flags -I$src/tests/fuzz -O0 -c $f -o $work/$name.o"
  g++ -fuse-ld=lld -o "$work/$name" "$work/$name.o" "$work/main.o" -Wl,--start-group "${archives[@]}" -Wl,--end-group \
    "${system_libs[@]}" "-Wl,--why-extract=$work/$name.why"
done

# members are named after their source (Foo.cpp.o); a name can stand for
# several sources of one library, and then all of them are listed
out="tests/fuzz/FuzzSources.txt"
{
  echo "# The sources the fuzz targets link, written by scripts/fuzz-sources.sh."
  cat "$work"/*.why | awk -F'\t' '{print $2}' | sed -n 's|.*/libqm_\([a-z]*\)\.a(\(.*\)\.o)$|\1 \2|p' | sort -u |
    while read -r lib member; do
      find "$lib" -name "$member" -type f
    done | sort -u
} >"$out.new"
mv "$out.new" "$out"
echo "$(grep -vc '^#' "$out") sources in $out"
