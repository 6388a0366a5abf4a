#!/usr/bin/env bash
# Remakes examples/example.flac, the short stereo mix that the README's first
# command runs the tool on: two spoken lines from espeak-ng in the centre over
# a band synthesized by make_example.cpp. Needs espeak-ng, a C++ compiler and
# libsndfile's development files (apt-get install espeak-ng g++ libsndfile1-dev).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/example.flac}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in espeak-ng c++ pkg-config; do
    if ! command -v "$tool" >/dev/null; then
        echo "make-example: $tool is needed" >&2
        exit 1
    fi
done

espeak-ng -v en-us -s 140 -p 55 -w "$work/line1.wav" \
    "This is the voice, right in the middle of the mix."
espeak-ng -v en-us -s 140 -p 70 -w "$work/line2.wav" \
    "Take it out for karaoke, or keep it alone."

c++ -std=c++17 -O2 -Wall -Wextra -o "$work/make_example" "$here/make_example.cpp" \
    $(pkg-config --cflags --libs sndfile)
"$work/make_example" "$out" "$work/line1.wav@0.8" "$work/line2.wav@6.6"
echo "make-example: wrote $out ($(stat -c %s "$out") bytes)"
