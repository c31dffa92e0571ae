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
  local options=(-DVELMORA_SANITIZE=OFF)
  # The benchmarks refuse to measure a sanitizer build, so that build leaves them out.
  [ "${VELMORA_SANITIZE:-0}" = "1" ] && options=(-DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF)
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "${options[@]}" >/dev/null
}

# The sanitizer build checks for leaks, stops at undefined behaviour as at any other fault, and forgives only
# the toolkit's own faults listed, each with its reason, in tools/sanitizer_suppressions.txt. Its programs whose
# views show pictures (label `images`) run on the xcb platform, each against an Xvfb of its own
# (tools/xvfb_test.sh; cmake/Velmora.cmake says why); no session bus is needed.
sanitizer_env() {
  [ "${VELMORA_SANITIZE:-0}" = "1" ] || return 0
  local list="$ROOT/tools/sanitizer_suppressions.txt" dir extra
  case "$BUILD_DIR" in
    /*) dir="$BUILD_DIR/sanitizer" ;;
    *) dir="$ROOT/$BUILD_DIR/sanitizer" ;;
  esac
  mkdir -p "$dir"
  entries() { sed -n "s/^$1[[:space:]]\{1,\}\([^#[:space:]]\{1,\}\).*/\1/p" "$list"; }
  entries lsan >"$dir/lsan.supp"
  entries ubsan >"$dir/ubsan.supp"
  extra=$(entries asan-option | paste -sd: -)
  export ASAN_OPTIONS="detect_leaks=1${extra:+:$extra}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$dir/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="suppressions=$dir/ubsan.supp:print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
}

case "${1:-}" in
  run)
    configure
    cmake --build "$BUILD_DIR" --target velmora app -j "$JOBS"
    shift
    sanitizer_env
    exec "$BUILD_DIR/bin/velmora" "$@"
    ;;
  test)
    for check in tools/check_*.sh; do
      [ -e "$check" ] && bash "$check"
    done
    configure
    cmake --build "$BUILD_DIR" -j "$JOBS"
    sanitizer_env
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$JOBS" --timeout 900
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
