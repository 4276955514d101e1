#!/bin/sh
# Makes the Debian package, veldrix_VERSION_ARCH.deb in the top folder: builds with
# Debian's own compiler and linker flags (dpkg-buildflags, all hardening on) into
# build-deb/ and packs it with CPack (the deb workflow preset), then checks what it
# packed: the desktop entry (desktop-file-validate), the metainfo and the installed tree
# (appstreamcli, no network) and the package as a whole (lintian; errors fail).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh dpkg-dev lintian desktop-file-utils appstream

# Debian's flags reach the deb preset through the environment.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
eval "$(dpkg-buildflags --export=sh)"
dir=build-deb
rm -f "$dir"/veldrix_*.deb
cmake --workflow --preset deb
rm -f veldrix_*.deb
cp "$dir"/veldrix_*.deb .
deb="$(ls veldrix_*.deb)"

tree="$(mktemp -d /tmp/veldrix-deb-XXXXXX)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
echo "== desktop-file-validate"
desktop-file-validate "$tree"/usr/share/applications/veldrix.desktop
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net --explain "$tree"/usr/share/metainfo/*.metainfo.xml
echo "== appstreamcli validate-tree --no-net"
appstreamcli validate-tree --no-net --explain "$tree"
echo "== lintian"
lintian --fail-on error --display-info --pedantic "$deb"
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size
