#!/usr/bin/env bash
# Start-up figures under a virtual display: bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
# shellcheck source=../tests/support/virtualDisplay.sh
. "$(dirname "$0")/../tests/support/virtualDisplay.sh"
build=${1:-build}
runs=${2:-10}
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
work=$(mktemp -d)
xvfb=''
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
start_virtual_display "$work"
xvfb=$virtual_display_pid
# Whatever the programs leave in temporary folders goes with $work.
export XDG_RUNTIME_DIR=$work TMPDIR=$work
unset QT_QPA_PLATFORM
# A desktop session has a bus; without one, every window would launch a bus
# of its own for the display, which outlives it.
dbus-run-session -- "$build/bench/bench_startup" "$runs" "$build/bin/quorvane" "$build/bench/bare_window" "$build/bench/bare_window_text" \
    "$build/tests/e2e/fixture_server"
