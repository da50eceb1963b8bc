#!/usr/bin/env bash
# Runs one engine or window test of a sanitizer build and fails on any report
# from AddressSanitizer, UndefinedBehaviorSanitizer or LeakSanitizer, in the
# test or in a process it starts.
#
#   run-sanitized.sh OUR_DIRECTORY... -- TEST [ARGUMENT...]
#
# Frames of code under an OUR_DIRECTORY (the source and build trees) are ours.
# Leaks made inside libraries that never call our code are suppressed in
# lsan.supp beside this script. The engine's library does call our code
# (signals, script callbacks, request interception), and LeakSanitizer
# matches a suppression against every frame of a stack, so suppressing it
# there would hide leaks made by our own slots. Its leaks are judged here
# instead: one passes only when the engine's own code allocated it.
set -uo pipefail

ours=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    ours+=("$1")
    shift
done
shift
here=$(cd "$(dirname "$0")" && pwd)

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# Reports go to files, so that those of the processes a test starts are seen
# too. The engine deletes an object through a base of another size on every
# page teardown (inside WebContentsAdapter's destructor), and that check has
# no suppression by library: it stays on for the core's tests only. An error
# aborts; leaks leave the exit status alone, to be judged below.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0:abort_on_error=1:log_path=$reports/report"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}exitcode=0:suppressions=$here/lsan.supp"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1"

"$@"
status=$?

# Prints the leaks of one report that are not the engine's own and exits 1 if
# there are any. A leak is the engine's when the first frame past the
# allocator is in its library and the engine was not entered from our code
# there, or was entered through a call that hands nothing back: a load's
# navigation is the engine's to end, and a page of ours left alive shows as
# a leak of its own. A library unloaded before the check shows as an
# unknown module; only a system one is (our browser module stays loaded),
# and what it left is held by another leak, so such indirect leaks pass too.
# shellcheck disable=SC2016 # awk reads the $ fields
judge='
function ours(frame,    i) {
    # Our binaries carry templates from the system headers; the system
    # libraries carry no source paths.
    if (index(frame, "/usr/include/")) return 1
    for (i in dirs) if (index(frame, dirs[i])) return 1
    return 0
}
# The library a frame is in: its path, "?" when unknown, "" when the frame
# names a source file instead.
function library(frame) {
    if (match(frame, /\([^()]*\+0x[0-9a-f]+\)$/))
        return substr(frame, RSTART + 1, RLENGTH - 2)
    return frame ~ /\(<unknown module>\)$/ ? "?" : ""
}
function engine(lib) { return lib ~ /\/libQt6WebEngineCore\.so[.0-9]*\+0x/ }
function handsNothingBack(frame) { return index(frame, " in QtWebEngineCore::WebContentsAdapter::load(") > 0 }
function finish() {
    if (kind == "") return
    if (passes) {
        passed += objects; bytes += size
    } else {
        if (!rejected++) printf "sanitizers: leaks of process %s not made inside the engine:\n", pid > "/dev/stderr"
        printf "%s\n", block > "/dev/stderr"
    }
    kind = ""
}
BEGIN { split(ourdirs, dirs, "\n") }
/^(Direct|Indirect) leak of / {
    finish()
    kind = $1; size = $4; objects = $7; block = $0 "\n"; frames = 0
    next
}
kind != "" && /^ +#[0-9]+ / {
    block = block $0 "\n"
    if ($0 ~ /libsanitizer\/|\/libasan\.so/) next
    lib = library($0)
    if (frames++ == 0) {
        inside = engine(lib)
        handedNothing = 0
        passes = inside || (lib == "?" && kind == "Indirect")
    } else if (inside && !engine(lib)) {
        inside = 0
        if (ours($0) && !handedNothing) passes = 0
    }
    if (inside && handsNothingBack($0)) handedNothing = 1
    next
}
kind != "" && /^$/ { finish() }
END {
    finish()
    if (passed) printf "sanitizers: let through %d allocation(s), %d bytes, leaked inside the engine or an unloaded library\n", passed, bytes
    exit (rejected > 0)
}'

failed=0
for report in "$reports"/report.*; do
    [ -e "$report" ] || continue
    if grep -qE 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error:' "$report"; then
        cat "$report" >&2
        failed=1
    elif grep -q 'ERROR: LeakSanitizer' "$report"; then
        awk -v pid="${report##*.}" -v ourdirs="$(printf '%s\n' "${ours[@]}")" "$judge" "$report" || failed=1
    else
        cat "$report" >&2
    fi
done

[ "$status" -ne 0 ] && exit "$status"
exit "$failed"
