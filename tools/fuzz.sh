#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each one for a
# fixed number of inputs, starting from the seed corpus in fuzz/corpus. Fails
# on any crash, sanitizer report, hang or memory blow-up.
#
#   tools/fuzz.sh [inputs per target, default 500000; the geocoder's a tenth]
#
# The inputs are not chosen by the clock: a run of a given number of them
# from one seed tries the same inputs on a fast machine as on a loaded one,
# so the same tree gets the same verdict. The seed comes from the commit, so
# each commit explores differently (FUZZ_SEED overrides it).
#
# FUZZ_BUILD_DIR picks the build directory (default build-fuzz). Inputs that
# fail are kept in its artifacts/ folder; the repository is never written.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-500000}
build=${FUZZ_BUILD_DIR:-build-fuzz}
commit=$(git rev-parse --short=8 HEAD 2>/dev/null || echo 1)
seed=${FUZZ_SEED:-$((16#${commit} % 2147483647 + 1))}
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
    # The matcher's target reads at most 30 units, so longer inputs only waste runs.
    max_len=4096
    [ "$target" != fuzz_wildcard ] || max_len=128
    # Any text of the number box gets its answer at once: a second is
    # already a freeze the user sees.
    timeout=10
    target_runs=$runs
    if [ "$target" = fuzz_geocoder ]; then
        timeout=1
        # libphonenumber's parse is some five times slower than the capture's; a
        # tenth of the inputs keeps its share of the run's time small.
        target_runs=$((runs / 10))
    fi
    echo "== $target: $target_runs inputs from seed $seed"
    status=0
    "$build/fuzz/$target" "$work/$target" -dict="fuzz/$target.dict" -max_len="$max_len" \
        -runs="$target_runs" -seed="$seed" -reload=0 -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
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
