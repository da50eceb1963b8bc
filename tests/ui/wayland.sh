#!/usr/bin/env bash
# Runs the window's test rows that need no keyboard (it has none here) on
# Wayland: under weston's headless back end, on a socket of its own, with
# no X display. The window must map, keep its fixed size and look a number
# up through the test server.
#   wayland.sh TST_FORM
set -euo pipefail
form=$1

runtime=$(mktemp -d)
weston=''
cleanup() {
    [ -z "$weston" ] || kill "$weston" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
socket=quorvane-test
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do [ -S "$runtime/$socket" ] && break; sleep 0.1; done
[ -S "$runtime/$socket" ] || { cat "$runtime/weston.log" >&2; echo "weston did not start" >&2; exit 1; }

env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    "$form" captionsAtStart fixedSizeWithoutMaximize browserExistsButIsNeverSeen
