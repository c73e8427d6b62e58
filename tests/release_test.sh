#!/bin/sh
# What a user installs: cmake --install into a prefix, the Debian package
# (lintian, its fields, its files, the installed winseek against Xvfb),
# the GNOME Shell extension's zips, the manual page (lint, and the usage
# text in it), the Windows zip, and the rules the RPM and the Arch
# package are built by (rpmlint on the recipe, makepkg's reading of the
# PKGBUILD); with "packages", instead, the RPM and the Arch package built
# from the source tarball as the distributions' builders build them
# (rpmlint, their dependencies, their files, the packaged winseek against
# Xvfb), which builds winseek twice over.
#   release_test.sh install|packages BUILD SOURCE VERSION FIXTURE [WINDOWS-BUILD]
set -eu
mode=$1
shift
build=$1 top=$2 version=$3 fixture=$4 winbuild=${5:-}
work=$(mktemp -d)
xvfb= windows=
trap 'exec 4>&- 2>/dev/null; kill $windows $xvfb 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

# An X server with one window, for each packaged winseek to find.
mkfifo "$work/display" "$work/hold" "$work/ready"
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
read -r number <"$work/display"
DISPLAY=":$number" "$fixture" "N:Release Window" <"$work/hold" >"$work/ready" &
windows=$!
exec 4>"$work/hold"
while read -r word pid && [ "$word" != ready ]; do :; done <"$work/ready"

# ROOT STATUS OUTPUT ARGUMENT...: the packaged winseek against the Xvfb.
expectRun() {
	root=$1 want=$2 line=$3
	shift 3
	status=0
	DISPLAY=":$number" "$root/usr/bin/winseek" "$@" >"$work/out" || status=$?
	check "$(basename "$root") package's winseek $*: status $want" \
	    '[ $status -eq $want ] && [ "$(cat "$work/out")" = "$line" ]'
}

# ZIP-FOLDER: the GNOME Shell extension's zips, as the website takes them.
checkZips() {
	for zip in "$1"/winseek@winseek.gnome-*.shell-extension.zip; do
		shells=${zip##*winseek@winseek.gnome-}
		shells=${shells%.shell-extension.zip}
		cmake -E tar tf "$zip" >"$work/zipped" 2>/dev/null || true
		check "the GNOME $shells zip holds metadata, entry and core at its top" \
		    '[ "$(sort "$work/zipped" | tr "\n" " ")" = "core.js extension.js metadata.json " ]'
	done
}

check "the RPM recipe and the PKGBUILD name the project's version" \
    'grep -qx "Version: *$version" "$top/packaging/rpm/winseek.spec" &&
     grep -qx "pkgver=$version" "$top/packaging/arch/PKGBUILD"'

if [ "$mode" = packages ]; then
	# The Fedora and Arch packages and the extension's zips, from the one
	# target that builds them all.
	cmake --build "$build" --target packages >"$work/packages.log" 2>&1 ||
	    cat "$work/packages.log" >&2
	packages=$build/packages
	rpm=$(ls "$packages"/winseek-"$version"-1.*.rpm 2>/dev/null || true)
	arch=$(ls "$packages"/winseek-"$version"-1-*.pkg.tar.zst 2>/dev/null || true)
	check "the RPM is built" '[ -f "$rpm" ]'
	check "the Arch package is built" '[ -f "$arch" ]'
	rpmlint -c "$top/tests/rpmlint-fedora.toml" "$rpm" \
	    "$top/packaging/rpm/winseek.spec" >"$work/rpmlint" 2>&1 || true
	check "rpmlint reports no errors" '! grep -q ": E: " "$work/rpmlint"'
	check "the RPM needs the sd-bus it loads at run time" \
	    'rpm -qRp "$rpm" | grep -qx "systemd-libs(x86-64)"'
	mkdir -p "$work/rpm" "$work/arch"
	(cd "$work/rpm" && rpm2cpio "$rpm" | cpio -idm --quiet)
	tar --zstd -xf "$arch" -C "$work/arch"
	check "the Arch package names its dependencies" \
	    'grep -qx "depend = libxcb" "$work/arch/.PKGINFO" &&
	     grep -qx "depend = systemd-libs" "$work/arch/.PKGINFO"'
	for root in "$work/rpm" "$work/arch"; do
		for file in usr/bin/winseek usr/share/man/man1/winseek.1.gz \
		    usr/share/gnome-shell/extensions/winseek@winseek/extension.js; do
			check "$(basename "$root") package holds $file" '[ -f "$root/$file" ]'
		done
		check "$(basename "$root") package's extension is for GNOME 45 and later" \
		    'grep -q "\"45\"" "$root/usr/share/gnome-shell/extensions/winseek@winseek/metadata.json"'
		expectRun "$root" 1 "==>$pid Release Window" -p Release
		expectRun "$root" 0 "$pid Release Window"
		expectRun "$root" 0 "" -p Absent
	done
	checkZips "$packages"
	checksDone
	exit
fi

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/winseek share/man/man1/winseek.1.gz \
    share/doc/winseek/README.md share/doc/winseek/copyright \
    share/gnome-shell/extensions/winseek@winseek/metadata.json \
    share/gnome-shell/extensions/winseek@winseek/extension.js \
    share/gnome-shell/extensions/winseek@winseek/core.js; do
	check "installs $file" '[ -f "$work/prefix/$file" ]'
done

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/winseek_*.deb)
lintian "$deb" >"$work/lintian" 2>/dev/null || true
check "lintian reports no errors" '! grep "^E:" "$work/lintian"'
check "package version" '[ "$(dpkg-deb -f "$deb" Version)" = "$version" ]'
check "dependencies from the binary" \
    'dpkg-deb -f "$deb" Depends | grep -q "libxcb1" &&
     dpkg-deb -f "$deb" Depends | grep -q "libxcb-res0"'
