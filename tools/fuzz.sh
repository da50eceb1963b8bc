#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each one for a
# bounded time, starting from the seed corpus in fuzz/corpus. Fails on any
# crash, sanitizer report, hang or memory blow-up.
#
#   tools/fuzz.sh [seconds per target, default 60]
#
# FUZZ_BUILD_DIR picks the build directory (default build-fuzz). Inputs that
# fail are kept in its artifacts/ folder; the repository is never written.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_wildcard fuzz_capture fuzz_geocoder)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_CORE_ONLY=ON -DQUORVANE_FUZZ=ON -DQUORVANE_BENCHMARKS=OFF -DQUORVANE_WERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]}"

# libFuzzer adds what it finds to the corpus folder it is given.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"

failed=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target"/
    log="$work/$target.log"
    echo "== $target: ${seconds}s"
    # The matcher's target reads at most 30 units, so longer inputs only waste runs.
    max_len=4096
    [ "$target" != fuzz_wildcard ] || max_len=128
    # Any text of the number box gets its answer at once: a second is
    # already a freeze the user sees.
    timeout=10
    [ "$target" != fuzz_geocoder ] || timeout=1
    status=0
    "$build/fuzz/$target" "$work/$target" -dict="fuzz/$target.dict" -max_len="$max_len" \
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" >"$log" 2>&1 || status=$?
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
    grep -E '^stat::' "$log" || true
    if [ "$status" -ne 0 ]; then
        echo "$target FAILED (exit $status); inputs kept in $artifacts:"
        grep -vE '^(#[0-9]|[[:space:]]+#[0-9]|INFO:|"|stat::|NOTE:|Dictionary:|[[:space:]]*$)' "$log" \
            | grep -v 'Combine libFuzzer' | tail -n 20 || true
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}"
    exit 1
fi
echo "fuzzing: no faults"
