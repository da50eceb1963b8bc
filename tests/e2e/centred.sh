#!/usr/bin/env bash
# Starts the built program under a virtual display with a window manager
# that frames its windows (openbox) and checks that the framed window, its
# title bar and borders included, is at the centre of the screen.
#   centred.sh QUORVANE
set -euo pipefail
# A desktop session has its bus. Without one, libdbus has dbus-launch start
# one for the display, which outlives the program and notes its address
# under HOME: killed moments after its window showed, as here, the program
# could leave that note to be written while the folder was being removed.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
# shellcheck source=../support/virtualDisplay.sh
. "$(dirname "$0")/../support/virtualDisplay.sh"
quorvane=$1
width=1024
height=768

work=$(mktemp -d)
pids=()
cleanup() {
    # Last started, first ended, as a session ends: the program, then the
    # window manager, then the display. A display that goes first takes the
    # program down from under Qt (its X I/O error handler calls exit()), which
    # is not what this test is about.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display "$work" "${width}x${height}"
pids+=("$virtual_display_pid")
unset QT_QPA_PLATFORM

mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
export HOME=$work/home XDG_RUNTIME_DIR=$work/home/runtime
env -u XDG_CONFIG_HOME openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
# The window manager is up once it names itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || {
    cat "$work/wm.log" >&2
    describe_virtual_display
    echo "openbox did not start" >&2
    exit 1
}

"$quorvane" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
window=''
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quorvane1\.0\.20140801$' 2>/dev/null | tail -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/app.log" >&2; echo "the window never appeared" >&2; exit 1; }

# The frame's centre against the screen's, once the frame is known and the
# window has come to rest, in half pixels so that odd sizes need no rounding.
offset=''
for _ in $(seq 50); do
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null \
        | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)$/\1 \2 \3 \4/p') || true
    if [ -n "${bottom:-}" ]; then
        info=$(xwininfo -id "$window")
        x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
        y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
        w=$(sed -n 's/.*Width: *//p' <<<"$info")
        h=$(sed -n 's/.*Height: *//p' <<<"$info")
        dx=$((2 * (x - left) + w + left + right - width))
        dy=$((2 * (y - top) + h + top + bottom - height))
        offset="frame ${left},${right},${top},${bottom}; window at ${x},${y} ${w}x${h}; the frame's centre is off by $((dx / 2)),$((dy / 2))"
        [ "${dx#-}" -le 4 ] && [ "${dy#-}" -le 4 ] && { echo "centred: $offset"; exit 0; }
    fi
    sleep 0.1
done
echo "not centred: ${offset:-openbox gave the window no frame}" >&2
exit 1
