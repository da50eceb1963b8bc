#!/usr/bin/env bash
# Drives the built program under a virtual display with real key events:
# types a number, presses 查询 and reads the results box back through the
# clipboard. The program's own search address is pointed at a local server
# with the engine's switches, as any user could.
#   run_binary.sh QUORVANE FIXTURE_SERVER
set -euo pipefail
quorvane=$1
server=$2
expected='手机号码：13800138000 广东 广州 移动'

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
export XDG_RUNTIME_DIR=$work
unset QT_QPA_PLATFORM

"$server" >"$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")

"$quorvane" --webEngineArgs "--host-resolver-rules=MAP www.baidu.com 127.0.0.1:$port" \
    --ignore-certificate-errors >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

title='^Quorvane1\.0\.20140801$'
find_window() { timeout 5 xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1 || true; }

# Focus the window the moment it appears, as a user clicking it would.
first=''
for _ in $(seq 1500); do
    kill -0 "$app" 2>/dev/null || break
    first=$(find_window)
    [ -n "$first" ] && break
    sleep 0.02
done
[ -n "$first" ] || { echo "the window never appeared" >&2; cat "$work/app.log" >&2; exit 1; }
xdotool windowfocus "$first" 2>/dev/null || true

# The native window is made again when the browser joins it (a GL-capable
# one for the engine's view); with no window manager to hand the keyboard
# on, the program gives it to the new window itself.
window=$first
for _ in $(seq 100); do
    current=$(find_window)
    [ -n "$current" ] && [ "$current" != "$first" ] && { window=$current; break; }
    sleep 0.1
done
focus=''
for _ in $(seq 50); do
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    [ "$focus" = "$window" ] && break
    sleep 0.1
done
[ "$focus" = "$window" ] || { echo "the keyboard is not with the window: $focus, not $window" >&2; exit 1; }
sleep 0.5

# The number box has the focus at start; letters are dropped by its key filter.
xdotool type --delay 30 '138x00138000'
xdotool key Tab space # Tab to 查询, Space presses it

got=''
for _ in $(seq 60); do
    sleep 0.5
    # Shift+Tab back to the results box: 查询 keeps the focus after the press.
    xdotool key Tab ctrl+a ctrl+c shift+Tab
    got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [ "$got" = "$expected" ] && break
done

if [ "$got" != "$expected" ]; then
    echo "results box holds: '$got'" >&2
    echo "expected:          '$expected'" >&2
    cat "$work/app.log" >&2
    exit 1
fi
echo "results box: $got"

# The native window is made again when the browser joins it, which may be
# after it was first found; with the line in the results box, it has joined.
final=$(find_window)
[ -n "$final" ] || { echo "the window is gone before 退出" >&2; exit 1; }
[ "$final" = "$window" ] || echo "window replaced while starting: $window, then $final"

# 退出 (at 287,255, 75 x 25) closes the window and ends the program with exit code 0.
# The window may be gone before xdotool has finished with it.
xdotool mousemove --window "$final" 324 267 click 1 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$app" 2>/dev/null; then
    echo "the program is still running after 退出" >&2
    exit 1
fi
status=0
wait "$app" || status=$?
echo "exit status: $status"
[ "$status" -eq 0 ]
