#!/usr/bin/env bash
# The two things a newcomer does:
#   tools/dev.sh run    install what is missing, build, launch the application
#   tools/dev.sh test   install what is missing, build, check generated code, run every test
# Environment: BUILD_DIR (default build), VELMORA_SANITIZE=1 for an AddressSanitizer/UBSan build
# (use another BUILD_DIR for it, e.g. BUILD_DIR=build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

bash tools/setup.sh

# ccache hits across clones and build folders: paths are hashed relative to the tree.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

configure() {
  local sanitize=OFF
  [ "${VELMORA_SANITIZE:-0}" = "1" ] && sanitize=ON
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DVELMORA_SANITIZE=$sanitize >/dev/null
}

case "${1:-}" in
  run)
    configure
    cmake --build "$BUILD_DIR" --target velmora app -j "$JOBS"
    shift
    exec "$BUILD_DIR/bin/velmora" "$@"
    ;;
  test)
    for check in tools/check_*.sh; do
      [ -e "$check" ] && bash "$check"
    done
    configure
    cmake --build "$BUILD_DIR" -j "$JOBS"
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$JOBS" --timeout 900
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
