#!/bin/sh
# Runs a program with WINSEEK_DESKTOP_ROOT naming a root of a newer
# Debian release, made by debian_root.sh or found in its cache, that
# holds that release's desktops and the tools to build winseek:
#
#   tests/newer_desktops.sh trixie|testing|sid PROGRAM [ARGUMENT...]
#
# Exits 77 (a skipped test) with the reason where the root cannot be made.
set -u
here=$(cd "$(dirname "$0")" && pwd)
release=$1
shift
desktops="kwin-wayland gnome-shell sway xwayland x11-xserver-utils
    libgl1-mesa-dri libegl-mesa0 fonts-dejavu-core"
build="g++ cmake make pkg-config libxcb1-dev libxcb-res0-dev libx11-dev
    rapidjson-dev libsystemd-dev libgtest-dev googletest"
case $release in
trixie) packages=$desktops ;;
testing) packages="$desktops labwc $build" ;;
# wayfire 0.10 and GNOME Shell 51 are in sid alone; its KWin, sway and
# labwc are testing's, run there. With wayfire, the programs people run
# there, as in the machine Hyprland runs in (debian_vm.sh).
sid) packages="wayfire gnome-shell xwayland x11-xserver-utils
    libgl1-mesa-dri libegl-mesa0 fonts-dejavu-core foot xterm python3-gi
    gir1.2-gtk-3.0 gir1.2-gtk-4.0 featherpad qt6-wayland firefox-esr
    locales-all" ;;
*) echo "usage: newer_desktops.sh trixie|testing|sid PROGRAM [ARGUMENT...]" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
root=$(sh "$here/debian_root.sh" make "$release" $packages) || exit $?
WINSEEK_DESKTOP_ROOT=$root exec "$@"
