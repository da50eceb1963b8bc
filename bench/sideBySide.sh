#!/bin/bash
# The Chromium binding against a Puppeteer script driving the same browser,
# on the same pages of one local server, in turns:
#
#   bench/sideBySide.sh [BUILD [ROUNDS]]
#
# Each round runs the program (its real window, bench_sidebyside --window),
# its binding alone (--binding) and the script with the program's switches
# and with Puppeteer's own, each in a process of its own, in an order that turns round from one round to the
# next; then prints every side's figures, their means over the rounds and
# the ratios Quorvane / Puppeteer. Pin it to your cores with taskset: every
# side and the server inherit them.
#
# Installs puppeteer-core into bench/puppeteer from its lockfile the first
# time (npm ci); nothing else installs it.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
tool=$build/bin/bench_sidebyside
script=$here/puppeteer/lookups.mjs

[ -x "$tool" ] || { echo "no $tool: build with -DBUILD_TESTING=ON" >&2; exit 1; }
if [ ! -d "$here/puppeteer/node_modules/puppeteer-core" ]; then
    (cd "$here/puppeteer" && npm ci --no-audit --no-fund --ignore-scripts >&2)
fi

work=$(mktemp -d)
server=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$server" ] && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server runs until its standard input, held open here, closes.
mkfifo "$work/hold" "$work/setup"
"$tool" --serve <"$work/hold" >"$work/setup" &
server=$!
exec 3>"$work/hold"
read -r setup <"$work/setup"
export SIDE_SETUP=$setup SIDE_MEMORY_TOOL=$tool
port=$(printf '%s' "$setup" | sed -n 's/.*"port":\([0-9]*\).*/\1/p')

sides=(window binding puppeteer-ours puppeteer-defaults)
runSide() {
    case $1 in
        window | binding) SIDE_STARTED_NS=$(date +%s%N) exec "$tool" "--$1" "$port" ;;
        puppeteer-ours) SIDE_STARTED_NS=$(date +%s%N) exec node "$script" ours ;;
        puppeteer-defaults) SIDE_STARTED_NS=$(date +%s%N) exec node "$script" defaults ;;
    esac
}

for ((round = 1; round <= rounds; ++round)); do
    for ((i = 0; i < ${#sides[@]}; ++i)); do
        side=${sides[(i + round - 1) % ${#sides[@]}]}
        echo "round $round: $side..." >&2
        (runSide "$side") >"$work/$side.$round" || { echo "$side failed in round $round" >&2; exit 1; }
    done
done

for side in "${sides[@]}"; do
    for ((round = 1; round <= rounds; ++round)); do
        sed "s/^/$side $round /" "$work/$side.$round"
    done
done | awk -v rounds="$rounds" '
function mib(k) { return k / 1024 }
{
    side = $1
    if ($3 == "first-line") first[side] += $4 / rounds
    else if ($3 == "memory") { total[side, $4] += $5 / rounds; self[side, $4] += $6 / rounds; procs[side, $4] = $7 }
    else if ($3 == "process") { kind[side, $4, $5] += $6 / rounds; count[side, $4, $5] = $7; kinds[side, $4] = kinds[side, $4] " " $5 }
    else if ($3 == "latency") { median[side, $4] += $6 / rounds; p95[side, $4] += $7 / rounds; runs[$4] = $5 }
    if ($3 == "first-line") rows[side] = rows[side] sprintf(" %.0f", $4)
    if ($3 == "memory" && $4 == 1) at1[side] = at1[side] sprintf(" %.1f", mib($5))
    if ($3 == "memory" && $4 == 200) at200[side] = at200[side] sprintf(" %.1f", mib($5))
}
END {
    n = split("window binding puppeteer-ours puppeteer-defaults", names, " ")
    printf "Means of %d rounds. Start: from the side'\''s start to its first line, ms. Memory: total PSS, MiB,\n", rounds
    printf "of the side'\''s process and every process under it, 2 s after the last lookup.\n"
    printf "  %-20s %10s %10s %10s %10s %8s %8s\n", "side", "start", "after 1", "after 50", "after 200", "own@1", "procs@1"
    for (i = 1; i <= n; ++i) {
        s = names[i]
        printf "  %-20s %10.0f %10.1f %10.1f %10.1f %8.1f %8d\n", s, first[s], mib(total[s, 1]), mib(total[s, 50]),
            mib(total[s, 200]), mib(self[s, 1]), procs[s, 1]
    }
    printf "\nEach round (start ms; after 1; after 200)\n"
    for (i = 1; i <= n; ++i)
        printf "  %-20s%s;%s;%s\n", names[i], rows[names[i]], at1[names[i]], at200[names[i]]
    printf "\nLatency, query to line, ms (median / p95), %d runs each\n", runs["heavy-alternating"]
    printf "  %-20s %15s %15s %15s %15s\n", "side", "heavy in turns", "floor in turns", "heavy in a row", "floor in a row"
    for (i = 1; i <= n; ++i) {
        s = names[i]
        printf "  %-20s", s
        split("heavy-alternating floor-alternating heavy-back-to-back floor-back-to-back", cases, " ")
        for (c = 1; c <= 4; ++c)
            printf " %7.1f/%7.1f", median[s, cases[c]], p95[s, cases[c]]
        printf "\n"
    }
    printf "\nWhere it goes after 1 and 200 lookups, PSS MiB by process (count)\n"
    for (i = 1; i <= n; ++i) {
        s = names[i]
        split("1 200", points, " ")
        for (p = 1; p <= 2; ++p) {
            line = ""
            split(kinds[s, points[p]], ks, " ")
            delete seen
            for (k in ks) {
                if (ks[k] in seen) continue
                seen[ks[k]] = 1
                line = line sprintf(", %s %.1f%s", ks[k], mib(kind[s, points[p], ks[k]]),
                    count[s, points[p], ks[k]] > 1 ? " (" count[s, points[p], ks[k]] ")" : "")
            }
            if (s == "window" || s == "binding") line = sprintf(", program %.1f", mib(self[s, points[p]])) line
            printf "  %-20s after %3d: %s\n", s, points[p], substr(line, 3)
        }
    }
    printf "\nQuorvane / Puppeteer (the window; the binding alone in brackets)\n"
    for (i = 3; i <= n; ++i) {
        o = names[i]
        printf "  against %-20s memory after 1: %.3f (%.3f; goal <= 0.9)  after 200: %.3f (%.3f)  start: %.3f (%.3f)\n", o,
            total["window", 1] / total[o, 1], total["binding", 1] / total[o, 1],
            total["window", 200] / total[o, 200], total["binding", 200] / total[o, 200],
            first["window"] / first[o], first["binding"] / first[o]
    }
}'
