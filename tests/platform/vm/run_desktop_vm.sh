#!/usr/bin/env bash
# Boots the prepared kernel under qemu with the build machine's own root shared read-only over 9p,
# the checkout, the programs and the probe shared beside it (wherever they are: the guest lays a
# fresh /tmp over the root), and runs desktop_in_vm.py there: the headless program on uinput, looked at by Debian's udev,
# libinput and SDL as a player's desktop and games would look at its devices.
# usage: run_desktop_vm.sh BIN_DIR CACHE_DIR SDL_PROBE [SCRIPT]
# SCRIPT, a Python file of the checkout (by its path from the checkout's root), runs in its place
# with the same arguments; it too prints "DESKTOP-RESULT 0" last when it has done its work.
# VX_VM_CPUS gives the VM that many processors (1 unless told).
set -euo pipefail
bin=$(readlink -f "$1")
cache=$2
probe=$(readlink -f "$3")
script=${4:-tests/platform/vm/desktop_in_vm.py}
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../../.." && pwd)
[ -f "$cache/vmlinux" ] && [ -f "$cache/modules" ] || { echo "missing $cache: run $here/prepare_kernel.sh $cache" >&2; exit 1; }
for tool in /lib/systemd/systemd-udevd /usr/bin/libinput /usr/bin/udevadm; do
    [ -x "$tool" ] || { echo "missing $tool (Debian's udev and libinput-tools)" >&2; exit 1; }
done
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.cpio"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,host,lib/modules}
cp /bin/busybox "$root/bin/busybox"
for tool in sh mount insmod poweroff mkdir chroot; do ln -s busybox "$root/bin/$tool"; done
for m in $(cat "$cache/modules"); do cp "$cache/$m.ko" "$root/lib/modules/"; done
cat > "$root/init" <<INIT
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for m in $(cat "$cache/modules"); do insmod /lib/modules/\$m.ko; done
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro hostroot /host
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs devtmpfs /host/dev
mount -t tmpfs tmpfs /host/run
mount -t tmpfs tmpfs /host/tmp
mount -t tmpfs tmpfs /host/mnt
for share in checkout bin probe; do
    mkdir /host/mnt/\$share
    mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro vx\$share /host/mnt/\$share
done
chroot /host /usr/bin/python3 "/mnt/checkout/$script" /mnt/bin \
    /mnt/checkout/packaging/60-vexlaron-uinput.rules "/mnt/probe/$(basename "$probe")"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) > "$root.cpio"
# qemu reads a comma in an option's value as the next option unless it is doubled.
share() { # tag, folder
    printf 'local,path=%s,mount_tag=%s,security_model=none,readonly=on,multidevs=remap' "${2//,/,,}" "$1"
}
output=$(timeout 600 qemu-system-x86_64 -accel tcg -machine pc -nodefaults -m 1024 -smp "${VX_VM_CPUS:-1}" -display none -serial stdio \
    -no-reboot -kernel "$cache/vmlinux" -initrd "$root.cpio" \
    -virtfs "$(share hostroot /)" -virtfs "$(share vxcheckout "$checkout")" -virtfs "$(share vxbin "$bin")" \
    -virtfs "$(share vxprobe "$(dirname "$probe")")" \
    -append 'console=ttyS0 quiet panic=-1' 2>&1)
echo "$output" | tr -d '\r'
echo "$output" | tr -d '\r' | grep -qx 'DESKTOP-RESULT 0'
