#!/bin/sh
# Redraws the welcome novel's cover and pictures into app/assets/welcome_novel (commit the PNGs afterwards).
# Needs a configured build folder (default: build); draws offscreen.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target draw_welcome_art
QT_QPA_PLATFORM=offscreen "$build/bin/draw_welcome_art" "$root/app/assets/welcome_novel"
