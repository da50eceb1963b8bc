#!/usr/bin/env bash
# The one list of Debian packages the project needs to build, run and test.
# Installs whatever is missing; safe to run again.
#
#   tools/deps.sh               build and run the program (the Chromium binding)
#   tools/deps.sh --webengine   also build the Qt WebEngine binding
#   tools/deps.sh --no-display  also run the program under a virtual display
#   tools/deps.sh --tests       also build and run every test, over both bindings
set -euo pipefail

webengine=0
tests=0
no_display=0
for arg in "$@"; do
    case "$arg" in
        --webengine) webengine=1 ;;
        --no-display) no_display=1 ;;
        --tests) webengine=1; tests=1; no_display=1 ;;
        *) echo "usage: $0 [--webengine] [--no-display] [--tests]" >&2; exit 2 ;;
    esac
done

packages=(
    # build
    cmake ninja-build g++ pkg-config
    # links in a fraction of the default linker's time (used where installed)
    lld
    qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
    # the offline geocoder; its headers take ICU's Locale
    libphonenumber-dev libicu-dev
    # the lookup browser: the system's security-maintained Chromium
    chromium
    # fonts for the Chinese captions and results
    fonts-noto-cjk fonts-wqy-microhei
    # Qt's own texts (context menus, standard buttons) in Chinese
    qt6-translations-l10n
    # a Wayland session without XWayland
    qt6-wayland
)
if [ "$no_display" -eq 1 ]; then
    # xvfb-run needs xauth for the display's cookie.
    packages+=(xvfb xauth)
fi
if [ "$webengine" -eq 1 ]; then
    packages+=(qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin)
fi
if [ "$tests" -eq 1 ]; then
    packages+=(
        # tests and benchmarks
        libgtest-dev libbenchmark-dev libx11-dev libxtst-dev
        xdotool xclip x11-utils imagemagick procps
        # a window manager that frames the window, for its place on the screen,
        # and a Wayland compositor with a headless back end
        openbox weston
        # clang-tidy 22 leaves the system headers' code out of its checks,
        # which took most of 14's time
        clang clang-tidy-22 libclang-rt-14-dev
        # a desktop session's bus, and the package that fails without one
        dbus dbus-x11
        # install and package checks
        desktop-file-utils appstream dpkg-dev file
    )
fi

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
