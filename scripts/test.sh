#!/bin/sh
# Installs what is missing, builds everything into build/ and runs every test (the
# default workflow preset).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset default
