#!/bin/sh
# Checks the Debian package on a clean Debian 12: makes a minimal system with debootstrap
# in a throwaway folder, installs the package there with apt (its dependencies from the
# archive, no recommended extras), and then runs veldrix-cli --version, a small real
# rename and its undo, finds both manual pages, starts the dialog offscreen, starts it
# again under a virtual X server and closes it with Esc, and finally purges the package
# and checks that none of its files is left.
# Run as root: check-package.sh [veldrix_VERSION_ARCH.deb] (the package in the top
# folder by default; scripts/package.sh makes it). About four minutes, most of it
# downloading. VELDRIX_MIRROR and VELDRIX_SECURITY_MIRROR name the archive to use.
set -eu
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package.sh: needs root (debootstrap and chroot)" >&2
  exit 2
fi
deb="${1:-$(ls veldrix_*.deb 2>/dev/null | tail -n 1)}"
if [ ! -f "$deb" ]; then
  echo "check-package.sh: no package: run scripts/package.sh first or name one" >&2
  exit 2
fi
scripts/install-deps.sh debootstrap
mirror="${VELDRIX_MIRROR:-http://deb.debian.org/debian}"
security="${VELDRIX_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"

root="$(mktemp -d /var/tmp/veldrix-debian12-XXXXXX)"
chmod 755 "$root"  # apt and man-db work as users of their own in there
cleanup() {
  # Processes started in the chroot first, then its mounts, then the folder.
  if [ -s "$root/tmp/xvfb.pid" ]; then kill "$(cat "$root/tmp/xvfb.pid")" 2>/dev/null || true; fi
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  if mountpoint -q "$root/proc"; then
    echo "check-package.sh: $root/proc is still mounted; $root left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { printf '== %s\n' "$*"; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive XDG_RUNTIME_DIR=/run/user/0 "$@"; }

step "debootstrap bookworm (minbase) from $mirror"
start=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  cat "$root.debootstrap.log"; rm -f "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
echo "took $(($(date +%s) - start)) s"
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
SOURCES
mount -t proc proc "$root/proc"
mkdir -m 700 -p "$root/run/user/0"

step "apt install ./$(basename "$deb") (with man-db, as on any Debian system)"
start=$(date +%s)
cp "$deb" "$root/tmp/"
# apt's notes about the missing terminal go to the log, shown when a step fails.
root_apt() { in_root apt-get -y -q --no-install-recommends "$@" >>"$root/tmp/apt.log" 2>&1 || {
  cat "$root/tmp/apt.log"; exit 1; }; }
root_apt update
root_apt install man-db
root_apt install "/tmp/$(basename "$deb")"
grep '^Setting up veldrix' "$root/tmp/apt.log"
echo "took $(($(date +%s) - start)) s"

step "veldrix-cli --version"
version="$(in_root veldrix-cli --version)"
echo "$version"
packaged="$(in_root dpkg-query -W -f='${Version}' veldrix)"
# The companion may leave out the version's last parts ("2.0" of 2.0.0.0).
case "$packaged" in
  "${version#veldrix-cli }" | "${version#veldrix-cli }".*) ;;
  *) echo "FAIL: the package is $packaged, veldrix-cli says '$version'"; exit 1 ;;
esac

step "a real run: veldrix-cli --subdirs --type '*.txt' --find foo --replace bar"
in_root sh -c 'mkdir -p /tmp/run/sub && cd /tmp/run && touch foo1.txt sub/FOO2.TXT 报告foo.txt foo.doc keep.txt'
in_root veldrix-cli --subdirs --type '*.txt' --find foo --replace bar /tmp/run
found="$(in_root sh -c 'cd /tmp/run && find . -type f | LC_ALL=C sort | tr "\n" " "')"
expected="./bar1.txt ./foo.doc ./keep.txt ./sub/bar2.txt ./报告bar.txt "
if [ "$found" != "$expected" ]; then
  echo "FAIL: after the run the folder holds: $found"
  echo "      expected: $expected"
  exit 1
