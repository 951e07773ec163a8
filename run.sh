#!/usr/bin/env bash
# Builds VexlaronServer and starts it from build/bin with the settings file beside it.
# Where no display is reachable it runs on Qt's offscreen platform as a dry run: every injection
# is printed instead of performed.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh

vx_need_packages "${VX_BUILD_PACKAGES[@]}"
vx_configure build
cmake --build build -j "$(nproc)" --target VexlaronServer

display_reachable() {
    if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/${WAYLAND_DISPLAY}" ]; then return 0; fi
    [ -n "${DISPLAY:-}" ] || return 1
    local n=${DISPLAY#*:}
    n=${n%%.*}
    # A local display has its socket; a remote one is given the benefit of the doubt.
    [ "${DISPLAY%%:*}" != "" ] || [ -S "/tmp/.X11-unix/X$n" ]
}

if ! display_reachable; then
    echo "No display reachable: starting on Qt's offscreen platform with the log backend (a dry run)."
    export QT_QPA_PLATFORM=offscreen VEXLARON_INPUT_BACKEND=log
fi
exec build/bin/VexlaronServer "$@"
