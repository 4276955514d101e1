#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan
# (or $VELDRIX_ASAN_DIR) and runs the whole test suite there; the first report stops
# the test that made it, so any report fails the run.
set -eu
cd "$(dirname "$0")/.."
dir="${VELDRIX_ASAN_DIR:-build-asan}"
cmake --preset asan -B "$dir" >/dev/null
cmake --build "$dir" -j"$(nproc)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
