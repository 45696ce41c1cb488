#!/bin/sh
# tessel --help and --version print and end without starting the window
# system, which would fail here for want of a display.
set -eu
tessel=$1
test "$("$tessel" --version)" = "Tessel Version 0.52"
"$tessel" --help | grep -q '^Usage: tessel \[FILE\]'
# Also behind a file name, as long as no "--" came before.
test "$("$tessel" map.mbp --version)" = "Tessel Version 0.52"
