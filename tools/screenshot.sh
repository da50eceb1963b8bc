#!/usr/bin/env bash
# Takes a picture of the window under a virtual display, after one lookup
# against the local fixture server, so the results list and the status bar
# show: tools/screenshot.sh [out.png] [scale] [number]. The server knows
# only 13800138000, so another number shows a lookup that found nothing.
# Expects a build with its tests in build/ (tools/test.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
scale=${2:-1}
number=${3:-13800138000}
build=${QUORVANE_BUILD:-build}
binary=$build/bin/quorvane
server=$build/tests/e2e/fixture_server
[ -x "$binary" ] && [ -x "$server" ] || { echo "no $binary or $server: build first" >&2; exit 1; }
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# shellcheck source=../tests/support/virtualDisplay.sh
. tests/support/virtualDisplay.sh
runtime=$(mktemp -d)
app='' fixture=''
trap 'kill $app $fixture 2>/dev/null || true; end_virtual_display "$runtime"' EXIT
start_virtual_display "$runtime"
export XDG_RUNTIME_DIR=$runtime

"$server" >"$runtime/server.out" &
fixture=$!
for _ in $(seq 100); do [ -s "$runtime/server.out" ] && break; sleep 0.1; done
mapfile -t switches < <("$server" --switches "$(head -1 "$runtime/server.out")")

QT_SCALE_FACTOR=$scale "$binary" --webEngineArgs "${switches[@]}" >/dev/null 2>&1 &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane1\.0\.20140801$' | tail -1)
xdotool windowfocus "$window" 2>/dev/null || true
sleep 1
xdotool type --delay 30 "$number"
xdotool key Tab space # Tab to 查询, Space presses it
sleep 4 # the line and the status; the focus stays on 查询
timeout 20 import -window "$window" "$out"
echo "wrote $out"
