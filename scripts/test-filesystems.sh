#!/bin/sh
# Runs the companion's mounted-file-system test on every file system this machine can
# mount: ext4, xfs and btrfs loop images, exFAT through exfat-fuse on a loop image, and
# our FUSE pass-through refusing RENAME_NOREPLACE (hard links work there, as on sshfs).
# Needs root (loop devices, mounts) and a build with the test (scripts/build.sh). What
# cannot be mounted here is skipped with a message; everything mounted is unmounted.
set -u
cd "$(dirname "$0")/.."
test=build/tests/MountedFileSystemTest
passfs=build/testing/passfs/veldrix-passfs

if [ "$(id -u)" -ne 0 ]; then
  echo "test-filesystems: SKIPPED every file system: mounting needs root"
  exit 0
fi
[ -x "$test" ] || { echo "test-filesystems: $test is missing: build first" >&2; exit 2; }

work="$(mktemp -d /tmp/veldrix-fs-XXXXXX)"
mounted=""
loops=""
cleanup() {
  for m in $mounted; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
  for l in $loops; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

failed=""
summary=""

# run NAME FOLDER [EXPECT_CHECKED]
run() {
  echo "== $1"
  if env VELDRIX_TEST_FOLDER="$2" ${3:+VELDRIX_TEST_EXPECT_CHECKED=1} "$test" --gtest_brief=1; then
    summary="$summary $1:passed"
  else
    summary="$summary $1:FAILED"
    failed="$failed $1"
  fi
}

skip() {
  echo "test-filesystems: SKIPPED $1: $2"
  summary="$summary $1:skipped"
}

# A loop image of SIZE megabytes made with MKFS and mounted by the kernel.
kernel_fs() {
  name=$1 size=$2 mkfs=$3
  image="$work/$name.img" dir="$work/$name"
  mkdir -p "$dir"
  if ! command -v "$mkfs" >/dev/null; then skip "$name" "$mkfs not installed"; return; fi
  truncate -s "${size}M" "$image"
  if ! "$mkfs" -q "$image" >"$work/mkfs.log" 2>&1 && ! "$mkfs" "$image" >"$work/mkfs.log" 2>&1; then
    skip "$name" "$mkfs failed: $(tail -1 "$work/mkfs.log")"; return
  fi
  if ! mount -o loop "$image" "$dir" 2>"$work/mount.log"; then
    skip "$name" "cannot mount: $(cat "$work/mount.log")"; return
  fi
  mounted="$dir $mounted"
  run "$name" "$dir"
  umount "$dir" && mounted="$(echo "$mounted" | sed "s|$dir ||")"
}

kernel_fs ext4 64 mkfs.ext4
kernel_fs xfs 320 mkfs.xfs
kernel_fs btrfs 128 mkfs.btrfs

# exFAT in user space: no RENAME_NOREPLACE, no hard links, case-insensitive.
dir="$work/exfat"
mkdir -p "$dir"
if ! command -v mount.exfat-fuse >/dev/null || ! command -v mkfs.exfat >/dev/null; then
  skip exfat-fuse "exfat-fuse or exfatprogs not installed"
elif [ ! -e /dev/fuse ]; then
  skip exfat-fuse "no /dev/fuse"
else
  truncate -s 64M "$work/exfat.img"
  mkfs.exfat "$work/exfat.img" >/dev/null 2>&1
  if ! loop="$(losetup -f --show "$work/exfat.img" 2>"$work/mount.log")"; then
    skip exfat-fuse "no loop device: $(cat "$work/mount.log")"
  else
    loops="$loop"
    if ! mount.exfat-fuse "$loop" "$dir" >"$work/mount.log" 2>&1; then
      skip exfat-fuse "cannot mount: $(tail -1 "$work/mount.log")"
    else
      mounted="$dir $mounted"
      run exfat-fuse "$dir" checked
      umount "$dir" && mounted="$(echo "$mounted" | sed "s|$dir ||")"
    fi
    losetup -d "$loop" && loops=""
  fi
fi

# Our pass-through, as sshfs behaves: RENAME_NOREPLACE refused, hard links work.
dir="$work/passfs"
mkdir -p "$dir" "$work/passfs-source"
if [ ! -x "$passfs" ]; then
  skip passfs "$passfs not built (libfuse3-dev missing)"
elif [ ! -e /dev/fuse ]; then
  skip passfs "no /dev/fuse"
elif ! "$passfs" "$work/passfs-source" "$dir" --no-noreplace 2>"$work/mount.log"; then
  skip passfs "cannot mount: $(cat "$work/mount.log")"
else
  mounted="$dir $mounted"
  run passfs-no-noreplace "$dir"
  umount "$dir" && mounted="$(echo "$mounted" | sed "s|$dir ||")"
fi

echo "test-filesystems:$summary"
[ -z "$failed" ] || { echo "test-filesystems: FAILED on$failed" >&2; exit 1; }
