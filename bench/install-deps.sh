#!/bin/sh
# Installs what the benchmark needs on top of scripts/install-deps.sh, from Debian's
# archive: the peers it compares with (perl rename; util-linux rename and find come with
# the base system), GNU time for peak memory, Python for the runner.
# Does nothing when everything is there already.
set -eu

packages="rename time util-linux findutils python3"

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
