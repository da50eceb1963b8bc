#!/usr/bin/env bash
# Renders the hand-drawn SVG icon into the PNG sizes that are committed under
# packaging/icons/, so that building never needs the renderer.
# Run after editing the SVG; needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."

id=example.quorvane.Quorvane
svg=packaging/icons/$id.svg
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }

for size in 16 32 48 64 128 256; do
    mkdir -p "packaging/icons/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" -o "packaging/icons/${size}x${size}/$id.png" "$svg"
done
echo "rendered $svg"
