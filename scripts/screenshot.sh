#!/bin/sh
# Takes the pictures of the dialog in docs/screenshots/, each after a small walk over a
# demonstration folder: under a virtual X server in the light palette (light.png, the
# README's), in a dark palette (dark.png) and with another Qt style asked for
# (other-style.png, QT_STYLE_OVERRIDE=Windows: the dialog keeps the style it is laid out
# in); and under weston's headless back end with Qt's own Wayland title bar (wayland.png,
# taken by weston's screenshot tool: Wayland lets no program grab the screen).
set -eu
cd "$(dirname "$0")/.."
# Virtual screens are needed for the pictures only.
scripts/install-deps.sh xvfb xauth weston qt6-wayland

scripts/build.sh
cmake --build --preset default --target veldrix-screenshot
shooter="$PWD/build/app/veldrix-screenshot"
mkdir -p docs/screenshots
xvfb="-screen 0 640x480x24 -dpi 96"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "$xvfb" "$shooter" docs/screenshots/light.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "$xvfb" "$shooter" --dark docs/screenshots/dark.png
QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Windows xvfb-run -a -s "$xvfb" "$shooter" docs/screenshots/other-style.png

runtime="$(mktemp -d)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=veldrix-shot
weston --no-config --debug --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" \
  --idle-time=0 --width=520 --height=540 >"$runtime/weston.log" 2>&1 &
weston=$!
dialog=""
cleanup() {
  [ -z "$dialog" ] || kill "$dialog" 2>/dev/null || true
  kill "$weston" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
waitFor() {
  i=0
  until eval "$1"; do
    [ $i -lt 100 ] || { echo "$2" >&2; exit 1; }
    sleep 0.1
    i=$((i + 1))
  done
}
waitFor '[ -S "$runtime/$WAYLAND_DISPLAY" ]' "weston did not start"
QT_QPA_PLATFORM=wayland "$shooter" - >"$runtime/shown" &
dialog=$!
waitFor 'grep -q shown "$runtime/shown"' "the dialog did not show under weston"
(cd "$runtime" && weston-screenshooter)
mv "$runtime"/wayland-screenshot-*.png docs/screenshots/wayland.png
echo "Saved docs/screenshots/light.png dark.png other-style.png wayland.png"
