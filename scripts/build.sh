#!/bin/sh
# Configures and builds Veldrix into build/ (or $VELDRIX_BUILD_DIR).
set -eu
cd "$(dirname "$0")/.."
dir="${VELDRIX_BUILD_DIR:-build}"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
