#!/bin/sh
# Takes the README's picture of the dialog: builds Veldrix, runs the dialog under a
# virtual X server on a small demonstration folder and saves docs/dialog.png.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The virtual X server is needed for the picture only.
missing=""
for p in xvfb xauth; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
fi

dir="${VELDRIX_BUILD_DIR:-build}"
scripts/build.sh
cmake --build "$dir" --target veldrix-screenshot
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 640x480x24 -dpi 96" \
  "$dir/app/veldrix-screenshot" docs/dialog.png
echo "Saved docs/dialog.png"
