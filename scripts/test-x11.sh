#!/bin/sh
# The checks that need a real X server, where a pointer grab is real: the dialog runs under
# Xvfb twice, with openbox and with no window manager, driven by real pointer and key
# events (XTEST) from xdotool.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh xvfb xauth openbox xdotool x11-utils
[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build --preset default --target veldrix
program="$PWD/build/app/veldrix"
# -noreset: with no window manager, no client holds the server between two starts of the
# program, and a server that resets then refuses the next one for a moment.
for wm in openbox none; do
  echo "X checks, window manager: $wm"
  xvfb-run -a -s "-screen 0 800x600x24 -dpi 96 -noreset" tests/x11/checks.sh "$program" "$wm"
done
echo "X checks passed"
