#!/bin/sh
# run_with_display.sh WINE PROGRAM [ARGS...]
# Runs a Windows test program under Wine where it can make real windows.
#
# Wine makes windows only on an X display. With DISPLAY set (a desktop) the
# program just runs. Otherwise a private Xvfb server (Debian package xvfb) is
# started for this one run and stopped after it; without Xvfb the program
# runs as it is, and its tests that need windows skip.
#
# The run gets a Wine prefix of its own, made on first use: a Wine session
# whose first process had no display can make no windows for as long as it
# lasts, and the other Windows tests share the default prefix without one.
# Runs in that prefix take turns (a lock), each with a fresh session on its
# own display, so that no session outlives the display it was started on.
#
# Wine draws a missing face such as "MS Sans Serif" in the first stand-in it
# finds installed, so what the windows look like depends on the machine's
# fonts: Liberation (on most desktops) and URW's base 35 (which Ghostscript
# brings) are the families that change it. KESTROVAN_FONT_SETUP chooses the
# fonts of a run:
#   (unset)                     the machine's fonts;
#   without-liberation          the machine's fonts less Liberation;
#   without-urw                 the machine's fonts less URW's;
#   without-liberation-and-urw  the machine's fonts less both;
# each setup but the first in a Wine prefix of its own (a prefix remembers
# every font it has seen), also on a desktop.
# Wine reads every font in the folders that fontconfig names, whatever the
# configuration rejects, so a family is hidden by a private fontconfig
# whose one folder holds links to all the other fonts; it keeps the
# machine's rules (Wine asks fontconfig which installed face stands in for
# a missing one).
# KESTROVAN_HIDDEN_FACES tells the program the families that the setup
# hides, separated by commas, so that it can tell whether they stayed hidden.
prefix="${KESTROVAN_DISPLAY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrovan/wine-display}"
liberation='Liberation '
urw='Nimbus |URW |C059|P052|Z003|D050000L|Standard Symbols'
case "${KESTROVAN_FONT_SETUP:-}" in
    "") hidden= ;;
    without-liberation) hidden="$liberation" ;;
    without-urw) hidden="$urw" ;;
    without-liberation-and-urw) hidden="$liberation|$urw" ;;
    *)
        echo "run_with_display.sh: no font setup named '$KESTROVAN_FONT_SETUP'" >&2
        exit 2
        ;;
esac
if [ -n "${KESTROVAN_FONT_SETUP:-}" ]; then
    prefix="$prefix-$KESTROVAN_FONT_SETUP"
fi

# Runs in one prefix take turns.
take_prefix() {
    mkdir -p "$(dirname "$prefix")" || exit 1
    exec 9>"$prefix.lock"
    flock 9
    WINEPREFIX="$prefix"
    export WINEPREFIX
}

# hide_fonts FOLDER: points fontconfig at FOLDER, filled with links to the
# machine's fonts other than those whose first family name begins with one
# of $hidden (made again when they change).
hide_fonts() {
    fonts=$1
    mkdir -p "$fonts" || exit 1
    fc-list --format '%{family[0]}\t%{file}\n' 2>/dev/null | sort -u >"$fonts.all"
    grep -E -v "^($hidden)" "$fonts.all" | cut -f 2 | sort -u >"$fonts.wanted"
    KESTROVAN_HIDDEN_FACES=$(grep -E "^($hidden)" "$fonts.all" | cut -f 1 | sort -u | paste -s -d ,)
    export KESTROVAN_HIDDEN_FACES
    rm -f "$fonts.all"
    if ! cmp -s "$fonts.wanted" "$fonts.list"; then
        find "$fonts" -mindepth 1 -delete
        while IFS= read -r file; do
            ln -s "$file" "$fonts/$(printf '%s' "$file" | tr '/' '_')"
        done <"$fonts.wanted"
        mv "$fonts.wanted" "$fonts.list"
    fi
    cat >"$fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$fonts</dir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <cachedir>$fonts.cache</cachedir>
</fontconfig>
EOF
    FONTCONFIG_FILE="$fonts.conf"
    export FONTCONFIG_FILE
}

if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null 2>&1; then
    if [ -n "${KESTROVAN_FONT_SETUP:-}" ]; then
        take_prefix
        hide_fonts "$prefix.fonts"
    fi
    exec "$@"
fi

take_prefix
if [ -n "${KESTROVAN_FONT_SETUP:-}" ]; then
    hide_fonts "$prefix.fonts"
fi

dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
server=$!
cleanup() {
    wineserver -k >/dev/null 2>&1
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

tries=0
while [ ! -s "$dir/display" ] && [ "$tries" -lt 100 ] && kill -0 "$server" 2>/dev/null; do
    sleep 0.1
    tries=$((tries + 1))
done
if [ -s "$dir/display" ]; then
    DISPLAY=":$(head -n 1 "$dir/display")"
    export DISPLAY
fi
"$@"
