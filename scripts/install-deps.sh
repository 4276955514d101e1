#!/bin/sh
# Installs what building, running and testing Veldrix needs, from Debian's archive,
# plus any packages named as arguments (the benchmark and the screenshot need a few more).
# Does nothing when everything is there already.
set -eu

packages="cmake g++ make pkg-config libicu-dev libxxhash-dev libgtest-dev qt6-base-dev fonts-arphic-uming"
# Qt's own words (message box buttons) in Chinese under a Chinese locale.
packages="$packages qt6-translations-l10n"
# The completion test runs the completion with bash-completion's own helpers.
packages="$packages bash-completion"
# The GBK output test builds a zh_CN.GBK locale of its own from these sources.
packages="$packages locales"
# The JSON output test reads the companion's --json with python3's own parser.
packages="$packages python3"
# The reliability checks: tracing system calls, fuzzing and sanitizer runtimes.
packages="$packages strace clang libclang-rt-14-dev"
# Real file systems for scripts/test-filesystems.sh, our FUSE pass-through, and the
# locales of other multibyte character sets.
packages="$packages xfsprogs btrfs-progs exfatprogs exfat-fuse fuse3 libfuse3-dev locales"
packages="$packages $*"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
