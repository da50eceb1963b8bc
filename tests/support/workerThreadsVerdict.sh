#!/usr/bin/env bash
# The sanitizer run's verdict on a test that makes a lookup, lets a Chromium
# browser go and ends soon after, with each thread that works off the
# window's thread (the binding's own, and any of Qt's pool) held at its end
# (HELD_LIBRARY) for as long as the program's end can go on without it. A
# thread the program's end joins is let go only as the main thread waits to
# join it, and the run passes; a thread merely waited for would end after Qt
# Core's teardown and leave Qt's data for it behind.
#
#   workerThreadsVerdict.sh TEST HELD_LIBRARY OUR_DIRECTORY...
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
    env LD_PRELOAD="$held" HELD_THREAD_MARKER="$work/held" \
    "$test" "orders:load event before the navigation's answer" letGoWithoutWaiting \
    >"$work/output" 2>&1 || status=$?

problems=()
[ "$status" -eq 0 ] || problems+=("the run failed ($status)")
if [ ! -s "$work/held" ]; then
    problems+=("no thread was held")
else
    grep -qv '^held until joined: ' "$work/held" &&
        problems+=("a thread was not held until the main thread waited to join it")
    grep -q '(quorvane-work)' "$work/held" || problems+=("no thread read the page's text")
    # A thread without Qt's data leaves nothing of Qt's at any end, so its
    # order alone proves nothing; the clearing thread has it.
    grep -q "(quorvane-clear), with Qt's thread data" "$work/held" ||
        problems+=("no clearing thread with Qt's thread data was seen")
fi
[ ! -s "$work/held" ] || sed 's/^/    /' "$work/held"
if [ ${#problems[@]} -gt 0 ]; then
    printf '%s\n' "${problems[@]}" >&2
    cat "$work/output" >&2
    exit 1
fi
echo "with the threads off the window's thread held at their end: passed"
