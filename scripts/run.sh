#!/bin/sh
# Installs what is missing, builds Veldrix and starts its dialog.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/app/veldrix
