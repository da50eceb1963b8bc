#!/usr/bin/env bash
# The sanitizer run's verdict on reports of known shapes: each row's report
# is written where the run tells the sanitizers to write theirs, by a
# stand-in for a test, and the run must pass or fail as the row says.
#
#   leakJudgeCheck.sh RUN_SANITIZED
set -euo pipefail
run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

engine=/lib/x86_64-linux-gnu/libQt6WebEngineCore.so.6
core=/lib/x86_64-linux-gnu/libQt6Core.so.6
ours=/src/quorvane
new='#0 0x7f0000000001 in operator new(unsigned long) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:95'

# Writes one report: a leak of KIND whose stack, below the allocator, is the
# frames given, innermost first.
# shellcheck disable=SC2317 # called through row
leak() {
    local kind=$1 i=1
    shift
    printf '==1==ERROR: LeakSanitizer: detected memory leaks\n\n%s leak of 136 byte(s) in 1 object(s) allocated from:\n    %s\n' "$kind" "$new"
    for frame in "$@"; do
        printf '    #%d 0x7f00000%05d %s\n' "$i" "$i" "$frame"
        i=$((i + 1))
    done
    printf '\nSUMMARY: AddressSanitizer: 136 byte(s) leaked in 1 allocation(s).\n'
}
inEngine="($engine+0xb7c341)"
load="in QtWebEngineCore::WebContentsAdapter::load(QUrl const&) ($engine+0xc20f0f)"
otherCall="in QWebEnginePage::setWebChannel(QWebChannel*) ($engine+0xc30000)"
fromOurs="in WebEngineBrowser::loadRequested() $ours/browser/webengine/WebEngineBrowser.cpp:214"
fromQt="in QThread::exec() ($core+0x9a1b2)"

# Each row: the verdict, what the report is, and the report.
failed=0
row() {
    local verdict=$1 what=$2 status=0
    shift 2
    "$@" >"$work/report"
    # The stand-in test writes the report where the sanitizers would.
    # shellcheck disable=SC2016 # expanded by the stand-in
    "$run" "$ours" -- sh -c 'log=${ASAN_OPTIONS##*log_path=}; cp "$1" "${log%%:*}.$$"' sh "$work/report" \
        >/dev/null 2>&1 || status=$?
    local got=pass
    [ "$status" -eq 0 ] || got=fail
    if [ "$got" != "$verdict" ]; then
        echo "FAIL: $what: the run gave $got, not $verdict" >&2
        failed=1
    else
        echo "ok: $what ($got)"
    fi
}

row pass "a leak inside the engine, on a thread of its own" leak Direct "$inEngine" "$fromQt"
row fail "a leak inside the engine, entered from our code" leak Direct "$inEngine" "$otherCall" "$fromOurs"
row pass "a leak inside a load our code asked for" leak Direct "$inEngine" "$load" "$fromOurs"
row pass "a leak made by the load call itself" leak Direct "$load" "$fromOurs"
row fail "a leak of our own" leak Direct "$fromOurs" "$fromQt"
row fail "a leak of our own under a load of the engine's" leak Direct "$fromOurs" "$load" "$fromOurs"
row pass "what an unloaded library left, held by another leak" leak Indirect "(<unknown module>)" "$fromQt"
row fail "a direct leak of an unloaded library" leak Direct "(<unknown module>)" "$fromQt"
row fail "an AddressSanitizer error" printf '==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n'
exit "$failed"
