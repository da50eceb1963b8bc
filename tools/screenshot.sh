#!/usr/bin/env bash
# Takes a picture of the window under a virtual display: tools/screenshot.sh [out.png] [scale]
# Expects a build in build/ (tools/run.sh or tools/test.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
scale=${2:-1}
binary=${QUORVANE_BUILD:-build}/bin/quorvane
[ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

runtime=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$runtime"' EXIT
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display XDG_RUNTIME_DIR=$runtime
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

QT_SCALE_FACTOR=$scale "$binary" >/dev/null 2>&1 &
app=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane1\.0\.20140801$' >/dev/null
sleep 2 # let the first paint settle; a scaled window may be made anew meanwhile
window=$(xdotool search --onlyvisible --name '^Quorvane1\.0\.20140801$' | tail -1)
timeout 20 import -window "$window" "$out"
echo "wrote $out"