check "maintainer" 'dpkg-deb -f "$deb" Maintainer | grep -q "<.*@.*>"'
check "description" '[ -n "$(dpkg-deb -f "$deb" Description)" ]'

dpkg-deb -x "$deb" "$work/root"
check "package installs the manual page" \
    '[ -f "$work/root/usr/share/man/man1/winseek.1.gz" ]'
check "package installs the GNOME Shell extension" \
    '[ -f "$work/root/usr/share/gnome-shell/extensions/winseek@winseek/core.js" ]'
# Run as a user would, by name from the PATH.
PATH="$work/root/usr/bin:$PATH"
status=0
DISPLAY=":$number" winseek -p Release >"$work/found" || status=$?
check "the installed winseek finds a window" \
    '[ $status -eq 1 ] && [ "$(cat "$work/found")" = "==>$pid Release Window" ]'
checkZips "$build/gnome-extension"

# The rules the RPM and the Arch package are built by, read as their
# builders read them: the packages themselves are built with "packages".
rpmlint -c "$top/tests/rpmlint-fedora.toml" "$top/packaging/rpm/winseek.spec" \
    >"$work/rpmlint" 2>&1 || true
check "rpmlint reports no errors in the RPM recipe" '! grep -q ": E: " "$work/rpmlint"'
# makepkg will not run as root: there it reads as nobody, in a folder of
# nobody's own.
arch=$work/arch-recipe
mkdir "$arch"
cp "$top/packaging/arch/PKGBUILD" "$arch/"
as=
if [ "$(id -u)" -eq 0 ]; then
	chmod 755 "$work"
	chown -R nobody "$arch"
	as="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
(cd "$arch" && $as env HOME="$arch" BUILDDIR="$arch/work" PKGDEST="$arch" \
    SRCDEST="$arch" makepkg --printsrcinfo >"$work/srcinfo" \
    2>"$work/makepkg.log") || true
check "makepkg reads the PKGBUILD, its version and dependencies" \
    'grep -q "pkgver = $version" "$work/srcinfo" &&
     grep -q "depends = systemd-libs" "$work/srcinfo"'

check "manual page lints clean" 'mandoc -T lint -W warning "$top/man/winseek.1"'
winseek -x >"$work/usage" || true
MANWIDTH=200 mandoc -T ascii "$top/man/winseek.1" | col -b >"$work/manual"
synopsis=$(sed -n '/^SYNOPSIS/{n;p;q;}' "$work/manual" | sed 's/^ *//')
check "synopsis is the usage line" \
    '[ "usage:$synopsis" = "$(head -n 1 "$work/usage")" ]'
while IFS= read -r line; do
	check "manual page holds '$line'" 'grep -qF -- "$line" "$work/manual"'
done <"$work/usage"

if [ -n "$winbuild" ]; then
	(cd "$winbuild" && cpack -G ZIP -B "$work/zip" >/dev/null)
	zip=$(ls "$work"/zip/winseek-*-win64.zip)
	cmake -E tar tf "$zip" >"$work/zipped"
	for file in bin/winseek.exe README.md LICENSE; do
		check "zip holds $file" 'grep -qx "$file" "$work/zipped"'
	done
fi

checksDone
