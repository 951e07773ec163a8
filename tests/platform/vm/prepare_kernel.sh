#!/usr/bin/env bash
# Fetches Debian's kernel package (without installing it) and keeps what the uinput VM test boots:
# an uncompressed vmlinux, which qemu starts directly, and the evdev and uinput modules.
# usage: prepare_kernel.sh CACHE_DIR
set -euo pipefail
cache=$1
[ -f "$cache/vmlinux" ] && [ -f "$cache/evdev.ko" ] && [ -f "$cache/uinput.ko" ] && exit 0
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
cp "$(find "$work/x" -name evdev.ko)" "$(find "$work/x" -name uinput.ko)" "$cache/"
echo "kernel for the uinput VM test: $package"
