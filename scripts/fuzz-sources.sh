#!/usr/bin/env bash
# tests/fuzz/FuzzSources.txt: the sources of the subsystem libraries that the
# fuzz targets link, which the fuzzing build compiles instead of the whole
# libraries (tests/CMakeLists.txt, QM_FUZZ_SUBSET).
#
#   scripts/fuzz-sources.sh <build-dir>           writes the list anew
#   scripts/fuzz-sources.sh --check <build-dir>   fails when the list lacks a
#                                                 source the fuzz targets need
#
# Writing: the build folder must be one without unity batches (the default),
# its libraries built: each fuzz target is compiled with g++ and linked
# against them with lld, which names every archive member it takes and why;
# the members taken by any target are the list. Run it after adding a fuzz
# target or a source that one needs (the check below says when).
#
# Checking (the test fuzz_sources_complete of every build but the fuzzing
# build, so also where the fuzzing build is left out): the fuzz targets as
# that build compiled them (qm_fuzz_link_check) are linked against a library
# of the listed sources' objects alone, as the fuzzing build links them. A
# unity build batches the listed sources apart from the others
# (cmake/QmUnity.cmake), so a batch of them holds nothing else. Any build
# folder serves.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
build="$(cd "${1:?usage: scripts/fuzz-sources.sh [--check] <build-dir>}" && pwd)"
list="tests/fuzz/FuzzSources.txt"
libs=(platform core challenge records bridge pictures exchange)
# what the subsystem libraries link from the system
system_libs=(-lX11 -lXtst -lXss -lxkbcommon -ldl -lQt6Widgets -lQt6Gui -lQt6Concurrent -lQt6Core -lsqlite3 -lzip
  -lcrypto -lz)
linker=()
if command -v ld.lld >/dev/null 2>&1; then linker=(-fuse-ld=lld); fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The fuzz targets' entry called once, in place of libFuzzer's main.
printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long);' \
  'int main() { return LLVMFuzzerTestOneInput(nullptr, 0); }' >"$work/main.cpp"
g++ -c "$work/main.cpp" -o "$work/main.o"

if [ "$check" -eq 1 ]; then
  [ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build" >&2; exit 1; }
  # The objects of the build: the fuzz targets', the listed sources' (a
  # source's own, or its batch's) and the libraries' moc code.
  python3 - "$build" "$src" "$work" "${libs[@]}" <<'EOF'
import json, os, re, shlex, sys
build, src, work, libs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
listed = set()
for line in open(os.path.join(src, 'tests/fuzz/FuzzSources.txt')):
    line = line.strip()
    if line and not line.startswith('#'):
        listed.add(os.path.join(src, line))
library = re.compile(r'CMakeFiles/qm_(%s)\.dir/' % '|'.join(libs))
targets, objects, mocs, mixed = [], [], [], []
found = set()
for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
    out = entry.get('output')
    if not out:
        args = shlex.split(entry['command'])
        out = args[args.index('-o') + 1]
    obj = os.path.normpath(os.path.join(entry['directory'], out))
    source = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    if '/qm_fuzz_link_check.dir/' in out:
        targets.append(obj)
        continue
    if not library.search(out):
        continue
    if source.endswith('mocs_compilation.cpp'):
        mocs.append(obj)
    elif '/Unity/' in out:
        included = [os.path.normpath(i) for i in re.findall(r'#include "([^"]+)"', open(source).read())]
        ours = [i for i in included if i in listed]
        if ours and len(ours) != len(included):
            mixed.append(out)
        elif ours:
            objects.append(obj)
            found.update(ours)
    elif source in listed:
        objects.append(obj)
        found.add(source)
for name, items in (('targets', targets), ('objects', objects), ('mocs', mocs)):
    with open(os.path.join(work, name), 'w') as f:
        f.write(''.join(i + '\n' for i in items))
if mixed:
    print('These unity batches mix listed and other sources (cmake/QmUnity.cmake batches them apart):', file=sys.stderr)
    print('\n'.join('  ' + m for m in mixed), file=sys.stderr)
    sys.exit(1)
for s in sorted(listed - found):
    if os.path.exists(s):
        print('note: %s is listed but no library of the build compiles it' % os.path.relpath(s, src))
EOF
  [ -s "$work/targets" ] || { echo "no fuzz target objects (qm_fuzz_link_check) in $build" >&2; exit 1; }
  while read -r o; do
    [ -f "$o" ] || { echo "$o is missing: build the fuzz targets' check objects first (target qm_fuzz_link_check)" >&2; exit 1; }
  done <"$work/targets"
  while read -r o; do
    [ -f "$o" ] || { echo "$o is missing: build the libraries first" >&2; exit 1; }
  done <"$work/objects"
  # (q, not r: objects of one name from different folders stay apart)
  xargs ar qc "$work/listed.a" <"$work/objects"
  ranlib "$work/listed.a"
  ar qc "$work/mocs.a"
  [ ! -s "$work/mocs" ] || xargs ar qc "$work/mocs.a" <"$work/mocs"
  ranlib "$work/mocs.a"
  failed=0
  while read -r o; do
    name="$(basename "$o" .cpp.o)"
    if ! g++ "${linker[@]}" -o "$work/$name" "$o" "$work/main.o" -Wl,--start-group "$work/listed.a" "$work/mocs.a" \
      -Wl,--end-group "${system_libs[@]}" >"$work/$name.log" 2>&1; then
      failed=1
      echo "$name does not link with the sources of $list alone:"
      grep -E "undefined (symbol|reference)" "$work/$name.log" | sort -u | head -10 | sed 's/^/  /'
    fi
  done <"$work/targets"
  if [ "$failed" -eq 1 ]; then
    echo "$list lacks sources the fuzz targets need: write it anew with scripts/fuzz-sources.sh on a build folder"
    echo "without unity batches (the default configuration), its libraries built."
    exit 1
  fi
  echo "$list names every source the $(wc -l <"$work/targets") fuzz targets need"
  exit 0
fi

for lib in "${libs[@]}"; do
  [ -f "$build/libqm_$lib.a" ] || { echo "$build/libqm_$lib.a is missing: build the libraries first" >&2; exit 1; }
done
if ar t "$build/libqm_core.a" | grep -q '^unity_'; then
  echo "$build is built in unity batches; give a build folder without them" >&2
  exit 1
fi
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

archives=()
for lib in core "${libs[@]}"; do archives+=("$build/libqm_$lib.a"); done
for f in tests/fuzz/*.cpp; do
  name="$(basename "$f" .cpp)"
  eval "g++ $flags -I$src/tests/fuzz -O0 -c $f -o $work/$name.o"
  g++ -fuse-ld=lld -o "$work/$name" "$work/$name.o" "$work/main.o" -Wl,--start-group "${archives[@]}" -Wl,--end-group \
    "${system_libs[@]}" "-Wl,--why-extract=$work/$name.why"
done

# members are named after their source (Foo.cpp.o); a name can stand for
# several sources of one library, and then all of them are listed
out="$list"
{
  echo "# The sources the fuzz targets link, written by scripts/fuzz-sources.sh."
  cat "$work"/*.why | awk -F'\t' '{print $2}' | sed -n 's|.*/libqm_\([a-z]*\)\.a(\(.*\)\.o)$|\1 \2|p' | sort -u |
    while read -r lib member; do
      find "$lib" -name "$member" -type f
    done | sort -u
} >"$out.new"
mv "$out.new" "$out"
echo "$(grep -vc '^#' "$out") sources in $out"
