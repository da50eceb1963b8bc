#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

# How long each stage took, printed at the end however the run ends, so that
# a slow stage shows in every log.
stages=()
started=$SECONDS
stage() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    stages+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
}
report() {
    local status=$?
    # The checks that run beside the sanitizer tests end with the run.
    [ -z "${checks:-}" ] || kill -- "-$checks" 2>/dev/null || true
    echo
    echo "Stage times:"
    [ ${#stages[@]} -eq 0 ] || printf '  %s\n' "${stages[@]}"
    printf '  %5d s  in all%s\n' $((SECONDS - started)) "$([ "$status" -eq 0 ] || echo ", failed")"
}
trap report EXIT

stage "Debian packages" tools/deps.sh --tests

# The engines cannot start their sandbox as root; opting out must be explicit.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# clang-tidy reads our sources, not what the builds make, and is the longest
# single job here, so it starts now and runs beside everything else: on what
# the CPUs leave idle (SCHED_IDLE) while anything with a time limit runs,
# then as any other job once the tests are done. In a process group of its
# own (job control), not a session of its own: the kernel shares the CPUs
# fairly between sessions, which would give it half of them whatever its
# policy. What it prints comes after the tests'.
beside=$(mktemp -d)
set -m
chrt --idle 0 bash -c 'start=$SECONDS; tools/tidy.sh; status=$?
    printf "%5d s  %s\n" $((SECONDS - start)) "clang-tidy, from the start, beside the rest" >"$1/time"
    exit $status' tidy "$beside" >"$beside/log" 2>&1 &
checks=$!
set +m
# Once the tests are done: its share of the CPUs like any other job. Twice,
# for a process forked while its parent was being changed. Without the right
# to leave SCHED_IDLE (not root) it stays there, only slower.
promote_checks() {
    local round pid
    for round in 1 2; do
        for pid in $(pgrep -g "$checks" || true); do
            chrt --all-tasks --other --pid 0 "$pid" 2>/dev/null || true
        done
    done
}

# Line tables are all a failure's stack needs; full debug information would
# cost a fifth of every compile.
lines_only=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-g1")

# Most of a test's time is spent waiting for a browser, a server or a timer,
# so more tests run at once than there are cores; the few that measure the
# machine itself run alone (RUN_SERIAL).
jobs=$(($(nproc) + 2))

# The default build, the Chromium binding: every test, the window tests and
# the end-to-end run of the binary among them, then the install and package.
stage "default configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON \
    -DBUILD_TESTING=ON -DQUORVANE_BROWSER=chromium "${lines_only[@]}"
stage "default build" cmake --build build
stage "default tests" ctest --test-dir build --output-on-failure -j "$jobs"
stage "install and package" tools/package-check.sh build
# The first command of the README, as on a machine without a display.
stage "first command, no display" tools/run-check.sh

# Both bindings, everything under AddressSanitizer and UndefinedBehaviorSanitizer:
# the engine tests over each binding, the window over the one it picks.
# tests/support/run-sanitized.sh judges the engines' leaks.
stage "sanitizer configure" cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_CORE_ONLY=OFF \
    -DBUILD_TESTING=ON -DQUORVANE_BROWSER=both \
    -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON -DQUORVANE_BENCHMARKS=OFF "${lines_only[@]}"
stage "sanitizer build" cmake --build build-sanitize

# The fuzz targets (clang, ASan, UBSan) for a fixed number of inputs; each
# input has a time limit, so they run alone.
stage "fuzz" tools/fuzz.sh

stage "sanitizer tests" ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

promote_checks
tidied=0
waited=$SECONDS
wait "$checks" || tidied=$?
stages+=("$(printf '%5d s  %s' $((SECONDS - waited)) "clang-tidy, what was left after the tests")")
checks=''
cat "$beside/log"
[ ! -f "$beside/time" ] || stages+=("$(cat "$beside/time")")
rm -rf "$beside"
[ "$tidied" -eq 0 ] || { echo "clang-tidy failed (above)"; exit 1; }
