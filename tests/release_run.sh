#!/bin/sh
# Runs the README's test command, scripts/test, in a root of another
# Debian release, as a user of that release would from a fresh clone:
#
#   tests/release_run.sh trixie|testing|sid
#
# The root is a bare one (debian_root.sh, kept in its cache); the run
# installs what it needs into an overlay of its own, which goes when the
# run ends, so the kept root stays bare. The clone is of this tree's HEAD.
# Exits with scripts/test's status, or 77 where no root can be made.
set -u
here=$(cd "$(dirname "$0")" && pwd)
release=${1:?usage: tests/release_run.sh trixie|testing|sid}
root=$(sh "$here/debian_root.sh" make "$release" ca-certificates git) || exit $?
work=$(mktemp -d /tmp/winseek-release-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/upper" "$work/scratch" "$work/root"
git clone -q "$here/.." "$work/src" || exit 1
# A copy of the archive may be past its Release files' Valid-Until date;
# the packages are still checked against them.
cat >"$work/inside" <<INSIDE
echo 'Acquire::Check-Valid-Until "false";' >/etc/apt/apt.conf.d/90winseek-copy
cd "$work/src" && exec scripts/test
INSIDE
status=0
unshare --mount --propagation private sh -c '
    mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/upper,workdir=$2/scratch" \
        "$2/root" && exec sh "$3/debian_root.sh" run "$2/root" sh "$2/inside"' \
    sh "$root" "$work" "$here" || status=$?
# Nothing the run started in the root outlives it: a daemon a test left
# would hold the overlay, and the folder with it.
for proc in /proc/[0-9]*; do
	case $(readlink "$proc/root" 2>/dev/null) in
	"$work/root"*) kill -9 "${proc#/proc/}" 2>/dev/null ;;
	esac
done
exit "$status"
