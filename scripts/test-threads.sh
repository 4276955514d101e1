#!/bin/sh
# Builds the dialog's walk tests, the walk on several threads and the no-overwrite stress
# (all run walks on threads of their own) with ThreadSanitizer into build-tsan (or $VELDRIX_TSAN_DIR) and runs
# them; the first report fails the run. tests/tsan.supp names the races inside
# Qt that only look like races because Debian's Qt is not built with ThreadSanitizer;
# UnlockedBatchRace, a race of our own made on purpose, must still be reported.
set -eu
cd "$(dirname "$0")/.."
dir="${VELDRIX_TSAN_DIR:-build-tsan}"
cmake --preset tsan -B "$dir" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target RenameFormTest DialogCloseTest ParallelWalkTest veldrix-stress UnlockedBatchRace
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ctest --test-dir "$dir" --output-on-failure \
  -R '^(RenameFormTest|DialogCloseTest|NoOverwriteStress|ParallelWalk\..*)$'
if "$dir/tests/UnlockedBatchRace" >"$dir/unlocked-batch-race.log" 2>&1 \
  || ! grep -q "UnlockedBatchRace.cpp" "$dir/unlocked-batch-race.log"; then
  cat "$dir/unlocked-batch-race.log" >&2
  echo "test-threads: the race UnlockedBatchRace makes on purpose was not reported: tests/tsan.supp hides too much" >&2
  exit 1
fi
echo "test-threads: the race made on purpose is reported"
