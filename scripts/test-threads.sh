#!/bin/sh
# Builds the dialog's walk tests, the walk on several threads and the no-overwrite stress
# (all run walks on threads of their own) with ThreadSanitizer into build-tsan and runs
# them (the tsan workflow preset); the first report fails the run. tests/tsan.supp names
# the races inside Qt that only look like races because Debian's Qt is not built with
# ThreadSanitizer; UnlockedBatchRace, a race of our own made on purpose, must still be
# reported.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset tsan
dir=build-tsan
# The options of the tsan test preset, so the race is judged by the same suppressions.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
if "$dir/tests/UnlockedBatchRace" >"$dir/unlocked-batch-race.log" 2>&1 \
  || ! grep -q "UnlockedBatchRace.cpp" "$dir/unlocked-batch-race.log"; then
  cat "$dir/unlocked-batch-race.log" >&2
  echo "test-threads: the race UnlockedBatchRace makes on purpose was not reported: tests/tsan.supp hides too much" >&2
  exit 1
fi
echo "test-threads: the race made on purpose is reported"
