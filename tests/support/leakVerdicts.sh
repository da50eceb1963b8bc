#!/usr/bin/env bash
# The sanitizer run's verdict on the program's own process under an X
# display, where the window's accessibility bridge starts Qt D-Bus's thread:
# the program passes as it is, and with a leak of ours planted in it
# (PLANTED_LIBRARY) it fails, its frame named. HELD_LIBRARY holds Qt D-Bus's
# thread at its end so that Qt's data for it is a leak at exit, every run:
# with full stacks the suppression of Qt D-Bus takes it and the run passes,
# unless a leak of ours is planted beside it; with the fast unwinder the
# stack stops in Qt Core and the run fails.
#
#   leakVerdicts.sh QUORVANE PLANTED_LIBRARY HELD_LIBRARY OUR_DIRECTORY...
set -euo pipefail
# shellcheck source=virtualDisplay.sh
. "$(dirname "$0")/virtualDisplay.sh"
quorvane=$1
planted=$2
held=$3
shift 3
ours=("$@")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'end_virtual_display "$work"' EXIT

start_virtual_display "$work"
unset QT_QPA_PLATFORM

# Starts the program with what it is given before it, waits for its window
# and for the browser module loaded after the first paint, then ends it as
# a session's end would.
cat >"$work/once.sh" <<'ONCE'
#!/usr/bin/env bash
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "$@" >"$home/log" 2>&1 &
app=$!
for _ in $(seq 300); do
    timeout 5 xdotool search --onlyvisible --name '^Quorvane1\.0\.20140801$' >/dev/null 2>&1 && break
    kill -0 "$app" 2>/dev/null || { cat "$home/log" >&2; exit 1; }
    sleep 0.1
done
sleep 3
kill -TERM "$app"
wait "$app"
ONCE
chmod +x "$work/once.sh"

# Each row: the verdict the run must get, the unwinder for allocations (full,
# as the tests that show the window run, or the sanitizers' fast default),
# the libraries preloaded, and what the run is.
#   pass          the run passes
#   pass-dbus     the run passes, Qt D-Bus's suppression having matched
#   fail-planted  the run fails, the report naming our planted frame
#   fail-qtcore   the run fails on a direct leak whose stack stops in Qt Core,
#                 short of Qt D-Bus: the leak the suppression cannot see
rows=(
    "pass|full||the program as it is"
    "fail-planted|full|planted|with a leak of ours planted"
    "fail-qtcore|fast|held|with Qt D-Bus's thread held, fast stacks"
    "pass-dbus|full|held|with Qt D-Bus's thread held"
    "fail-planted|full|held planted|with Qt D-Bus's thread held and a leak of ours planted"
)

fail() {
    echo "$*" >&2
    cat "$work/stderr" >&2
    exit 1
}

# Runs the program once through the sanitizer run, with the unwinder given
# and the libraries given preloaded (ours, built with the sanitizers, so
# before their runtime), and prints the run's exit status.
run() {
    local unwind=$1 status=0
    shift
    local fast=0
    [ "$unwind" = fast ] && fast=1
    rm -f "$work/held"
    ASAN_OPTIONS=fast_unwind_on_malloc=$fast:verify_asan_link_order=0 "$here/run-sanitized.sh" "${ours[@]}" -- \
        "$work/once.sh" env LD_PRELOAD="$*" HELD_THREAD_MARKER="$work/held" "$quorvane" 2>"$work/stderr" || status=$?
    echo "$status"
}

# Prints the first direct leak of the report whose first frame past the
# allocator is in Qt Core and none in Qt D-Bus; fails if there is none.
# shellcheck disable=SC2016 # awk reads the $ fields
qt_core_leak='
function finish() {
    if (direct && first ~ /\/libQt6Core\.so[.0-9]*\+0x/ && !dbus && !found++) printf "%s", block
    direct = 0
}
/^(Direct|Indirect) leak of / { finish(); direct = ($1 == "Direct"); block = $0 "\n"; first = ""; dbus = 0; next }
direct && /^ +#[0-9]+ / {
    block = block $0 "\n"
    if ($0 ~ /libsanitizer\/|\/libasan\.so/) next
    if (first == "") first = $0
    if ($0 ~ /\/libQt6DBus\.so/) dbus = 1
    next
}
direct { finish() }
END { finish(); exit !found }'

for row in "${rows[@]}"; do
    IFS='|' read -r verdict unwind names what <<<"$row"
    libraries=()
    for name in $names; do
        case $name in
        planted) libraries+=("$planted") ;;
        held) libraries+=("$held") ;;
        esac
    done
    status=$(run "$unwind" "${libraries[@]}")
    # A row with the thread held counts only if it was: alive at exit, past
    # Qt Core's key of its data and the sanitizer's record of it.
    if [[ " $names " == *" held "* ]]; then
        [ -s "$work/held" ] || fail "$what: Qt D-Bus's thread was never seen"
        grep -q '^held: ' "$work/held" || fail "$what: $(cat "$work/held")"
    fi
    case $verdict in
    pass*) [ "$status" -eq 0 ] || fail "$what: the run failed" ;;
    *) [ "$status" -ne 0 ] || fail "$what: the run passed" ;;
    esac
    case $verdict in
    pass)
        outcome=passed evidence=''
        ;;
    pass-dbus)
        outcome="passed, Qt D-Bus's suppression matching its leak"
        evidence=$(grep -E '^ +[0-9]+ +[0-9]+ libQt6DBus\.so\.6$' "$work/stderr") ||
            fail "$what: the suppression of Qt D-Bus matched nothing"
        ;;
    fail-planted)
        outcome='failed, as it must'
        evidence=$(grep -m1 -B1 -A3 'plantedLeak' "$work/stderr") || fail "$what: the report does not name its frame"
        ;;
    fail-qtcore)
        outcome="failed on Qt Core's leak, as it must"
        evidence=$(awk "$qt_core_leak" "$work/stderr") || fail "$what: no direct leak whose stack stops in Qt Core"
        ;;
    esac
    echo "$what: $outcome"
    [ ! -s "$work/held" ] || sed 's/^/    /' "$work/held"
    [ -z "$evidence" ] || echo "$evidence"
done
