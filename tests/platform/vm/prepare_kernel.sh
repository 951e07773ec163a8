#!/usr/bin/env bash
# Fetches Debian's kernel package (without installing it) and keeps what the VM tests boot: an
# uncompressed vmlinux, which qemu starts directly, the evdev and uinput modules, and the virtio
# and 9p modules that share the build machine's root with the desktop VM test.
# usage: prepare_kernel.sh CACHE_DIR
set -euo pipefail
cache=$1
modules="virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p evdev uinput"
complete=1
for m in $modules; do [ -f "$cache/$m.ko" ] || complete=""; done
[ -f "$cache/vmlinux" ] && [ -n "$complete" ] && exit 0
mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kernel_package() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'; }
package=$(kernel_package)
if [ -z "$package" ]; then # the package lists may be missing on a fresh machine
    if [ "$(id -u)" -eq 0 ]; then apt-get update -qq; else sudo apt-get update -qq; fi
    package=$(kernel_package)
fi
[ -n "$package" ] || { echo "no Debian kernel package found (apt-get update?)" >&2; exit 1; }
(cd "$work" && apt-get download "$package" >/dev/null 2>&1)
dpkg-deb -x "$work"/linux-image-*.deb "$work/x"
vmlinuz=$(ls "$work"/x/boot/vmlinuz-*)
# The bzImage carries the kernel as an XZ stream; the bytes FD 37 7A 58 5A 00 start it.
offset=$(LC_ALL=C grep -m1 -obUaP '\xfd7zXZ\x00' "$vmlinuz" | cut -d: -f1)
# xz stops at the end of its stream, so tail may die of a broken pipe: judge by the result.
tail -c +$((offset + 1)) "$vmlinuz" | xz -dc --single-stream > "$cache/vmlinux" || true
[ "$(head -c 4 "$cache/vmlinux" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || { echo "no ELF kernel in $vmlinuz" >&2; exit 1; }
for m in $modules; do
    cp "$(find "$work/x" -name "$m.ko" | head -1)" "$cache/"
done
# The order they load in, dependencies first.
echo "$modules" > "$cache/modules"
echo "kernel for the uinput VM test: $package"
