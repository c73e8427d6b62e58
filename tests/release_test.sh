#!/bin/sh
# What a user installs: cmake --install into a prefix, the Debian package
# (lintian, its fields, its files, the installed winseek against Xvfb),
# the manual page (lint, and the usage text in it), the Windows zip.
#   release_test.sh BUILD SOURCE VERSION FIXTURE [WINDOWS-BUILD]
set -eu
build=$1 top=$2 version=$3 fixture=$4 winbuild=${5:-}
work=$(mktemp -d)
xvfb= windows=
trap 'exec 4>&- 2>/dev/null; kill $windows $xvfb 2>/dev/null; rm -rf "$work"' EXIT
failures=0 checks=0
check() {
	checks=$((checks + 1))
	if ! eval "$2"; then
		echo "FAILED: $1" >&2
		failures=$((failures + 1))
	fi
}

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
mkfifo "$work/display" "$work/hold" "$work/ready"
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
read -r number <"$work/display"
DISPLAY=":$number" "$fixture" "N:Release Window" <"$work/hold" >"$work/ready" &
windows=$!
exec 4>"$work/hold"
while read -r word pid && [ "$word" != ready ]; do :; done <"$work/ready"
# Run as a user would, by name from the PATH.
PATH="$work/root/usr/bin:$PATH"
status=0
DISPLAY=":$number" winseek -p Release >"$work/found" || status=$?
check "the installed winseek finds a window" \
    '[ $status -eq 1 ] && [ "$(cat "$work/found")" = "==>$pid Release Window" ]'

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

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
