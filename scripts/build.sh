#!/bin/sh
# Configures (the default preset) and builds Veldrix into build/ (or $VELDRIX_BUILD_DIR).
set -eu
cd "$(dirname "$0")/.."
dir="${VELDRIX_BUILD_DIR:-build}"
cmake --preset default -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
