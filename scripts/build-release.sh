#!/bin/sh
# Builds the whole tree (benchmarks too) in Release, as users and packagers do, with GCC
# into build-release and with clang into build-release-clang, every warning an error
# (the release-strict and release-clang workflow presets).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset release-strict
cmake --workflow --preset release-clang
