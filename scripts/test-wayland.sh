#!/bin/sh
# The dialog under a real Wayland compositor: weston's headless back end, Qt's Wayland
# platform and its own title bar. tests/wayland/WaylandDialogTest.cpp checks that the
# dialog starts at its size, that a maximise or full-screen request (what the title bar's
# maximise box sends) leaves it at its size instead of ending the program, and that Esc
# closes it. Where weston cannot start, says so and passes. A few seconds.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh weston qt6-wayland
[ -f build/CMakeCache.txt ] || scripts/build.sh
cmake --build --preset default --target WaylandDialogTest

runtime="$(mktemp -d)"
chmod 700 "$runtime"
socket=veldrix-test
XDG_RUNTIME_DIR="$runtime" weston --no-config --backend=headless-backend.so --socket="$socket" \
  --idle-time=0 --width=1024 --height=768 >"$runtime/weston.log" 2>&1 &
weston=$!
cleanup() {
  kill "$weston" 2>/dev/null || true
  wait "$weston" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT

i=0
until [ -S "$runtime/$socket" ]; do
  if [ $i -ge 300 ] || ! kill -0 "$weston" 2>/dev/null; then
    echo "Wayland checks skipped: weston could not start here"
    tail -n 5 "$runtime/weston.log"
    exit 0
  fi
  sleep 0.1
  i=$((i + 1))
done

XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
  XDG_STATE_HOME="$runtime/state" build/tests/WaylandDialogTest
echo "Wayland checks passed"
