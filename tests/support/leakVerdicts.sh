#!/usr/bin/env bash
# The sanitizer run's verdict on the program's own process under an X
# display, where the window's accessibility bridge starts Qt D-Bus's thread:
# the program passes as it is, and with a leak of ours planted in it
# (PLANTED_LIBRARY) it fails, its frame named.
#
#   leakVerdicts.sh QUORVANE PLANTED_LIBRARY OUR_DIRECTORY...
set -euo pipefail
quorvane=$1
planted=$2
shift 2
ours=("$@")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
xvfb=''
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
# The number can come before the display takes connections.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "the virtual display $DISPLAY does not answer" >&2; exit 1; }
unset QT_QPA_PLATFORM

# Starts the program with what it is given before it, waits for its window
# and for the modules loaded after the first paint, then ends it as a
# session's end would.
cat >"$work/once.sh" <<'ONCE'
#!/usr/bin/env bash
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "$@" >"$home/log" 2>&1 &
app=$!
for _ in $(seq 300); do
    timeout 5 xdotool search --onlyvisible --name '^Quorvane1\.0\.20140801$' >/dev/null 2>&1 && break
    kill -0 "$app" 2>/dev/null || { cat "$home/log" >&2; exit 1; }
    sleep 0.1
done
sleep 3
kill -TERM "$app"
wait "$app"
ONCE
chmod +x "$work/once.sh"

fail() {
    echo "$*" >&2
    cat "$work/stderr" >&2
    exit 1
}

# Runs the program once through the sanitizer run with the library given
# preloaded (ours, built with the sanitizers, so before their runtime) and
# prints the run's exit status.
run() {
    local status=0
    ASAN_OPTIONS=fast_unwind_on_malloc=0:verify_asan_link_order=0 "$here/run-sanitized.sh" "${ours[@]}" -- \
        "$work/once.sh" env LD_PRELOAD="$*" "$quorvane" 2>"$work/stderr" || status=$?
    echo "$status"
}

[ "$(run)" -eq 0 ] || fail "the program as it is: the run failed"
echo "the program as it is: passed"

[ "$(run "$planted")" -ne 0 ] || fail "with a leak of ours planted: the run passed"
grep -q 'plantedLeak' "$work/stderr" || fail "with a leak of ours planted: the report does not name its frame"
echo "with a leak of ours planted: failed, as it must"
grep -m1 -B1 -A3 'plantedLeak' "$work/stderr"
