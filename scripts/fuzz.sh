#!/bin/sh
# Builds the fuzz targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on)
# into build-fuzz (the fuzz workflow preset), replays each saved corpus, then fuzzes each
# for a fixed time: FUZZ_SECONDS, 60 by default (the code page's and the run record's). New inputs go to a scratch folder, never into
# the saved corpus; a finding fails the run and leaves its input in the scratch folder,
# whose name is printed.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset fuzz

fuzz() {
    fuzzer="$PWD/build-fuzz/tests/fuzz/$1"
    corpus="$PWD/tests/fuzz/$2"
    scratch="$(mktemp -d /tmp/veldrix-fuzz-XXXXXX)"
    (
        cd "$scratch"
        "$fuzzer" -runs=0 "$corpus"
        mkdir new
        "$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -max_len="$3" -timeout=10 -print_final_stats=1 new "$corpus"
    )
    rm -rf "$scratch"
}
fuzz veldrix-fuzz corpus 512
# A record's frames take more room: a run and its undo of a few renames each.
fuzz veldrix-record-fuzz record-corpus 2048
