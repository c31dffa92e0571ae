#!/bin/sh
# Redraws the onboarding scenes' demo covers into app/assets/onboarding/covers (commit the WebP files
# afterwards). Needs a configured build folder (default: build); draws offscreen.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target draw_onboarding_covers
QT_QPA_PLATFORM=offscreen "$build/bin/draw_onboarding_covers" "$root/app/assets/onboarding/covers"
