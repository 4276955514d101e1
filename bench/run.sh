#!/bin/sh
# The whole benchmark, one command: installs what is missing, builds Release into
# build-bench/ (the bench preset), then
#  1. 100,000 files: veldrix-cli, the floor and the peers, on the disk and on tmpfs, with
#     case matched (every peer can do that job) and ignored (the dialog's default);
#  2. 1,000,000 files: veldrix-cli, the floor and the dialog, for linearity and memory;
#  3. the dialog holding 1,000,000 lines.
# The dialog (offscreen) runs beside the command-line tools whenever it is built.
# Needs root for a tmpfs of its own (else /dev/shm) and about 3 GB of disk and memory.
# ROUNDS, BIG_ROUNDS and VELDRIX_BENCH_DISK (a folder on the disk) change the defaults.
set -eu
cd "$(dirname "$0")/.."
# The peers compared with (perl rename; util-linux rename and find come with the base
# system), GNU time for peak memory, Python for the runner.
scripts/install-deps.sh rename time util-linux findutils python3
dir=build-bench
cmake --preset bench -B "$dir" >/dev/null
targets="veldrix-cli veldrix-floor"
cmake --build "$dir" --target help | grep veldrix-dialog-bench >/dev/null && targets="$targets veldrix-dialog-bench"
# shellcheck disable=SC2086
cmake --build "$dir" -j2 --target $targets >/dev/null
disk="${VELDRIX_BENCH_DISK:-/var/tmp/veldrix-bench}"

bench/run.py --build "$dir" --disk "$disk" --files 100000 --rounds "${ROUNDS:-7}"
bench/run.py --build "$dir" --disk "$disk" --files 100000 --rounds "${ROUNDS:-7}" --ignore-case
bench/run.py --build "$dir" --disk "$disk" --files 1000000 --rounds "${BIG_ROUNDS:-3}" --tools dialog
if [ -x "$dir/bench/veldrix-dialog-bench" ]; then
  # A million lines in the dialog: every file of the tree "renamed" to its own name.
  echo "dialog, 1,000,000 lines (every file to its own name, nothing renamed on disk):"
  LC_ALL=C.UTF-8 "$dir/bench/veldrix-dialog-bench" --type '*.*' --find '' --replace '' "$disk/tree-1000000" 2>/dev/null
fi
