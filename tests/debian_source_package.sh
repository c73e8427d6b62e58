#!/bin/sh
# The Debian source package as Debian's builders take it: from the source
# tarball, dpkg-buildpackage in a root of the Debian release named, made
# for it (its
# build dependencies, lintian and an X server, nothing of this machine's),
# lintian --pedantic over all it made, then its .deb installed there and
# its autopkgtest run against an Xvfb. The root is entered through an
# overlay that goes with the test, so that each run starts from the clean
# root. Exits 77 where the root cannot be made.
#   debian_source_package.sh SOURCE VERSION RELEASE
set -eu
top=$1 version=$2 release=$3
here=$(cd "$(dirname "$0")" && pwd)
# The build dependencies as debian/control names them; debhelper-compat
# is debhelper's.
depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$top/debian/control" |
    sed -n 's/^ \([a-z0-9.+-]*\).*/\1/p' |
    sed 's/^debhelper-compat$/debhelper/' | tr '\n' ' ')
# shellcheck disable=SC2086
root=$(sh "$here/debian_root.sh" make "$release" build-essential dpkg-dev \
    lintian fakeroot $depends xvfb xauth x11-utils) || exit $?
# /tmp is this machine's inside the root too.
work=$(mktemp -d /tmp/winseek-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
sh "$top/packaging/source_tarball.sh" "$top" "$version" \
    >"$work/winseek_$version.orig.tar.gz"
tar -xzf "$work/winseek_$version.orig.tar.gz" -C "$work"
mkdir "$work/upper" "$work/scratch" "$work/root"
# The newest lintian speaks for the package. An older one does not know
# what policy and dpkg have settled since (Standards-Version 4.7, Priority
# and Rules-Requires-Root now defaults), nor the tags the overrides name.
case $release in
bookworm) suppressed=newer-standards-version,recommended-field,silent-on-rules-requiring-root,unused-override,mismatched-override ;;
trixie) suppressed=recommended-field,unused-override,mismatched-override ;;
*) suppressed= ;;
esac
cat >"$work/inside" <<INSIDE
set -eu
suppressed=$suppressed
cd $work/winseek-$version
dpkg-buildpackage -us -uc >$work/build.log 2>&1 ||
    { tail -n 40 $work/build.log; echo "FAILED: dpkg-buildpackage"; exit 1; }
cd $work
lintian --pedantic --info \${suppressed:+--suppress-tags \$suppressed} \
    winseek_$version-1_*.changes >lintian.log 2>&1 || true
if grep '^[EWIPX]: ' lintian.log; then
	echo "FAILED: lintian --pedantic"
	exit 1
fi
dpkg -i winseek_$version-1_*.deb >/dev/null
sh winseek-$version/debian/tests/find-window
INSIDE
status=0
unshare --mount --propagation private sh -c '
    mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/upper,workdir=$2/scratch" \
        "$2/root" && exec sh "$3/debian_root.sh" run "$2/root" sh "$2/inside"' \
    sh "$root" "$work" "$here" || status=$?
[ "$status" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$status"
