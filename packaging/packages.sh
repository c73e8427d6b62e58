#!/bin/sh
# Gathers every package users install from one source tree: the source
# tarball, the Debian package, the RPM (Fedora), the Arch package, and the
# GNOME Shell extension as the two zips the extensions website takes
# (the build makes those).
#   packages.sh BUILD SOURCE VERSION OUT
# rpmbuild and makepkg build from the tarball alone, as a distribution's
# builder does; their build dependencies are taken as installed (a Debian
# host holds no RPM or pacman database of them).
set -eu
build=$1 top=$2 version=$3 out=$4
name=winseek-$version
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

sh "$top/packaging/source_tarball.sh" "$top" "$version" >"$out/$name.tar.gz"

(cd "$build" && cpack -G DEB -B "$out/deb" >/dev/null)
mv "$out"/deb/winseek_*.deb "$out/"
rm -rf "$out/deb"

rpmtop=$out/rpmbuild
mkdir -p "$rpmtop/SOURCES"
cp "$out/$name.tar.gz" "$rpmtop/SOURCES/"
rpmbuild --quiet --nodeps -bb --define "_topdir $rpmtop" \
    --load "$top/packaging/rpm/host-macros" "$top/packaging/rpm/winseek.spec" \
    >"$out/rpmbuild.log" 2>&1 || { cat "$out/rpmbuild.log" >&2; exit 1; }
mv "$rpmtop"/RPMS/*/winseek-*.rpm "$out/"

# makepkg will not run as root: there it runs as nobody, in a folder of
# nobody's own where nobody can reach it, whatever the build's folders
# let other users do.
arch=$(mktemp -d)
trap 'rm -rf "$arch"' EXIT
cp "$out/$name.tar.gz" "$arch/"
sum=$(sha256sum "$out/$name.tar.gz" | cut -d' ' -f1)
sed "s/^sha256sums=.*/sha256sums=('$sum')/" "$top/packaging/arch/PKGBUILD" \
    >"$arch/PKGBUILD"
as=
if [ "$(id -u)" -eq 0 ]; then
	chown -R nobody "$arch"
	as="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
# Arch compresses packages with zstd; Debian's makepkg.conf says gzip.
(cd "$arch" && $as env HOME="$arch" BUILDDIR="$arch/work" PKGDEST="$arch" \
    SRCDEST="$arch" PKGEXT=.pkg.tar.zst makepkg --nodeps --noconfirm \
    >"$arch/makepkg.log" 2>&1) || { cat "$arch/makepkg.log" >&2; exit 1; }
cp "$arch"/winseek-"$version"-*.pkg.tar.zst "$out/"

cp "$build"/gnome-extension/winseek@winseek.gnome-*.shell-extension.zip "$out/"