fi
echo "renamed as expected: $found"

step "veldrix-cli --undo puts them back"
in_root veldrix-cli --undo
found="$(in_root sh -c 'cd /tmp/run && find . -type f | LC_ALL=C sort | tr "\n" " "')"
expected="./foo.doc ./foo1.txt ./keep.txt ./sub/FOO2.TXT ./报告foo.txt "
if [ "$found" != "$expected" ]; then
  echo "FAIL: after the undo the folder holds: $found"
  echo "      expected: $expected"
  exit 1
fi
echo "back as before: $found"

step "man -w veldrix-cli veldrix"
in_root man -w veldrix-cli veldrix
in_root sh -c 'MANWIDTH=80 man --warnings veldrix-cli veldrix 2>&1 >/dev/null' | tee "$root/tmp/man.log"
if [ -s "$root/tmp/man.log" ]; then echo "FAIL: the manual pages do not format cleanly"; exit 1; fi
[ -f "$root/usr/share/bash-completion/completions/veldrix-cli" ] && echo "bash completion in place"

step "font: AR PL UMing CN"
in_root fc-match "AR PL UMing CN"

step "the dialog, offscreen: starts and stays up"
in_root sh -c 'QT_QPA_PLATFORM=offscreen veldrix >/tmp/offscreen.log 2>&1 & echo $! >/tmp/veldrix.pid; wait' &
sleep 4
pid="$(cat "$root/tmp/veldrix.pid")"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the dialog ended by itself:"; cat "$root/tmp/offscreen.log"; exit 1
fi
kill -TERM "$pid"
wait
cat "$root/tmp/offscreen.log"
echo "up after 4 s; ended on SIGTERM"

step "the dialog under a virtual X server: Esc closes it"
root_apt install xvfb xdotool
in_root sh -c 'Xvfb :77 -screen 0 800x600x24 -nolisten tcp >/tmp/xvfb.log 2>&1 & echo $! >/tmp/xvfb.pid'
in_root sh -c 'export DISPLAY=:77
  for i in 1 2 3 4 5 6 7 8 9 10; do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.5; done
  veldrix >/tmp/x11.log 2>&1 & app=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Veldrix") || { echo "FAIL: no window"; kill $app; exit 1; }
  size=$(xdotool getwindowgeometry "$window" | sed -n "s/.*Geometry: //p")
  echo "window $window: $(xdotool getwindowname "$window"), $size"
  # Laid out in the Song-style font the package depends on, the dialog is 482x440;
  # in any other font it grows and clips its bottom links.
  if [ "$size" != 482x440 ]; then echo "FAIL: the dialog is $size, not 482x440"; kill $app; exit 1; fi
  xdotool windowfocus --sync "$window" key Escape
  for i in $(seq 1 40); do kill -0 $app 2>/dev/null || break; sleep 0.25; done
  if kill -0 $app 2>/dev/null; then echo "FAIL: still running after Esc"; kill $app; exit 1; fi
  wait $app; status=$?
  cat /tmp/x11.log
  echo "closed by Esc, exit status $status"
  exit $status'
kill "$(cat "$root/tmp/xvfb.pid")" && rm -f "$root/tmp/xvfb.pid"

step "apt purge veldrix"
in_root dpkg -L veldrix >"$root/tmp/files"
root_apt purge veldrix
left=""
while read -r f; do
  [ -f "$root$f" ] || [ -L "$root$f" ] && left="$left $f"
done <"$root/tmp/files"
if [ -n "$left" ]; then echo "FAIL: left after purge:$left"; exit 1; fi
in_root sh -c '! command -v veldrix-cli && ! command -v veldrix' >/dev/null
echo "purged; none of its $(wc -l <"$root/tmp/files") paths' files is left"
step "the package works on a clean Debian 12"
