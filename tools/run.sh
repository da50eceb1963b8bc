#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

no_display=0
[ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || no_display=1

if [ "$no_display" -eq 1 ]; then tools/deps.sh --no-display; else tools/deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build --target quorvane

# The browser cannot start its sandbox as root; opting out must be explicit.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
# A Wayland display alone: Qt's Wayland platform (qt6-wayland), which Qt
# would not pick by itself outside a session that says it is Wayland.
if [ -z "${DISPLAY:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No X display, so Quorvane starts on the Wayland display $WAYLAND_DISPLAY."
    export QT_QPA_PLATFORM=wayland
fi
if [ "$no_display" -eq 1 ]; then
    echo "No display found: starting Quorvane under a virtual display (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1024x768x24" build/bin/quorvane "$@"
fi
exec build/bin/quorvane "$@"
