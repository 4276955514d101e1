#!/bin/sh
# Takes the README's picture of the dialog: builds Veldrix, runs the dialog under a
# virtual X server on a small demonstration folder and saves docs/dialog.png.
set -eu
cd "$(dirname "$0")/.."
# The virtual X server is needed for the picture only.
scripts/install-deps.sh xvfb xauth

scripts/build.sh
cmake --build --preset default --target veldrix-screenshot
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" \
  build/app/veldrix-screenshot docs/dialog.png
echo "Saved docs/dialog.png"
