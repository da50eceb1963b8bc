#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh

# The engine cannot start its sandbox as root; opting out must be explicit.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure
tools/package-check.sh build

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer;
# tests/support/run-sanitized.sh judges the engine's leaks. The core-only
# switch is given: an older build-sanitize had it on.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_CORE_ONLY=OFF \
    -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON -DQUORVANE_BENCHMARKS=OFF
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure

# Both fuzz targets (clang, ASan, UBSan) for a bounded time, then clang-tidy over our sources.
tools/fuzz.sh 60
tools/tidy.sh
