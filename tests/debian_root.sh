#!/bin/sh
# A Debian root for a newer release, with the packages named, for running
# that release's desktops beside this machine's own:
#
#   tests/debian_root.sh make RELEASE PACKAGE...    prints the root's folder
#   tests/debian_root.sh run ROOT COMMAND...        runs COMMAND in it
#
# make keeps each root in WINSEEK_ROOT_CACHE (default
# /var/cache/winseek/roots), keyed by release and package list, so a
# second make is instant; with WINSEEK_ROOTS_KEPT_ONLY set, it takes only
# a root already kept. It exits 77, with the reason on standard error,
# when the root cannot be made here: not root, no archive, no space.
#
# run enters the root in a mount namespace of its own, with /proc, /sys,
# /dev and this machine's /tmp mounted into it. The mounts go with the
# namespace when its last process ends, however it ends. Sharing /tmp
# puts a session's runtime folder, HOME and bus sockets, and the X
# servers' sockets and lock files, at the same paths inside and out.
set -u
mirror=${WINSEEK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${WINSEEK_ROOT_CACHE:-/var/cache/winseek/roots}

skip() {
	echo "debian_root: $*" >&2
	exit 77
}

# The mounts a root needs, in a namespace that takes them away with it.
enter() {
	root=$1
	shift
	exec unshare --mount --propagation private sh -c '
	    root=$1; shift
	    mount -t proc proc "$root/proc" &&
	    mount --rbind /sys "$root/sys" &&
	    mount --rbind /dev "$root/dev" &&
	    mount --bind /tmp "$root/tmp" &&
	    exec chroot "$root" "$@"' sh "$root" "$@"
}

make_root() {
	release=$1
	shift
	[ "$(id -u)" -eq 0 ] || skip "$release: making and entering a root needs root"
	command -v debootstrap >/dev/null || skip "$release: debootstrap is not installed"
	key=$(printf '%s\n' "$release" "$@" | sort | sha256sum | cut -c1-12)
	root=$cache/$release-$key
	mkdir -p "$cache" || skip "$release: no cache folder $cache"
	# Tests started at once wait for one make of each root.
	exec 9>"$cache/.lock"
	flock 9
	if [ -f "$root/.made" ]; then
		echo "$root"
		exit 0
	fi
	[ -z "${WINSEEK_ROOTS_KEPT_ONLY:-}" ] ||
	    skip "$release: not made yet, and only a kept root is asked for"
	# A root with its desktops takes about 2.5 GB.
	free=$(df -Pk "$cache" | awk 'NR == 2 { print $4 }')
	[ "${free:-0}" -ge 4000000 ] ||
	    skip "$release: under 4 GB free in $cache"
	rm -rf "$root.partial"
	log=$cache/$release-$key.log
	if ! debootstrap --variant=minbase "$release" "$root.partial" "$mirror" \
	    >"$log" 2>&1; then
		tail -n 5 "$log" >&2
		rm -rf "$root.partial"
		skip "$release: debootstrap could not reach $mirror (log: $log)"
	fi
	# Testing's Release file may be past its Valid-Until date in a copy
	# of the archive; the packages are still checked against it.
	apt="apt-get -o Acquire::Check-Valid-Until=false -o DPkg::Lock::Timeout=600"
	if ! (enter "$root.partial" sh -c "$apt update -q &&
	    DEBIAN_FRONTEND=noninteractive $apt install -y -q \
	    --no-install-recommends $*") >>"$log" 2>&1; then
		tail -n 5 "$log" >&2
		rm -rf "$root.partial"
		skip "$release: the packages would not install (log: $log)"
	fi
	(enter "$root.partial" apt-get clean) >/dev/null 2>&1
	# Debian's kwin_wayland carries a file capability that a container's
	# bounding set may lack: a copy carries none.
	kwin=$root.partial/usr/bin/kwin_wayland
	if [ -f "$kwin" ]; then
		cp "$kwin" "$kwin.copy" && mv "$kwin.copy" "$kwin"
	fi
	# D-Bus clients want a machine id; XWayland wants its socket folder
	# in the root's own /tmp when /tmp is not shared.
	od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$root.partial/etc/machine-id"
	echo >>"$root.partial/etc/machine-id"
	mkdir -p "$root.partial/tmp/.X11-unix"
	chmod 1777 "$root.partial/tmp/.X11-unix"
	touch "$root.partial/.made"
	mv "$root.partial" "$root"
	echo "$root"
}

case "${1:-}" in
make)
	[ $# -ge 3 ] || { echo "usage: debian_root.sh make RELEASE PACKAGE..." >&2; exit 2; }
	shift
	make_root "$@"
	;;
run)
	[ $# -ge 3 ] || { echo "usage: debian_root.sh run ROOT COMMAND..." >&2; exit 2; }
	shift
	mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
	enter "$@"
	;;
*)
	echo "usage: debian_root.sh make RELEASE PACKAGE... | run ROOT COMMAND..." >&2
	exit 2
	;;
esac
