#!/usr/bin/env bash
# The seeded UI exerciser: the real program on an X server of its own, in a fresh data folder with four books
# made here (a pandoc EPUB, a PDF, a zip comic, an espeak-ng audiobook), driven for some minutes by seeded random
# input (clicks on what it lists as clickable, keys, the wheel, resizes, page turns, screens, a quit and a new
# start now and then, files and links handed to a second start, sessions without sound). It stops on a crash, a
# sanitizer report or a hang (10 s without an answer), or fails as "not exercised" when it opened no book,
# reached fewer than 15 screens, opened fewer than half its books by clicks or left out a road it counts
# (tools/exercise.py says which a run of its length must take); it prints the last 50 steps and keeps its
# folder; tools/exercise.py says how.
#
#   tools/exercise.sh [--build DIR] [--minutes N] [--seed S] [--log DIR] [--keep]
#   tools/exercise.sh [--build DIR] --replay DIR/steps.log [--log DIR]
#   tools/exercise.sh --exits [--build DIR] [--runs N] [--jobs J] [--log DIR] SCENARIO...
#
# With --exits it runs instead the quits that once left work behind or aborted (during Listen's engine rebuild,
# just after a start given books, just after the onboarding's Skip, with the display lost), each N times on
# fresh data folders (tools/exit_runs.py says what each scenario does and checks).
#
# DIR is a build configured with -DVELMORA_AUTOMATION=ON (the test command's build is) with the velmora and app
# targets built; a sanitizer build (-DVELMORA_SANITIZE=ON) runs under the sanitizers' environment, as its tests
# do. Needs Xvfb, xdotool, pandoc, mutool, ffmpeg and espeak-ng (tools/setup.sh installs them); gdb, when
# installed, takes the stacks of a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
script=tools/exercise.py
if [ "${1:-}" = "--exits" ]; then
  script=tools/exit_runs.py
  shift
fi
build=build
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [ "${args[$i]}" = "--build" ] && build=${args[$((i + 1))]:-build}
done
cache="$build/CMakeCache.txt"
if [ ! -x "$build/bin/velmora" ] || [ ! -f "$cache" ]; then
  echo "exercise: no program in $build: build the velmora and app targets first" >&2
  exit 2
fi
if ! grep -q '^VELMORA_AUTOMATION:BOOL=ON' "$cache"; then
  echo "exercise: $build has no automation channel: configure it with -DVELMORA_AUTOMATION=ON" >&2
  exit 2
fi
if grep -q '^VELMORA_SANITIZE:BOOL=ON' "$cache"; then
  source tools/sanitizer_env.sh
  sanitizer_env "$ROOT" "$build"
fi
exec python3 "$script" "$@"
