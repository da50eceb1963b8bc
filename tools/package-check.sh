#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` produce from a configured,
# built BUILD_DIR: validates the desktop entry and AppStream metainfo, builds
# the .deb and checks its contents and control fields. Exits non-zero on any failure.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
[ -f "$build/CMakeCache.txt" ] || { echo "$build is not a configured build directory" >&2; exit 2; }

id=example.quorvane.Quorvane
sizes=(16 32 48 64 128 256)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 2; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Paths as installed under /usr, without the leading slash.
expected=(
    usr/bin/quorvane
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/$id.png"); done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# --- cmake --install into a temporary DESTDIR ---------------------------------
root=$stage/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$stage/install.log" 2>&1 \
    || { cat "$stage/install.log" >&2; fail "cmake --install"; }

for f in "${expected[@]}"; do
    [ -f "$root/$f" ] && pass "installed /$f" || fail "not installed: /$f"
done
[ -x "$root/usr/bin/quorvane" ] || fail "/usr/bin/quorvane is not executable"

for s in "${sizes[@]}"; do
    png=$root/usr/share/icons/hicolor/${s}x${s}/apps/$id.png
    [ -f "$png" ] || continue
    file -b "$png" | grep -q "^PNG image data, $s x $s," \
        && pass "${s}x${s} icon is a ${s}x${s} PNG" \
        || fail "${s}x${s} icon is: $(file -b "$png")"
done

desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" && pass "desktop-file-validate" || fail "desktop-file-validate"
    # The entry must name what is installed next to it.
    grep -qx "Icon=$id" "$desktop" && pass "Icon=$id" || fail "desktop entry Icon is not $id"
    grep -qx "Exec=quorvane" "$desktop" && pass "Exec=quorvane" || fail "desktop entry Exec is not quorvane"
    grep -qx "Categories=Utility;Network;" "$desktop" || fail "desktop entry Categories is not Utility;Network;"
    # CJK ideographs start with a lead byte from E4 to E9 in UTF-8.
    LC_ALL=C grep -Eq $'^Comment(\\[zh_CN\\])?=.*[\xe4-\xe9]' "$desktop" || fail "desktop entry has no Chinese Comment"
fi
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" && pass "appstreamcli validate" || fail "appstreamcli validate"
    # The installed tree: the launchable desktop entry must be found beside the metainfo.
    appstreamcli validate-tree --no-net "$root" && pass "appstreamcli validate-tree" || fail "appstreamcli validate-tree"
    grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
    grep -q "<release version=\"$version\"" "$metainfo" \
        && pass "metainfo lists release $version" || fail "metainfo has no release $version"
fi

# --- cpack -G DEB -------------------------------------------------------------
rm -f "$build"/quorvane_*.deb
(cd "$build" && cpack -G DEB) >"$stage/cpack.log" 2>&1 || { cat "$stage/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$build"/quorvane_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack left no single quorvane_*.deb in $build"
else
    deb=${debs[0]}
    pass "built $(basename "$deb")"

    dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$stage/contents"
    for f in "${expected[@]}"; do
        grep -qx "$f" "$stage/contents" && pass "package holds /$f" || fail "package lacks /$f"
    done

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = quorvane ] && pass "Package: quorvane" || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] && pass "Version: $version" || fail "Version is '$(field Version)', project is $version"
    [ -n "$(field Maintainer)" ] && pass "Maintainer: $(field Maintainer)" || fail "no Maintainer"
    [ -n "$(field Description)" ] && pass "Description present" || fail "no Description"
    depends=$(field Depends)
    echo "Depends: $depends"
    # A build's bindings decide what the package needs: Chromium, Qt WebEngine or both.
    modules=$(sed -n 's/^QUORVANE_BROWSER:STRING=//p' "$build/CMakeCache.txt")
    if [ "$modules" != webengine ]; then
        grep -Eq '(^|, )chromium \| chromium-browser' <<<"$depends" && pass "Depends on a Chromium browser" \
            || fail "Depends lacks chromium"
        grep -q 'usr/lib/x86_64-linux-gnu/quorvane/quorvane-chromium.so\|quorvane/quorvane-chromium.so' "$stage/contents" \
            && pass "package holds the Chromium module" || fail "package lacks the Chromium module"
    fi
    if [ "$modules" = chromium ]; then
        grep -q 'libqt6webengine' <<<"$depends" && fail "Depends names Qt WebEngine: $depends" \
            || pass "Depends names no Qt WebEngine library"
    else
        grep -Eq '(^|, )libqt6webenginecore6 ' <<<"$depends" && pass "Depends on the Qt WebEngine library" \
            || fail "Depends lacks libqt6webenginecore6"
    fi
    grep -q 'quorvane/quorvane-geocoder.so' "$stage/contents" && pass "package holds the geocoder module" \
        || fail "package lacks the geocoder module"
    grep -q 'libgeocoding' <<<"$depends" && pass "Depends on the geocoder's library" \
        || fail "Depends lacks libgeocoding"
    grep -q 'fonts-noto-cjk' <<<"$depends, $(field Recommends)" && pass "depends on a CJK font" \
        || fail "neither Depends nor Recommends names fonts-noto-cjk"
    grep -Eq '(^|, )qt6-translations-l10n($|,| )' <<<"$depends" && pass "Depends on Qt's translations" \
        || fail "Depends lacks qt6-translations-l10n"
    grep -Eq '(^|, )qt6-wayland($|,| )' <<<"$(field Recommends)" && pass "Recommends Qt's Wayland platform" \
        || fail "Recommends lacks qt6-wayland"

    # The packaged binary must not look for libraries in the build tree.
    dpkg-deb -x "$deb" "$stage/deb"
    runpath=$(readelf -d "$stage/deb/usr/bin/quorvane" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
    case "$runpath" in
        *"$build"*) fail "packaged binary's run path points into the build tree: $runpath" ;;
        *) pass "run path free of the build tree" ;;
    esac
fi

if [ "$failures" -ne 0 ]; then
    echo "package check: $failures failure(s)" >&2
    exit 1
fi
echo "package check: all passed"
