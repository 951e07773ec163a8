#!/usr/bin/env bash
# Builds everything and runs every test: once plainly, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the network tests once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh

vx_need_packages "${VX_BUILD_PACKAGES[@]}" openssl locales python3-websockets python3-websocket xvfb xdotool x11-utils x11-apps x11-xserver-utils \
    qemu-system-x86 busybox-static cpio xz-utils chromium iproute2 util-linux clang libclang-rt-14-dev \
    dpkg-dev lintian appstream man-db systemd udev libinput-tools libsdl2-dev openbox picom mame \
    sway foot xwayland grim mutter dbus-daemon seatd kwin-wayland libkf5service-bin weston python3-dbus waybar \
    pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-plugins-base gstreamer1.0-tools python3-gi python3-yaml xterm libxkbcommon-dev retroarch
# sway refuses to run as root: the Wayland tests run it as a user of its own.
if [ "$(id -u)" = 0 ] && ! id vxsway >/dev/null 2>&1; then
    useradd -m vxsway
fi
command -v node >/dev/null && command -v npm >/dev/null || vx_need_packages nodejs npm

# The Node WebSocket peers (ws, and undici: Node's own WebSocket), and the emulated headset the
# headset page's tests put into Chromium (iwer), into git-ignored folders beside their scripts.
if [ ! -f tests/net/peers/node_modules/ws/package.json ] || [ ! -f tests/net/peers/node_modules/undici/package.json ]; then
    npm install --prefix tests/net/peers --no-audit --no-fund --no-package-lock --silent
fi
if [ ! -f tests/web/node_modules/iwer/package.json ]; then
    npm install --prefix tests/web --no-audit --no-fund --no-package-lock --silent
fi
# The release workflow's schema validator.
if [ ! -f tests/packaging/node_modules/@action-validator/cli/package.json ]; then
    npm install --prefix tests/packaging --no-audit --no-fund --no-package-lock --silent
fi

# The configuration reply is checked under a German number format.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    vx_as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | vx_as_root tee -a /etc/locale.gen >/dev/null
    vx_as_root locale-gen >/dev/null
fi

jobs=$(nproc)
build() { # folder, cmake options...
    vx_configure "$@"
    cmake --build "$1" -j "$jobs"
}

# The uinput tests boot Debian's kernel in a VM; fetch it once (kept in build/vm).
tests/platform/vm/prepare_kernel.sh build/vm

echo "== plain build"
build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== ./run.sh from a fresh copy of the checkout, without a display and under Xvfb"
/usr/bin/python3 tests/app/run_sh_test.py . -v

echo "== The .deb: built, checked, installed, run and removed"
/usr/bin/python3 tests/packaging/deb_test.py build -v

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=address,undefined -DVX_BUILD_BENCH=OFF
# Quoted for the sanitizers' own parser, which splits options at blanks and colons: a checkout's
# path may hold either.
LSAN_OPTIONS="suppressions='$PWD/tests/lsan.supp'" ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer, network tests"
vx_configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=thread -DVX_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target net_tests
ctest --test-dir build-tsan -L net --output-on-failure -j "$jobs"

echo "== Fuzzing (libFuzzer, ASan and UBSan), ${VX_FUZZ_SECONDS:-30} s per harness"
vx_configure build-fuzz -DVX_FUZZ=ON -DVX_BUILD_GUI=OFF -DVX_BUILD_BENCH=OFF -DVX_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs"
for harness in FuzzLink FuzzGunMsg FuzzSettings; do
    # New inputs go to a scratch folder; the committed seeds stay as they are.
    found="build-fuzz/corpus/$harness"
    mkdir -p "$found"
    build-fuzz/bin/$harness -max_total_time="${VX_FUZZ_SECONDS:-30}" -timeout=10 -print_final_stats=1 \
        "$found" "tests/fuzz/corpus/$harness" 2>build-fuzz/$harness.log ||
        { tail -40 build-fuzz/$harness.log; echo "$harness found a fault"; exit 1; }
    grep -E '^stat::number_of_executed_units' build-fuzz/$harness.log | sed "s/^/$harness /"
done

echo "== Windows build with mingw-w64, its packages; its tests under Wine"
vx_need_packages "${VX_PACKAGING_PACKAGES[@]}" googletest wine64 wine xserver-xephyr
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all
vx_configure build-windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DVX_BUILD_GUI=OFF -DVX_BUILD_BENCH=OFF
cmake --build build-windows -j "$jobs"
cmake --build build-windows --target windows_packages
# One Wine prefix and server for the whole run: a new prefix takes about ten seconds to set up,
# later starts are quick.
[ -d "$WINEPREFIX/drive_c" ] || wineboot --init >/dev/null 2>&1
wineserver -p 2>/dev/null || true
# Wine's services start with the first program and keep its output open: started here, not by a
# test program whose output CTest waits to see closed.
wineboot >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir build-windows --output-on-failure -j "$jobs"
# The end-to-end tests (both programs, the zip and the installer) start a Wine server of their own,
# whose desktop runs on their X server; the Linux program meets Windows programs there too.
VX_LINUX_BIN="$PWD/build/bin" /usr/bin/python3 tests/app/wine_test.py build-windows/bin -v

echo "All test suites passed."
