#!/usr/bin/env bash
# The status bar as it paints each way a lookup can end without a line,
# with the longest place the offline tables give, beside 在浏览器中打开:
# tools/status-lines.sh [out.png] [scale]. Expects a build with its tests
# in build/ (tools/test.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/status-lines.png}
scale=${2:-1}
build=${QUORVANE_BUILD:-build}
[ -x "$build/bin/tst_form" ] || { echo "no $build/bin/tst_form: build first" >&2; exit 1; }
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale QUORVANE_STATUS_PICTURES=$pictures \
    "$build/bin/tst_form" statusLineFitsBesideItsButton >/dev/null
mapfile -t shots < <(ls "$pictures"/*.png)
[ ${#shots[@]} -gt 0 ] || { echo "no pictures were taken" >&2; exit 1; }
convert "${shots[@]}" -background white -splice 0x4 -append +repage "$out"
echo "wrote $out (${#shots[@]} lines)"
