# Sourced by the other scripts: installs the Debian packages they name
# that are missing, through sudo when not root.

if [ "$(id -u)" -eq 0 ]; then sudo=; else sudo=sudo; fi

# Of the packages named, those not installed.
missing_packages() {
	for package in "$@"; do
		dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null |
		    grep -q '^install ok installed$' || printf ' %s' "$package"
	done
}

# Another apt (unattended upgrades, say) may hold the lock: wait for it
# rather than fail.
lists_updated=false
update_lists() {
	$lists_updated && return 0
	$sudo apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
	lists_updated=true
}

need_packages() {
	missing=$(missing_packages "$@")
	[ -z "$missing" ] && return 0
	echo "installing:$missing" >&2
	update_lists
	# shellcheck disable=SC2086
	DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 \
	    install -y -q --no-install-recommends $missing >/dev/null
}

# Packages only some tests need, installed where the release has them:
# one it lacks (Debian testing has had no wine at times) is named in one
# line, and the tests that need it are skipped.
want_packages() {
	missing=$(missing_packages "$@")
	[ -z "$missing" ] && return 0
	update_lists
	had=
	for package in $missing; do
		if [ -n "$(apt-cache policy "$package" 2>/dev/null |
		    sed -n 's/^ *Candidate: *//p' | grep -v '^(none)$')" ]; then
			had="$had $package"
		else
			echo "not in $(. /etc/os-release && echo "$PRETTY_NAME")'s" \
			    "archive: $package; the tests that need it are skipped" >&2
		fi
	done
	# shellcheck disable=SC2086
	need_packages $had
}

# What the builds need: winseek and its tests for Linux and for Windows,
# and the fuzz targets.
BUILD_PACKAGES="cmake make g++ pkg-config libxcb1-dev libxcb-res0-dev
    libxau-dev rapidjson-dev libsystemd-dev libgtest-dev googletest libx11-dev
    libwayland-dev wayland-protocols"
WINDOWS_BUILD_PACKAGES="g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev"
FUZZ_PACKAGES="clang libclang-rt-dev"
# What the tests run against.
X11_TEST_PACKAGES="xvfb xauth openbox fluxbox valgrind mandoc lintian unicode-data
    bsdextrautils libnss-wrapper iproute2"
COMPOSITOR_TEST_PACKAGES="sway weston kwin-wayland gnome-shell gjs xwayland
    x11-xserver-utils dbus-daemon dbus-bin libglib2.0-bin libglib2.0-dev-bin"
WINE_PACKAGES="wine wine64 locales"
# The Fedora and Arch packages, built and checked here.
RELEASE_PACKAGES="rpm rpmlint cpio makepkg pacman-package-manager zstd
    fakeroot libarchive-tools"
# Roots of newer Debian releases, for their desktops and compiler, and
# the emulated machine that boots one for Hyprland.
ROOT_PACKAGES="debootstrap util-linux qemu-system-x86 e2fsprogs"
