# Sourced by run.sh and test.sh: installs the Debian packages a step needs when any is missing.
# apt-get runs as root directly, through sudo otherwise, and not at all when all are present.

vx_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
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
        vx_as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
        vx_apt_updated=1
    fi
    # Another install holding the package manager's lock is waited for.
    vx_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
}

# What configuring and building the program needs (the test and benchmark libraries included,
# so that run.sh and test.sh share one build folder).
VX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libssl-dev qt6-base-dev
    libevdev-dev libx11-dev libxcb1-dev libxcb-shape0-dev libxcb-randr0-dev libxtst-dev libxrandr-dev libgtest-dev libgmock-dev libbenchmark-dev)

vx_configure() { # folder, extra cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
