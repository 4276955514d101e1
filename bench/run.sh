#!/bin/sh
# The whole benchmark, one command: installs what is missing, builds Release into
# build-bench/ (the bench preset), then
#  1. 100,000 files: veldrix-cli, the floors and the peers, on the disk and on tmpfs, with
#     case matched (every peer can do that job) and ignored (the dialog's default);
#  2. several folders at once: 100,000 files in 200 folders, and in one folder, on the
#     disk and on tmpfs: veldrix-cli at its default jobs and at --jobs 1, the floor and
#     the parallel floor at 4 threads; then each run taken back (--undo) beside the floors
#     renaming back, in 200 folders;
#  2a. a run in an empty folder beside --no-record and --version;
#  3. latency: 10,000 files in 40 folders through the FUSE pass-through that waits 100 µs
#     in every call: veldrix-cli at --jobs 1, at its default and at --jobs 8, the floors;
#  4. 1,000,000 files: veldrix-cli, the floor and the dialog, for linearity and memory;
#  5. the dialog holding 1,000,000 lines.
# The dialog (offscreen) runs beside the command-line tools whenever it is built.
# Needs root for a tmpfs of its own (else /dev/shm) and for the FUSE mount, and about
# 3 GB of disk and memory.
# ROUNDS, BIG_ROUNDS and VELDRIX_BENCH_DISK (a folder on the disk) change the defaults.
set -eu
cd "$(dirname "$0")/.."
# The peers compared with (perl rename; util-linux rename and find come with the base
# system), GNU time for peak memory, Python for the runner.
scripts/install-deps.sh rename time util-linux findutils python3
dir=build-bench
cmake --preset bench >/dev/null
targets="veldrix-cli veldrix-floor veldrix-floor-parallel"
for optional in veldrix-dialog-bench veldrix-passfs; do
  cmake --build --preset bench --target help | grep "$optional" >/dev/null && targets="$targets $optional"
done
# shellcheck disable=SC2086
cmake --build --preset bench --target $targets >/dev/null
disk="${VELDRIX_BENCH_DISK:-/var/tmp/veldrix-bench}"
parallel="floor -j4,veldrix-cli -j1"

bench/run.py --build "$dir" --disk "$disk" --files 100000 --rounds "${ROUNDS:-7}"
bench/run.py --build "$dir" --disk "$disk" --files 100000 --rounds "${ROUNDS:-7}" --ignore-case
bench/run.py --build "$dir" --disk "$disk" --files 100000 --folders 200 --rounds "${ROUNDS:-7}" --tools "$parallel"
bench/run.py --build "$dir" --disk "$disk" --files 100000 --folders 1 --rounds "${ROUNDS:-7}" --tools "$parallel"
bench/run.py --build "$dir" --disk "$disk" --files 100000 --folders 200 --rounds "${ROUNDS:-7}" --tools "$parallel" --undo
bench/run.py --build "$dir" --disk "$disk" --empty --rounds "${ROUNDS:-7}"
if [ -x "$dir/testing/passfs/veldrix-passfs" ] && [ -e /dev/fuse ]; then
  bench/latency.py --build "$dir" --files 10000 --folders 40 --delay-us 100 --rounds "${ROUNDS:-7}"
else
  echo "latency: SKIPPED: needs $dir/testing/passfs/veldrix-passfs (libfuse3-dev) and /dev/fuse"
fi
bench/run.py --build "$dir" --disk "$disk" --files 1000000 --rounds "${BIG_ROUNDS:-3}" --tools dialog
if [ -x "$dir/bench/veldrix-dialog-bench" ]; then
  # A million lines in the dialog: every file of the tree "renamed" to its own name.
  echo "dialog, 1,000,000 lines (every file to its own name, nothing renamed on disk):"
  LC_ALL=C.UTF-8 "$dir/bench/veldrix-dialog-bench" --type '*.*' --find '' --replace '' "$disk/tree-1000000-in-1000" 2>/dev/null
fi
