#!/bin/sh
# Converts a one-tile folder with the command line, with no display to be had.
set -eu
gleanor=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/area"
printf 'Garmap CE\n\nbmp\n1\n1\n36\n139\n35\n140\n2\n2\n24\n' >"$work/area/mapinfo.dat"
printf 'tile' >"$work/area/0.bmp"
"$gleanor" --help >/dev/null
"$gleanor" --version >/dev/null
"$gleanor" --folder "$work/area" --output "$work/map1.pdb" --pdb
# 334 bytes of heads, one record entry of 8 bytes and the 4-byte tile.
test "$(wc -c <"$work/map1.pdb")" -eq 346
