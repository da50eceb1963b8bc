#!/usr/bin/env bash
# Runs clang-tidy, with the checks in .clang-tidy, over every .cpp of our own
# (lookup, browser, loaders, ui, app, tests, bench, fuzz); any finding fails.
#
#   tools/tidy.sh                    the whole project (needs Qt, see deps.sh)
#   TIDY_CORE_ONLY=1 tools/tidy.sh   only what builds without Qt
#
# TIDY_BUILD_DIR picks the build directory (default build-tidy); it is
# configured with clang so the compile commands are the ones clang-tidy reads,
# and without the tests' precompiled headers: nothing here builds them, and
# each source is read as written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${TIDY_BUILD_DIR:-build-tidy}
tidy=${CLANG_TIDY:-clang-tidy-22}
core_only=OFF
[ "${TIDY_CORE_ONLY:-0}" = 1 ] && core_only=ON

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQUORVANE_CORE_ONLY="$core_only" -DQUORVANE_FUZZ=ON -DBUILD_TESTING=ON -DQUORVANE_BROWSER=both \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
# Sources include headers that moc and uic write at build time; make only
# those, straight from each target's settings: its autogen target would first
# build every library and module the target depends on.
find "$build" -name AutogenInfo.json -print0 | xargs -0 -P "$(nproc)" -I{} cmake -E cmake_autogen {} Debug

mapfile -t sources < <(find lookup browser loaders ui app tests bench fuzz -name '*.cpp' 2>/dev/null | sort)
checked=()
for source in "${sources[@]}"; do
    if grep -qF "\"$root/$source\"" "$build/compile_commands.json"; then
        checked+=("$source")
    else
        echo "not checked, no target builds it: $source"
    fi
done

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "clang-tidy over ${#checked[@]} files"
status=0
# The static analyzer follows every path in depth through the program's own
# code. Tests and benchmarks get every other check but not the analyzer:
# there the test frameworks' generated fixtures, tables and destructors made
# up most of its time (a test file: 17 s of 24 even in its shallow mode), for
# code that runs under the sanitizers on every test run anyway.
printf '%s\n' "${checked[@]}" | xargs -P "$(nproc)" -I{} sh -c '
    case "$3" in
    tests/* | bench/*) set -- "$@" "--checks=-clang-analyzer-*" ;;
    esac
    tidy=$1 build=$2 source=$3 logs=$4
    shift 4
    "$tidy" -p "$build" --quiet "$@" "$source" >"$logs/$(echo "$source" | tr / _).log" 2>&1
' sh "$tidy" "$build" {} "$logs" || status=$?

for log in "$logs"/*.log; do
    # clang-tidy counts the warnings it hid in system headers, and notes each
    # file it starts; only findings matter.
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing|^\[[0-9]+/[0-9]+\]( \([0-9]+/[0-9]+\))? Processing file ' "$log" || true
done
if [ "$status" -ne 0 ]; then
    echo "clang-tidy: findings above"
    exit 1
fi
echo "clang-tidy: clean"
