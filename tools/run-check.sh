#!/usr/bin/env bash
# Runs tools/run.sh as on a machine without a display, until the program's
# window is mapped on the virtual display it starts, then ends the program
# as a session's end would and expects run.sh to end with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
title='^Quorvane1\.0\.20140801$'

log=$(mktemp)
# A process group of its own, so that everything run.sh starts can be found and ended.
setsid env -u DISPLAY -u WAYLAND_DISPLAY tools/run.sh >"$log" 2>&1 &
group=$!
cleanup() {
    kill -KILL -- "-$group" 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT
fail() {
    echo "run-check: $*" >&2
    cat "$log" >&2
    exit 1
}

# run.sh may first have to build the program; once it runs, its window has a minute.
window=''
deadline=$((SECONDS + 1800))
started=0
while [ -z "$window" ] && [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$group" 2>/dev/null || fail "tools/run.sh ended before the window was mapped"
    sleep 0.5
    if [ "$started" -eq 0 ] && pgrep -g "$group" -x quorvane >/dev/null; then
        started=1
        deadline=$((SECONDS + 60))
    fi
    xvfb=$(pgrep -g "$group" -x Xvfb | head -1) || continue
    mapfile -d '' -t words <"/proc/$xvfb/cmdline"
    display='' auth=''
    for ((i = 0; i < ${#words[@]}; i++)); do
        case "${words[i]}" in
            :[0-9]*) display=${words[i]} ;;
            -auth) auth=${words[i + 1]:-} ;;
        esac
    done
    [ -n "$display" ] || continue
    window=$(DISPLAY=$display XAUTHORITY=$auth timeout 5 xdotool search --onlyvisible --name "$title" 2>/dev/null || true)
done
[ -n "$window" ] || fail "no window was mapped"
echo "run-check: the window $window is mapped on the virtual display $display"

app=$(pgrep -g "$group" -x quorvane | head -1) || fail "the program is not running"
kill -TERM "$app"
status=0
timeout 30 tail --pid="$group" -f /dev/null || fail "tools/run.sh did not end after SIGTERM"
wait "$group" || status=$?
[ "$status" -eq 0 ] || fail "tools/run.sh ended with status $status"
echo "run-check: tools/run.sh ended with status 0"
