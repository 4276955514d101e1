#!/bin/sh
# Builds the fuzz target with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# into build-fuzz (the fuzz workflow preset), replays the saved corpus, then fuzzes for a
# fixed time: FUZZ_SECONDS, 60 by default. New inputs go to a scratch folder, never into
# the saved corpus; a finding fails the run and leaves its input in the scratch folder,
# whose name is printed.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset fuzz

fuzzer="$PWD/build-fuzz/tests/fuzz/veldrix-fuzz"
corpus="$PWD/tests/fuzz/corpus"
scratch="$(mktemp -d /tmp/veldrix-fuzz-XXXXXX)"
cd "$scratch"
"$fuzzer" -runs=0 "$corpus"
mkdir new
"$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=512 -timeout=10 -print_final_stats=1 new "$corpus"
cd /
rm -rf "$scratch"
