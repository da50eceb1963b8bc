#!/bin/bash
# The Chromium binding against a Puppeteer and a Playwright script driving
# the same browser, on the same pages of one local server, in turns:
#
#   bench/sideBySide.sh [BUILD [ROUNDS]]
#
# Each round runs the program (its real window, bench_sidebyside --window),
# its binding alone (--binding), each script with the program's switches and
# with its library's own, and the engine's floor (a bare Page.navigate to the
# load event and one text read, nothing intercepted), each in a process of
# its own, in an order that turns round from one round to the next; then
# prints every side's figures, their medians over the rounds, the ratios
# Quorvane / each script and every side's latency over the floor's. Pin it
# to your cores with taskset: every side and the server inherit them.
#
# Installs puppeteer-core into bench/puppeteer and playwright-core into
# bench/playwright from their lockfiles the first time (npm ci); nothing
# else installs them.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
tool=$build/bin/bench_sidebyside

[ -x "$tool" ] || { echo "no $tool: build with -DBUILD_TESTING=ON" >&2; exit 1; }
for driver in puppeteer playwright; do
    if [ ! -d "$here/$driver/node_modules/$driver-core" ]; then
        (cd "$here/$driver" && npm ci --no-audit --no-fund --ignore-scripts >&2)
    fi
done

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

