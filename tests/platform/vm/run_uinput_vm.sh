#!/usr/bin/env bash
# Boots the prepared kernel under qemu (software emulation) with a small initramfs: busybox, the
# evdev and uinput modules and the statically linked test binary, which creates our devices,
# injects through the uinput backend and reads the events back from /dev/input.
# usage: run_uinput_vm.sh TEST_BINARY CACHE_DIR
set -euo pipefail
binary=$1
cache=$2
for f in vmlinux evdev.ko uinput.ko; do
    [ -f "$cache/$f" ] || { echo "missing $cache/$f: run tests/platform/vm/prepare_kernel.sh $cache" >&2; exit 1; }
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,lib/modules}
cp /bin/busybox "$root/bin/busybox"
for tool in sh mount insmod poweroff cat; do ln -s busybox "$root/bin/$tool"; done
cp "$cache/evdev.ko" "$cache/uinput.ko" "$root/lib/modules/"
cp "$binary" "$root/uinput_vm_tests"
cat > "$root/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
insmod /lib/modules/evdev.ko
insmod /lib/modules/uinput.ko
/uinput_vm_tests --gtest_color=no
echo "VM-RESULT $?"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) > "$root.cpio"
trap 'rm -rf "$root" "$root.cpio"' EXIT
output=$(timeout 300 qemu-system-x86_64 -accel tcg -machine pc -nodefaults -m 512 -display none -serial stdio \
    -no-reboot -kernel "$cache/vmlinux" -initrd "$root.cpio" -append 'console=ttyS0 quiet panic=-1' 2>&1)
echo "$output" | tr -d '\r'
echo "$output" | tr -d '\r' | grep -qx 'VM-RESULT 0'
