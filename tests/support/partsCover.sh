#!/usr/bin/env bash
# A test file run as several ctest entries, each naming its test functions:
# fails when one of the file's functions is named in none of them, so that
# a function added to the file cannot go unrun.
#   partsCover.sh TEST FUNCTION...
set -euo pipefail
test=$1
shift
named=" $* "
# Only the names are asked for: what a sanitizer build leaks at that exit is no verdict.
listed=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$test" -functions)
missing=()
while read -r line; do
    function=${line%"()"}
    [ -n "$function" ] || continue
    case "$named" in
        *" $function "*) ;;
        *) missing+=("$function") ;;
    esac
done <<<"$listed"
[ -n "$listed" ] || { echo "$test listed no test functions" >&2; exit 1; }
if [ ${#missing[@]} -ne 0 ]; then
    echo "named in none of the file's ctest entries: ${missing[*]}" >&2
    exit 1
fi
