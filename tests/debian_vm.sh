#!/bin/sh
# Runs a program inside a small QEMU machine booted from a Debian root:
# for the desktops that want a DRM device of their own (Hyprland), which
# the machine's virtio GPU gives them.
#
#   tests/debian_vm.sh RELEASE FOLDER... -- PROGRAM [ARGUMENT...]
#
# The root, made by debian_root.sh, holds that release's Hyprland and
# kernel; it is made into a disk image once, kept beside it, and booted
# with -snapshot, so every run starts clean. Each FOLDER (the source and
# build trees) is shared read-only at its own path, so that PROGRAM and
# everything it names are found where they are here. PROGRAM runs as
# root, in the current folder; its output and status are this script's.
#
# Exits 77 (a skipped test) with the reason where the machine cannot be
# made or booted here.
set -u
here=$(cd "$(dirname "$0")" && pwd)
cache=${WINSEEK_ROOT_CACHE:-/var/cache/winseek/roots}

skip() {
	echo "debian_vm: $*" >&2
	exit 77
}

[ $# -ge 3 ] || { echo "usage: debian_vm.sh RELEASE FOLDER... -- PROGRAM [ARGUMENT...]" >&2; exit 2; }
release=$1
shift
shares=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
	shares="$shares $(cd "$1" && pwd)" || exit 2
	shift
done
[ "${1:-}" = -- ] && [ $# -ge 2 ] || { echo "usage: debian_vm.sh RELEASE FOLDER... -- PROGRAM [ARGUMENT...]" >&2; exit 2; }
shift

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
command -v mkfs.ext4 >/dev/null || skip "mkfs.ext4 is not installed"

# With the programs people run there: a terminal of each kind, GTK 3 and
# 4 (through PyGObject, which sets the titles the tests name), Qt 6 and a
# browser; every locale, for xterm's titles in the legacy encodings.
packages="linux-image-amd64 initramfs-tools kmod hyprland seatd xwayland
    x11-xserver-utils libgl1-mesa-dri libegl-mesa0 fonts-dejavu-core
    libxcb-res0 foot xterm python3-gi gir1.2-gtk-3.0 gir1.2-gtk-4.0
    featherpad qt6-wayland firefox-esr locales-all"
# shellcheck disable=SC2086
root=$(sh "$here/debian_root.sh" make "$release" $packages) || exit $?

# PID 1 of the machine: mounts what a session needs and the shares, runs
# the script the run share holds, keeps its output and status there, and
# powers off. Past the script it runs no other program: the guest can
# panic on its way down where one is still starting.
init='#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=755 tmpfs /run
mkdir -m 1777 /tmp/.X11-unix
modprobe -a 9pnet_virtio 9p virtio_gpu
# As udev and logind leave them for the one user at the seat: anyone may
# render, and the user of the session may open the card (uaccess); seatd
# still hands out the master.
chmod 666 /dev/dri/*
mkdir /run/vm
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 run /run/vm
echo "winseek-vm: init" >/dev/console
sh /run/vm/mounts >/run/vm/mounted 2>&1 &&
    sh /run/vm/script >/run/vm/out 2>/run/vm/err
echo $? >/run/vm/status
echo o >/proc/sysrq-trigger
while :; do read -r _ </dev/console; done
'
# The image is keyed by the init it carries, made once under the roots'
# lock, about the root's size and a half again.
key=$(printf '%s' "$init" | sha256sum | cut -c1-8)
image=$root-vm-$key.img
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$image" ]; then
	printf '%s' "$init" >"$root/sbin/winseek-vm-init" &&
	    chmod 755 "$root/sbin/winseek-vm-init" ||
	    skip "$release: cannot write the machine's init into $root"
	size=$(du -sm "$root" | cut -f1)
	free=$(df -Pm "$cache" | awk 'NR == 2 { print $4 }')
	[ "${free:-0}" -ge $((size * 2)) ] || skip "$release: under $((size * 2)) MB free in $cache"
	# One made for an init of before is of no more use.
	rm -f "$root"-vm-*.img "$image.partial"
	mkfs.ext4 -q -F -L winseek -d "$root" "$image.partial" $((size * 3 / 2 + 512))M ||
	    { rm -f "$image.partial"; skip "$release: mkfs.ext4 could not make the image"; }
	mv "$image.partial" "$image"
fi
exec 9>&-
kernel=$(ls "$root"/boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
initrd=$(ls "$root"/boot/initrd.img-* 2>/dev/null | sort -V | tail -n 1)
[ -n "$kernel" ] && [ -n "$initrd" ] || skip "$release: no kernel or initrd in $root/boot"

run=$(mktemp -d /tmp/winseek-vm-XXXXXX)
trap 'rm -rf "$run"' EXIT
trap 'exit 1' HUP INT TERM
# Words quoted for the guest's shell.
quoted() {
	for word; do
		printf "'%s' " "$(printf '%s' "$word" | sed "s/'/'\\\\''/g")"
	done
}
virtfs=
n=0
: >"$run/mounts"
for folder in $shares; do
	n=$((n + 1))
	virtfs="$virtfs -virtfs local,path=$folder,mount_tag=share$n,security_model=none,readonly=on"
	echo "mkdir -p $(quoted "$folder") && mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,ro share$n $(quoted "$folder")" >>"$run/mounts"
done
{
	echo "export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8"
	echo "cd $(quoted "$(pwd)") && exec $(quoted "$@")"
} >"$run/script"

# Emulated: a /dev/kvm may be there and still fail on the guest's first
# instructions, as it does inside another virtual machine, so KVM is
# taken only where WINSEEK_VM_ACCEL=kvm asks for it. Under emulation
# llvmpipe's AVX2 code faults, so the CPU is one without it; and without
# VAES, which Qt 6 takes to mean AVX2 is there too.
accel="-accel tcg,thread=multi -cpu max,-avx2,-vaes"
[ "${WINSEEK_VM_ACCEL:-}" = kvm ] && accel="-accel kvm -cpu host"
cores=$(nproc)
[ "$cores" -le 8 ] || cores=8

# The guest kernel, under multi-threaded emulation, oopses now and then
# in early boot, before anything of ours runs: a boot that shows its oops
# on the console before init says it has started was never our run, and
# is tried again, a few times at most. Nothing after init is retried.
for boot in 1 2 3; do
	rm -f "$run/status" "$run/console"
	# shellcheck disable=SC2086
	timeout -k 10 3000 qemu-system-x86_64 -nodefaults -no-user-config \
	    -no-reboot -display none $accel -smp "$cores" -m 2048 \
	    -kernel "$kernel" -initrd "$initrd" \
	    -append "console=ttyS0 root=/dev/vda rw init=/sbin/winseek-vm-init panic=-1 quiet" \
	    -drive "file=$image,format=raw,if=virtio,snapshot=on" \
	    -device virtio-gpu-pci -serial "file:$run/console" \
	    -virtfs "local,path=$run,mount_tag=run,security_model=none" \
	    $virtfs >"$run/qemu" 2>&1
	qemu=$?
	if [ -f "$run/status" ]; then
		cat "$run/out"
		# A share that would not mount says so here.
		cat "$run/mounted" "$run/err" >&2
		exit "$(cat "$run/status")"
	fi
	if grep -q "winseek-vm: init" "$run/console" 2>/dev/null; then
		echo "debian_vm: the machine stopped before the program ended (qemu status $qemu):" >&2
		cat "$run/mounted" "$run/out" "$run/err" 2>/dev/null >&2
		tail -n 30 "$run/console" >&2
		exit 1
	fi
	if ! grep -q "Oops\|BUG:\|general protection fault\|Kernel panic" "$run/console" 2>/dev/null; then
		cat "$run/qemu" >&2
		tail -n 30 "$run/console" >&2
		skip "$release: the machine did not boot (qemu status $qemu)"
	fi
	echo "debian_vm: boot $boot: the guest kernel failed before init, booting again:" >&2
	grep -m 3 "Oops\|BUG:\|general protection fault\|Kernel panic" "$run/console" >&2
done
skip "$release: the guest kernel failed before init in three boots"
