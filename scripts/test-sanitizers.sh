#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan
# and runs the whole test suite there (the asan workflow preset); the first report stops
# the test that made it, so any report fails the run.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset asan
