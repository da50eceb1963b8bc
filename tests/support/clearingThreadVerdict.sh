#!/usr/bin/env bash
# The sanitizer run's verdict on a test that lets a Chromium browser go and
# ends soon after, with each thread that clears a let-go browser away held
# at its end (HELD_LIBRARY) for as long as the program's end can go on
# without it. A thread the program's end joins is let go only as the main
# thread waits to join it, and the run passes; a thread merely waited for
# would end after Qt Core's teardown and leave Qt's data for it behind.
#
#   clearingThreadVerdict.sh TEST HELD_LIBRARY OUR_DIRECTORY...
set -euo pipefail
test=$1
held=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The library is built with the sanitizers, so it comes before their runtime.
status=0
ASAN_OPTIONS=verify_asan_link_order=0 "$here/run-sanitized.sh" "$@" -- \
    env LD_PRELOAD="$held" HELD_THREAD_MARKER="$work/held" "$test" letGoWithoutWaiting \
    >"$work/output" 2>&1 || status=$?

problems=()
[ "$status" -eq 0 ] || problems+=("the run failed ($status)")
if [ ! -s "$work/held" ]; then
    problems+=("no clearing thread was seen")
elif grep -qv '^held until joined: ' "$work/held"; then
    problems+=("a clearing thread was not held until the main thread waited to join it")
elif grep -q "without Qt's thread data" "$work/held"; then
    # Such a thread leaves nothing of Qt's at any end, so its order proves nothing.
    problems+=("a clearing thread never had Qt's thread data, so there was nothing its end could leak")
fi
[ ! -s "$work/held" ] || sed 's/^/    /' "$work/held"
if [ ${#problems[@]} -gt 0 ]; then
    printf '%s\n' "${problems[@]}" >&2
    cat "$work/output" >&2
    exit 1
fi
echo "with the clearing threads held at their end: passed"
