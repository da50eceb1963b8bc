#!/usr/bin/env bash
# Runs the window's test rows that need the desktop's selection, which a
# middle click pastes, on an X display of its own (offscreen has none).
#   x11.sh TST_FORM FUNCTION...
set -euo pipefail
# shellcheck source=../support/virtualDisplay.sh
. "$(dirname "$0")/../support/virtualDisplay.sh"
form=$1
shift

work=$(mktemp -d)
trap 'end_virtual_display "$work"' EXIT

start_virtual_display "$work"
QT_QPA_PLATFORM=xcb "$form" "$@"
