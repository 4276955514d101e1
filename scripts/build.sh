#!/bin/sh
# Configures (the default preset) and builds Veldrix into build/. Arguments go to the
# configure step.
set -eu
cd "$(dirname "$0")/.."
cmake --preset default "$@" >/dev/null
cmake --build --preset default
