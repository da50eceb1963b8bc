#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh --tests

# The engines cannot start their sandbox as root; opting out must be explicit.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# The default build, the Chromium binding: every test, the window tests and
# the end-to-end run of the binary among them, then the install and package.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON \
    -DBUILD_TESTING=ON -DQUORVANE_BROWSER=chromium
cmake --build build
ctest --test-dir build --output-on-failure
tools/package-check.sh build
# The first command of the README, as on a machine without a display.
tools/run-check.sh

# Both bindings, everything under AddressSanitizer and UndefinedBehaviorSanitizer:
# the engine tests over each binding, the window over the one it picks.
# tests/support/run-sanitized.sh judges the engines' leaks.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_CORE_ONLY=OFF \
    -DBUILD_TESTING=ON -DQUORVANE_BROWSER=both \
    -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON -DQUORVANE_BENCHMARKS=OFF
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure

# The fuzz targets (clang, ASan, UBSan) for a fixed number of inputs, then clang-tidy over our sources.
tools/fuzz.sh
tools/tidy.sh
