#!/bin/sh
# Takes the pictures of the advanced window in docs/screenshots/ under a virtual X server:
# in the light palette (advanced-light.png), in a dark palette (advanced-dark.png) and at
# scale 2 (advanced-scale2.png), each over a demonstration folder with one clash.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh xvfb xauth

[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build --preset default --target veldrix-advanced-screenshot
shooter="$PWD/build/app/veldrix-advanced-screenshot"
mkdir -p docs/screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" "$shooter" docs/screenshots/advanced-light.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" "$shooter" --dark docs/screenshots/advanced-dark.png
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" "$shooter" \
  docs/screenshots/advanced-scale2.png
echo "Saved docs/screenshots/advanced-light.png advanced-dark.png advanced-scale2.png"
