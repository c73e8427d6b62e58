# Sourced by the other scripts: installs the Debian packages they name
# that are missing, through sudo when not root.

need_packages() {
	missing=
	for package in "$@"; do
		dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null |
		    grep -q '^install ok installed$' || missing="$missing $package"
	done
	[ -z "$missing" ] && return 0
	if [ "$(id -u)" -eq 0 ]; then sudo=; else sudo=sudo; fi
	echo "installing:$missing" >&2
	# Another apt (unattended upgrades, say) may hold the lock: wait for
	# it rather than fail.
	$sudo apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
	# shellcheck disable=SC2086
	DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 \
	    install -y -q --no-install-recommends $missing >/dev/null
}

BUILD_PACKAGES="cmake make g++ pkg-config libxcb1-dev libxcb-res0-dev
    libxau-dev rapidjson-dev libsystemd-dev libgtest-dev googletest"
X11_TEST_PACKAGES="xvfb xauth openbox fluxbox libx11-dev valgrind mandoc lintian
    bsdextrautils libnss-wrapper"
# The Fedora and Arch packages, built and checked here.
RELEASE_PACKAGES="rpm rpmlint cpio makepkg pacman-package-manager zstd
    fakeroot libarchive-tools"
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64"
COMPOSITOR_TEST_PACKAGES="sway weston kwin-wayland gnome-shell gjs xwayland
    x11-xserver-utils libwayland-dev wayland-protocols dbus-daemon dbus-bin
    libglib2.0-bin libglib2.0-dev-bin"
FUZZ_PACKAGES="clang libclang-rt-dev"
# Roots of newer Debian releases, for their desktops and compiler.
ROOT_PACKAGES="debootstrap util-linux"
