#!/bin/sh
# Installs what is missing, builds Veldrix and starts it. Until the dialog exists this
# runs the command-line companion with the given arguments.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${VELDRIX_BUILD_DIR:-build}/cli/veldrix-cli" "$@"
