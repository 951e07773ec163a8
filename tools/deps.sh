# Sourced by run.sh and test.sh: installs the Debian packages a step needs when any is missing.
# apt-get runs as root directly, through sudo otherwise, and not at all when all are present.

vx_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get that waits while another apt or dpkg holds one of its locks (dpkg's, the package lists',
# the downloaded archives'), up to VX_APT_WAIT seconds (600 by default, inside CI's own time):
# DPkg::Lock::Timeout covers dpkg's lock only, and apt-get fails at once on the others.
vx_apt_get() {
    local waited=0 out status
    while :; do
        out=$(vx_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1) && status=0 || status=$?
        if [ "$status" -ne 0 ] && grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg' <<<"$out" &&
            [ "$waited" -lt "${VX_APT_WAIT:-600}" ]; then
            sleep 3
            waited=$((waited + 3))
            continue
        fi
        [ "$status" -eq 0 ] || printf '%s\n' "$out" >&2
        return "$status"
    done
}

vx_apt_updated=""
vx_need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    if [ -z "$vx_apt_updated" ]; then
        vx_apt_get update -qq
        vx_apt_updated=1
    fi
    vx_apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What configuring and building the programs needs, and with the test and benchmark libraries
# what run.sh and test.sh build (they share one build folder).
VX_PROGRAM_PACKAGES=(cmake ninja-build g++ pkg-config libssl-dev qt6-base-dev
    libevdev-dev libx11-dev libxcb1-dev libxcb-shape0-dev libxcb-randr0-dev libxtst-dev libxi-dev libxrandr-dev libwayland-dev wayland-protocols plasma-wayland-protocols)
VX_BUILD_PACKAGES=("${VX_PROGRAM_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev)
# What making the packages needs besides: the .deb's dependencies (dpkg-shlibdeps), the Windows
# cross compiler, OpenSSL's Debian source built with it (dpkg-source, make, perl), the installer.
VX_PACKAGING_PACKAGES=(dpkg-dev file g++-mingw-w64-x86-64 make perl nsis)

vx_configure() { # folder, extra cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
