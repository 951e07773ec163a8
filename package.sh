#!/usr/bin/env bash
# Makes every package a player installs, into packages/: the Linux .deb, and the Windows
# installer and portable zip, with their SHA-256 sums. Installs only what building them needs
# (Debian packages, through apt-get); it runs no test: ./test.sh builds and checks the same
# packages. Its own build folders are build-release and build-release-windows.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh

vx_need_packages "${VX_PROGRAM_PACKAGES[@]}" "${VX_PACKAGING_PACKAGES[@]}"
jobs=$(nproc)
version=$(sed -n 's/^project(VexlaronServer VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
rm -rf packages
mkdir -p packages

echo "== Linux: the .deb"
vx_configure build-release -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF
cmake --build build-release -j "$jobs"
rm -f build-release/vexlaron-server_*.deb
(cd build-release && cpack -G DEB >/dev/null)
cp build-release/vexlaron-server_"$version"_*.deb packages/

echo "== Windows: the installer and the zip"
vx_configure build-release-windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DVX_BUILD_GUI=OFF -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF
cmake --build build-release-windows -j "$jobs" --target windows_packages
cp build-release-windows/packages/VexlaronServer-"$version"-setup.exe \
    build-release-windows/packages/VexlaronServer-"$version"-win64.zip packages/

(cd packages && sha256sum -- * >SHA256SUMS)
echo "== packages/"
ls -l packages