# The summary below names the same sides.
sides=(window binding puppeteer-ours puppeteer-defaults playwright-ours playwright-defaults engine-floor)
runSide() {
    case $1 in
        window | binding) SIDE_STARTED_NS=$(date +%s%N) exec "$tool" "--$1" "$port" ;;
        puppeteer-* | playwright-*)
            SIDE_STARTED_NS=$(date +%s%N) exec node "$here/${1%%-*}/lookups.mjs" "${1#*-}" ;;
        engine-floor) SIDE_STARTED_NS=$(date +%s%N) exec node "$here/puppeteer/lookups.mjs" floor ;;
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
done >"$work/figures"
# SIDE_FIGURES names a file to keep every side's lines in, as the summary reads them.
[ -z "${SIDE_FIGURES:-}" ] || cp "$work/figures" "$SIDE_FIGURES"
awk -v rounds="$rounds" -v sides="${sides[*]}" '
function mib(k) { return k / 1024 }
# The median of the n values v[1..n].
function median(v, n,    i, j, t) {
    for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
# The median over the rounds of a / b, each taken within one round.
function ratio(a, b, what,    r, v) {
    for (r = 1; r <= rounds; ++r) v[r] = fig[a, r, what] / fig[b, r, what]
    return median(v, rounds)
}
function med(side, what,    r, v) {
    for (r = 1; r <= rounds; ++r) v[r] = fig[side, r, what]
    return median(v, rounds)
}
{
    side = $1; round = $2
    if ($3 == "first-line") fig[side, round, "start"] = $4
    else if ($3 == "memory") {
        fig[side, round, "pss" $4] = mib($5); fig[side, round, "own" $4] = mib($6)
        fig[side, round, "procs" $4] = $7; fig[side, round, "anonymous" $4] = mib($8)
    } else if ($3 == "process") {
        fig[side, round, $5 "@" $4] = mib($6); n[side, $5 "@" $4] = $7
        if (!((side, $4, $5) in seen)) { seen[side, $4, $5] = 1; kinds[side, $4] = kinds[side, $4] " " $5 }
    } else if ($3 == "latency") {
        fig[side, round, $4 " median"] = $6; fig[side, round, $4 " p95"] = $7; runs = $5
    }
}
END {
    ns = split(sides, names, " ")
    # The floor measures latency alone: the other sides are names[1..full].
    floor = names[ns]; full = ns - 1
    printf "Medians of %d rounds. Start: from the side'\''s start to its first line, ms. Memory, MiB, 2 s after the\n", rounds
    printf "last lookup, of the side'\''s process and every process under it: total PSS, and the part of it that is\n"
    printf "no file'\''s (anon.: a file'\''s pages are shared out among every process on the machine that maps them).\n"
    printf "  %-20s %7s %9s %9s %9s %8s %6s %10s %10s\n", "side", "start", "PSS@1", "PSS@50", "PSS@200", "own@1",
        "procs", "anon.@1", "anon.@200"
    for (i = 1; i <= full; ++i) {
        s = names[i]
        printf "  %-20s %7.0f %9.1f %9.1f %9.1f %8.1f %6d %10.1f %10.1f\n", s, med(s, "start"), med(s, "pss1"),
            med(s, "pss50"), med(s, "pss200"), med(s, "own1"), med(s, "procs1"), med(s, "anonymous1"), med(s, "anonymous200")
    }
    printf "\nEach round: start ms; PSS after 1; PSS after 200\n"
    for (i = 1; i <= full; ++i) {
        s = names[i]; a = ""; b = ""; c = ""
        for (r = 1; r <= rounds; ++r) {
            a = a sprintf(" %.0f", fig[s, r, "start"]); b = b sprintf(" %.1f", fig[s, r, "pss1"])
            c = c sprintf(" %.1f", fig[s, r, "pss200"])
        }
        printf "  %-20s%s;%s;%s\n", s, a, b, c
    }
    printf "\nLatency, query to line, ms (median / p95 of %d runs, median over the rounds)\n", runs
    printf "  %-20s %15s %15s %15s %15s\n", "side", "heavy in turns", "floor in turns", "heavy in a row", "floor in a row"
    split("heavy-alternating floor-alternating heavy-back-to-back floor-back-to-back", cases, " ")
    for (i = 1; i <= ns; ++i) {
        s = names[i]
        printf "  %-20s", s
        for (c = 1; c <= 4; ++c)
            printf " %7.1f/%7.1f", med(s, cases[c] " median"), med(s, cases[c] " p95")
        printf "\n"
    }
    printf "\nLatency over the engine'\''s floor, median / the floor'\''s median, taken within a round, median over the rounds\n"
    printf "  %-20s %15s %15s %15s %15s\n", "side", "heavy in turns", "floor in turns", "heavy in a row", "floor in a row"
    for (i = 1; i < ns; ++i) {
        s = names[i]
        printf "  %-20s", s
        for (c = 1; c <= 4; ++c)
            printf " %15.3f", ratio(s, floor, cases[c] " median")
        printf "\n"
    }
    printf "\nWhere it goes after 1 and 200 lookups, PSS MiB by process (count)\n"
    for (i = 1; i <= full; ++i) {
        s = names[i]
        for (p = 1; p <= 200; p += 199) {
            line = (s == "window" || s == "binding") ? sprintf(", program %.1f", med(s, "own" p)) : ""
            k = split(kinds[s, p], ks, " ")
            for (j = 1; j <= k; ++j)
                line = line sprintf(", %s %.1f%s", ks[j], med(s, ks[j] "@" p), n[s, ks[j] "@" p] > 1 ? " (" n[s, ks[j] "@" p] ")" : "")
            printf "  %-20s after %3d: %s\n", s, p, substr(line, 3)
        }
    }
    printf "\nQuorvane / each script, each ratio taken within a round, median over the rounds\n"
    printf "(the program'\''s window; the binding alone in brackets)\n"
    for (i = 3; i <= full; ++i) {
        o = names[i]
        printf "  against %s\n", o
        printf "    PSS after 1      %.3f (%.3f)   goal <= 0.9\n", ratio("window", o, "pss1"), ratio("binding", o, "pss1")
        printf "    PSS after 200    %.3f (%.3f)\n", ratio("window", o, "pss200"), ratio("binding", o, "pss200")
        printf "    anon. after 1    %.3f (%.3f)\n", ratio("window", o, "anonymous1"), ratio("binding", o, "anonymous1")
        printf "    anon. after 200  %.3f (%.3f)\n", ratio("window", o, "anonymous200"), ratio("binding", o, "anonymous200")
        printf "    start            %.3f (%.3f)\n", ratio("window", o, "start"), ratio("binding", o, "start")
    }
}' "$work/figures"
