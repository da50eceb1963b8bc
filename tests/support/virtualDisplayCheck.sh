#!/usr/bin/env bash
# The virtual display the window tests share stays as it is between clients.
# A server that resets when its last client leaves loses what that client
# set on the root window, and drops a client that connects meanwhile.
set -euo pipefail
# shellcheck source=virtualDisplay.sh
. "$(dirname "$0")/virtualDisplay.sh"
work=$(mktemp -d)
trap 'end_virtual_display "$work"' EXIT
start_virtual_display "$work"

# Each round's setter is the only client, and gone before the reader comes.
for round in $(seq 20); do
    xprop -root -f QUORVANE_PROBE 8s -set QUORVANE_PROBE "round $round"
    got=$(xprop -root QUORVANE_PROBE 2>&1) || true
    if [ "$got" != "QUORVANE_PROBE(STRING) = \"round $round\"" ]; then
        echo "round $round: the display lost what its last client set: $got" >&2
        describe_virtual_display
        exit 1
    fi
done
echo "20 rounds: the display kept the root window's property between clients"
