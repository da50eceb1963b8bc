#!/usr/bin/env bash
# The one list of Debian packages the project needs to build, run and test.
# Installs whatever is missing; safe to run again.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
    libqt6webenginecore6-bin libgl-dev libxkbcommon-dev
    # the offline geocoder; its headers take ICU's Locale
    libphonenumber-dev libicu-dev
    # fonts for the Chinese captions and results
    fonts-noto-cjk fonts-wqy-microhei
    # tests and benchmarks
    libgtest-dev libbenchmark-dev libx11-dev libxtst-dev
    xvfb xauth xdotool xclip x11-utils imagemagick
    # a session bus for the programs the tests start; dbus-x11 so they meet
    # its X11 autolaunch, as on a desktop
    dbus dbus-x11
    clang clang-tidy libclang-rt-14-dev
    # install and package checks
    desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
