#!/bin/sh
# Makes the Debian package, veldrix_VERSION_ARCH.deb in the top folder: builds with
# Debian's own compiler and linker flags (dpkg-buildflags, all hardening on) into
# build-deb/ (or $VELDRIX_DEB_DIR), packs it with CPack, then checks what it packed:
# the desktop entry (desktop-file-validate), the metainfo and the installed tree
# (appstreamcli, no network) and the package as a whole (lintian; errors fail).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh dpkg-dev lintian desktop-file-utils appstream

dir="${VELDRIX_DEB_DIR:-build-deb}"
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELDRIX_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/veldrix_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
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
