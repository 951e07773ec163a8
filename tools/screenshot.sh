#!/usr/bin/env bash
# Photographs the overlay under Xvfb for the README: docs/overlay.png.
# Needs a built build/bin, Xvfb, xwd (x11-apps), ImageMagick and node with tests/net/peers installed.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r build/bin "$work/bin"
printf '[MAIN]\nServerPort=18977\nInputBackend=log\n' > "$work/bin/Ostrivalen.ini"
mkdir -m 700 "$work/runtime"
Xvfb :93 -screen 0 1920x1200x24 -noreset -nolisten tcp >/dev/null 2>&1 &
sleep 1
DISPLAY=:93 XDG_RUNTIME_DIR="$work/runtime" "$work/bin/VexlaronServer" keep-shown >/dev/null 2>&1 &
sleep 2.5
# The client stays connected while the picture is taken, so its buttons are still held.
node tests/net/peers/ws_client.js ws://127.0.0.1:18977/ 1 '*1M62004100;' '*1D03;' '*1d07;' >/dev/null &
sleep 1
DISPLAY=:93 xwd -root -silent | convert xwd:- -resize 50% docs/overlay.png
echo "docs/overlay.png written"
