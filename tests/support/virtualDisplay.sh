# Sourced by the scripts that show the program on an X display of their own.
#
#   start_virtual_display FOLDER [WIDTHxHEIGHT]
#
# starts Xvfb on a display number nobody uses, waits until it takes
# connections, exports DISPLAY and leaves the server's process id in
# virtual_display_pid, for the caller to end. FOLDER holds its note of the
# number.
#
# An X server resets itself whenever its last client leaves, and drops a
# client that connects while it does: a program started right after a probe
# (xdpyinfo, xdotool, the previous run) could not connect to the display
# moments after it answered. -noreset keeps it as it is between clients.
start_virtual_display() {
    local folder=$1 size=${2:-1024x768}
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/xvfb.log" &
    virtual_display_pid=$!
    # It names its display once it is up: waited for while it runs, which on
    # loaded cores took longer than the 10 s once allowed; a minute at most.
    for _ in $(seq 600); do
        [ -s "$folder/display" ] && break
        kill -0 "$virtual_display_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$folder/display" ] || {
        echo "Xvfb named no display ($(kill -0 "$virtual_display_pid" 2>/dev/null && echo still running || echo exited)):" >&2
        cat "$folder/xvfb.log" >&2
        return 1
    }
    export DISPLAY=":$(head -1 "$folder/display")"
    # The number can come before the display takes connections.
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "the virtual display $DISPLAY does not answer" >&2; return 1; }
}

# For an EXIT trap: ends the display started here, waits for what the
# script started, and removes FOLDER.
end_virtual_display() {
    [ -z "${virtual_display_pid:-}" ] || kill "$virtual_display_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$1"
}

# For a failure's message: whether the display started here still runs and
# answers.
describe_virtual_display() {
    local alive=exited answers=no
    kill -0 "${virtual_display_pid:-0}" 2>/dev/null && alive=running
    xdpyinfo >/dev/null 2>&1 && answers=yes
    echo "virtual display $DISPLAY: server $alive, answers: $answers" >&2
}
