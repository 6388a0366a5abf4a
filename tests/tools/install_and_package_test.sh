#!/usr/bin/env bash
# The tool as installed: `cmake --install` into a scratch prefix, and the
# Debian package that CPack builds, checked with lintian (no errors) and
# unpacked with dpkg-deb. Each must run `kestrovan --version` (which fails
# when the library is not found) and the README's example from where it
# was put, with nothing of the build tree on its search path.
#   install_and_package_test.sh install|package BUILD_DIR SOURCE_DIR
set -euo pipefail
what=$1
build=$2
source=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrovan-$what-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Runs the installed tool found under Root: its version, then the example
# mix with the vocal removed, which must come out as long as it went in.
check_tree() {
    local root=$1
    local tool="$root/usr/bin/kestrovan"
    [ -x "$tool" ] || tool="$root/bin/kestrovan"
    local docs="$root/usr/share/doc/kestrovan"
    [ -d "$docs" ] || docs="$root/share/doc/kestrovan"
    env -u LD_LIBRARY_PATH "$tool" --version
    env -u LD_LIBRARY_PATH "$tool" "$docs/example.flac" "$scratch/karaoke.flac"
    local frames
    frames=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$scratch/karaoke.flac")
    local expected
    expected=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$docs/example.flac")
    if [ "$frames" != "$expected" ]; then
        echo "the example came out with $frames frames instead of $expected" >&2
        exit 1
    fi
    # Without its library the tool says so and fails.
    mv "$(dirname "$tool")/../lib/kestrovan" "$scratch/moved"
    if env -u LD_LIBRARY_PATH "$tool" --version 2>"$scratch/err"; then
        echo "--version succeeded without the library" >&2
        exit 1
    fi
    grep -q "cannot load the effect library" "$scratch/err"
    mv "$scratch/moved" "$(dirname "$tool")/../lib/kestrovan"
}

case "$what" in
install)
    cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
    check_tree "$scratch/prefix"
    ;;
package)
    (cd "$build" && cpack -G DEB -B "$scratch/cpack" >/dev/null)
    deb=$(ls "$scratch"/cpack/kestrovan_*.deb)
    dpkg-deb -c "$deb" | tee "$scratch/listing"
    dpkg-deb -f "$deb" Depends
    # What the package must hold: the tool, its library, the docs, and what
    # this build made of the man page, the help page and the LV2 bundles.
    expect() {
        grep -q " \./$1\$" "$scratch/listing" || { echo "the package lacks $1" >&2; exit 1; }
    }
    expect usr/bin/kestrovan
    expect usr/lib/kestrovan/libKestrovanX20B.so
    expect usr/share/doc/kestrovan/copyright
    expect usr/share/doc/kestrovan/example.flac
    if [ -f "$build/bin/kestrovan.1" ]; then expect usr/share/man/man1/kestrovan.1.gz; fi
    if [ -f "$build/bin/Kestrovan.htm" ]; then expect usr/share/doc/kestrovan/Kestrovan.htm; fi
    find "$build" -maxdepth 3 -type d -name '*.lv2' -not -path '*/_CPack_Packages/*' >"$scratch/bundles"
    while read -r bundle; do
        expect "usr/lib/lv2/$(basename "$bundle")/manifest.ttl"
        if [ -f "$bundle/Kestrovan.htm" ]; then expect "usr/lib/lv2/$(basename "$bundle")/Kestrovan.htm"; fi
    done <"$scratch/bundles"
    # The description reads as wrapped text: no line of it indented further,
    # which apt would show verbatim.
    if dpkg-deb -f "$deb" Description | grep -q '^  '; then
        echo "the package description has lines that apt shows verbatim" >&2
        exit 1
    fi
    # The module's private folder is no business of ldconfig's.
    dpkg-deb --control "$deb" "$scratch/control"
    if grep -qs ldconfig "$scratch"/control/preinst "$scratch"/control/postinst "$scratch"/control/prerm \
        "$scratch"/control/postrm; then
        echo "the package's scripts run ldconfig" >&2
        exit 1
    fi
    # lintian prints errors as "E:"; warnings and notes are allowed.
    lintian --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1 || true
    cat "$scratch/lintian"
    if grep -q '^E:' "$scratch/lintian"; then
        echo "lintian reports errors" >&2
        exit 1
    fi
    dpkg-deb -x "$deb" "$scratch/unpacked"
    check_tree "$scratch/unpacked"
    ;;
*)
    echo "usage: $0 install|package BUILD_DIR SOURCE_DIR" >&2
    exit 2
    ;;
esac
echo "$what: ok"
