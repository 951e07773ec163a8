#!/usr/bin/env bash
# Builds OpenSSL's static libraries for 64-bit Windows from Debian's own source package, with
# mingw-w64, into OUT (OUT/include, OUT/lib): the TLS library the Windows programs link, the same
# as the Linux programs use. The source comes through this machine's own package sources (the
# archive its libssl came from, as a deb-src entry in a list of our own), and is checked by apt
# against the archive's signed index. Nothing is done when OUT already holds the libraries.
#   tools/openssl-mingw.sh OUT
set -euo pipefail
out=$1
[ -f "$out/lib/libssl.a" ] && [ -f "$out/lib/libcrypto.a" ] && exit 0
command -v x86_64-w64-mingw32-gcc-posix >/dev/null || { echo "openssl-mingw.sh: needs g++-mingw-w64-x86-64" >&2; exit 1; }
command -v dpkg-source >/dev/null || { echo "openssl-mingw.sh: needs dpkg-dev (dpkg-source)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/source"

# Every archive and suite this machine installs libssl3 from, as the index lines of apt-cache
# policy name them ("500 <uri> <suite>/<component> amd64 Packages").
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -f "$keyring" ] && signed="[signed-by=$keyring] "
apt-cache policy libssl3 libssl-dev |
    sed -n 's|^ *[0-9][0-9]* \([a-z+]*://[^ ]*\) \([^/ ]*\)/\([^ ]*\) [^ ]* Packages$|deb-src '"$signed"'\1 \2 \3|p' |
    sort -u >"$work/sources.list"
if [ ! -s "$work/sources.list" ]; then
    echo "openssl-mingw.sh: apt-cache policy names no archive that libssl3 comes from" >&2
    exit 1
fi
apt_options=(-o "Dir::Etc::sourcelist=$work/sources.list" -o Dir::Etc::sourceparts=/dev/null
    -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -qq
(cd "$work/source" && apt-get "${apt_options[@]}" source --download-only -qq openssl)
dsc=$(ls "$work"/source/openssl_*.dsc | head -1)
# The files were checked against the signed index; the .dsc's own signature needs a keyring
# dpkg-source does not have here.
dpkg-source --no-check -x "$dsc" "$work/openssl" >/dev/null

cd "$work/openssl"
# Its compiler's warnings are OpenSSL's to mend: shown only when the build fails.
{
    ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-tests no-module \
        --libdir=lib --prefix=/ && make -j"$(nproc)" build_libs
} >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }
mkdir -p "$out/lib" "$out/include"
rm -rf "$out/include/openssl"
cp -r include/openssl "$out/include/"
cp libssl.a libcrypto.a "$out/lib/"
echo "OpenSSL $(sed -n 's/^Version: //p' "$dsc") for mingw-w64 in $out"
