#!/usr/bin/env bash
# Drives the built program under a virtual display with real key events:
# types a number, presses 查询 and reads the results box back through the
# clipboard. The program's own search address is pointed at a local server
# with the engine's switches, as any user could.
#
# The program starts twice: cold, with a HOME and runtime folder nothing has
# used yet, and warm, with the same ones again. Each time its native window
# must be the one it first mapped, until 退出 closes it. The warm run also
# walks the focus chain with Tab and checks that whatever it types asks the
# server for nothing but the number box's content. A last run looks up with
# Qt WebEngine. Every run's window carries the program's icon, and none
# writes anything to standard error (Qt WebEngine's up to its lookup).
#   run_binary.sh QUORVANE FIXTURE_SERVER BINDINGS (built, comma-separated)
set -euo pipefail
# shellcheck source=../support/virtualDisplay.sh
. "$(dirname "$0")/../support/virtualDisplay.sh"
quorvane=$1
server=$2
bindings=$3
expected='手机号码：13800138000 广东 广州 移动'
title='^Quorvane1\.0\.20140801$'

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

app=''
window=''
log=''
fail() {
    echo "$*" >&2
    [ -z "$log" ] || cat "$log" "$log.err" >&2
    exit 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

start_virtual_display "$work"
pids+=("$virtual_display_pid")
unset QT_QPA_PLATFORM

# Its port on the first line, then the target of every request it is sent.
"$server" >"$work/server.out" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
port=$(head -1 "$work/server.out")
# What points the program's search host at it, as the server knows it.
mapfile -t switches < <("$server" --switches "$port")
requests() { tail -n +2 "$work/server.out"; }

visible_windows() { timeout 5 xdotool search --onlyvisible --name "$title" 2>/dev/null || true; }

# The program's one window, still mapped, with no other of its title.
same_window() {
    local now
    now=$(visible_windows)
    [ "$now" = "$window" ] || fail "$1: the window was $window, now '${now//$'\n'/ }'"
    # Between two looks it may have gone and come back.
    ! grep -qE 'UnmapNotify|DestroyNotify' "$log.events" || fail "$1: the window $window was unmapped"
}

# Starts the program with its HOME and runtime folder under $1, and the
# binding $2 if given, and waits for its window to map and take the keyboard.
start() {
    local home=$1
    local binding=()
    [ -z "${2:-}" ] || binding=(QUORVANE_BROWSER="$2")
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    log=$home/app.$(now_ms).log
    : >"$log.events"
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u QUORVANE_BROWSER \
        HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "${binding[@]}" \
        "$quorvane" --webEngineArgs "${switches[@]}" >"$log" 2>"$log.err" &
    app=$!
    pids+=($app)

    # Focus the window the moment it appears, as a user clicking it would.
    window=''
    for _ in $(seq 1500); do
        kill -0 "$app" 2>/dev/null || break
        window=$(visible_windows | tail -1)
        [ -n "$window" ] && break
        sleep 0.02
    done
    [ -n "$window" ] || fail "the window never appeared"
    # Every unmap of it from now on, however brief.
    xev -id "$window" -event structure >"$log.events" 2>&1 &
    pids+=($!)
    xdotool windowfocus "$window" 2>/dev/null || true

    # The browser loads after the first paint, and is a process of the
    # program's own: once it runs, it has loaded into the window, which must
    # still be the one the user saw first (xev has seen every unmap since).
    for _ in $(seq 1500); do
        kill -0 "$app" 2>/dev/null || fail "the program ended while starting"
        [ -n "$(pgrep -P "$app" || true)" ] && break
        sleep 0.02
    done
    [ -n "$(pgrep -P "$app" || true)" ] || fail "the program started no browser"
    same_window "while starting"

    local focus=''
    for _ in $(seq 50); do
        focus=$(xdotool getwindowfocus 2>/dev/null || true)
        [ "$focus" = "$window" ] && break
        sleep 0.1
    done
    [ "$focus" = "$window" ] || fail "the keyboard is not with the window: $focus, not $window"

    # The icon window managers and task bars show: the theme's, or the one
    # built in when, as here, the program is not installed.
    # Read whole first: grep -q would leave xprop writing into a closed pipe.
    local icon
    icon=$(xprop -id "$window" _NET_WM_ICON)
    grep -q 'Icon (32 x 32)' <<<"$icon" || fail "the window has no 32 x 32 icon: $(head -1 <<<"$icon")"
}

# A normal run says nothing on the terminal.
quiet() {
    [ ! -s "$log.err" ] || fail "$1 wrote to standard error: $(cat "$log.err")"
}

# The number box has the focus at start; letters are dropped by its key filter.
look_up() {
    xdotool type --delay 30 '138x00138000'
    xdotool key Tab space # Tab to 查询, Space presses it

    local got=''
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
        fail "no line in the results box"
    fi
    echo "results box: $got"
    same_window "after the lookup"
}

# Where the controls are on the window: the number box's text, and 查询.
box_x=140
box_left=75
box_right=200
box_y=65
query_x=252
query_y=63

# What the number box holds, read as a user would: dragging over its text
# selects it, which X puts in the primary selection. The box's key filter
# drops Ctrl+C, so the clipboard cannot be used.
# The box is never empty when it is read, so an empty selection means the
# window has not taken it yet, however long that takes on a loaded machine.
box_text() {
    # A marker of ours holds the selection first, so that what replaces it
    # can only be the box's; it is waited for, since on a loaded machine the
    # drag could otherwise come before it and be overwritten.
    local marker=quorvane-nothing-selected text=''
    printf '%s' "$marker" | xclip -selection primary 2>/dev/null &
    for _ in $(seq 100); do
        [ "$(timeout 5 xclip -o -selection primary 2>/dev/null || true)" = "$marker" ] && break
        sleep 0.1
    done
    # A drag the window missed is made again.
    for _ in $(seq 5); do
        xdotool mousemove --window "$window" "$box_left" "$box_y" mousedown 1 \
            mousemove --window "$window" "$box_right" "$box_y" mouseup 1
        for _ in $(seq 30); do
            text=$(timeout 5 xclip -o -selection primary 2>/dev/null || true)
            [ -n "$text" ] && [ "$text" != "$marker" ] && break 2
            sleep 0.1
        done
    done
    [ "$text" = "$marker" ] && text=''
    printf '%s' "$text"
}

# Every request that came in after the first $1, each on a line.
requests_since() { requests | tail -n +$(($1 + 1)); }

# From the number box, Tab N times, digits and Return: wherever the keys
# land, no request may go out for anything but what the box then holds.
tab_walk() {
    for n in $(seq 8); do
        # A double-click empties the box.
        xdotool mousemove --window "$window" "$box_x" "$box_y" click --repeat 2 --delay 40 1
        xdotool type --delay 20 "1390013900$n"
        local before
        before=$(requests | wc -l)
        for _ in $(seq "$n"); do xdotool key Tab; done
        xdotool type --delay 20 "$n$n"
        xdotool key Return
        sleep 1
        local held
        held=$(box_text)
        [ -n "$held" ] || fail "Tab $n times: the number box reads empty"
        while read -r target; do
            [ "$target" = "/s?wd=$held" ] || fail "Tab $n times: '$target' was asked for while the number box held '$held'"
        done < <(requests_since "$before")
        same_window "after Tab $n times"
        echo "Tab $n times: the number box holds $held, requests: $(requests_since "$before" | wc -l)"
    done

    # The same reading of the box against a query that is meant to go out.
    local before held
    before=$(requests | wc -l)
    held=$(box_text)
    xdotool mousemove --window "$window" "$query_x" "$query_y" click 1
    for _ in $(seq 50); do [ -n "$(requests_since "$before")" ] && break; sleep 0.1; done
    [ "$(requests_since "$before")" = "/s?wd=$held" ] \
        || fail "查询 with '$held' in the number box asked for '$(requests_since "$before")'"
}

# 退出 (at 287,255, 75 x 25) closes the window and ends the program with exit code 0.
# The window may be gone before xdotool has finished with it.
quit() {
    same_window "before 退出"
    xdotool mousemove --window "$window" 324 267 click 1 2>/dev/null || true
    ended_well "after 退出"
}

# The program ends within 20 s, with exit status 0.
ended_well() {
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$app" 2>/dev/null && fail "the program is still running $1"
    local status=0
    wait "$app" || status=$?
    echo "exit status $1: $status"
    [ "$status" -eq 0 ] || fail "the program ended with $status $1"
}

# The browser's private profile folder goes when the program ends, however it ends.
no_profile_left() {
    local left
    left=$(find "$home" -maxdepth 3 -name 'quorvane-chromium-*' 2>/dev/null || true)
    [ -z "$left" ] || fail "$1 left the browser's folder behind: $left"
}

# SIGTERM, as a session's end sends it, ends the program as 退出 does.
terminate() {
    kill -TERM "$app"
    ended_well "after SIGTERM"
}

home=$work/home
mkdir -p "$home"

echo "cold start"
start "$home"
look_up
quit
quiet "the cold start"
no_profile_left "退出"

echo "warm start"
start "$home"
look_up
tab_walk
quit
quiet "the warm start"
no_profile_left "退出"

echo "ended by SIGTERM"
start "$home"
look_up
terminate
no_profile_left "SIGTERM"

# Built with both, the program picks Chromium: Qt WebEngine is asked for.
if [[ ",$bindings," == *,chromium,* && ",$bindings," == *,webengine,* ]]; then
    echo "with Qt WebEngine"
    start "$home" webengine
    # The engine is up by now. What it logs of the test server's own
    # certificate later is the test's doing.
    quiet "the start with Qt WebEngine"
    look_up
    quit
fi
