#!/bin/sh
# Fails when the given program brings in the geocoding tables at start-up:
# through its own dynamic links or any library they pull in, or copied in
# from the static archives.
set -eu
program=$1

[ -x "$program" ] || { echo "no program at $program"; exit 2; }

found=$(ldd "$program" | grep -E -o 'lib(geocoding|phonenumber)\.so[.0-9]*' | sort -u || true)
if [ -n "$found" ]; then
    echo "$program links" $found
    exit 1
fi
if nm -C --defined-only "$program" 2>/dev/null \
        | grep -E -q ' [A-Za-z] i18n::phonenumbers::PhoneNumber(Util|OfflineGeocoder)::'; then
    echo "$program holds libphonenumber's code"
    exit 1
fi
echo "$program links neither libgeocoding nor libphonenumber"
