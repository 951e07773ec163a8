#!/usr/bin/env bash
# Redraws the overlay's artwork into media/ and the icons into packaging/icons/ with the make_media
# program; commit the results.
set -euo pipefail
cd "$(dirname "$0")/.."
touch media/target_black.png media/target_red.png media/instructions.jpg media/VexlaronServer.png
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target make_media
QT_QPA_PLATFORM=offscreen build/bin/make_media media packaging/icons
python3 tools/make_ico.py
