#!/usr/bin/env bash
# The two things a newcomer does:
#   tools/dev.sh run    install what is missing, build, launch the application
#   tools/dev.sh test   install what is missing, build, check generated code, run every test
# Environment: BUILD_DIR (default build), VELMORA_SANITIZE=1 for an AddressSanitizer/UBSan build
# (use another BUILD_DIR for it, e.g. BUILD_DIR=build-asan), VELMORA_QUICK_BUILD=ON for a build only checked
# (-Og, no debug information: what CI builds), TEST_JOBS for the tests run at once (twice JOBS).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
# The view tests spend most of their time waiting on a clock or a window, not computing: two of them share a core.
TEST_JOBS=${TEST_JOBS:-$((JOBS * 2))}

bash tools/setup.sh

# ccache hits across clones and build folders: paths are hashed relative to the tree.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true

configure() {
  # VELMORA_QUICK_BUILD=ON (what .ci/run sets): -Og and no debug information, for a build only checked.
  local options=(-DVELMORA_SANITIZE=OFF "-DVELMORA_QUICK_BUILD=${VELMORA_QUICK_BUILD:-OFF}")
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

# Each test program of the sanitizer build carries the instrumented code of every area it links, most of it the
# undefined-behaviour checks' data and its relocations: 0.2-2.2 GB a program, over 100 GB for the whole set. So
# that build links its test programs a group at a time (SANITIZE_GROUP programs, 8 by default), runs the group
# and deletes the programs of the group that passed; one that failed stays for a rerun. Beside the objects, only
# one group's programs are on disk at once. Every test still runs; the result is that of one ctest run.
sanitizer_test() {
  cmake --build "$BUILD_DIR" -j "$JOBS" --target velmora app
  local size=${SANITIZE_GROUP:-8} names=() failed=() kept=() group targets name program regex i
  mapfile -t names < <(cd "$BUILD_DIR" && ctest -N | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*$/\1/p')
  local record="$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
  # The program a test runs: its own name, or for the entries of a split program (<program>_<n>, <program>_rest,
  # velmora_test's SPLIT) the program's; nothing for a test without a program of its own (a script).
  program_of() {
    if grep -q "^build $1: phony" "$BUILD_DIR/build.ninja"; then
      echo "$1"
    elif [[ "$1" =~ ^(.+)_([0-9]+|rest)$ ]] && grep -q "^build ${BASH_REMATCH[1]}: phony" "$BUILD_DIR/build.ninja"; then
      echo "${BASH_REMATCH[1]}"
    fi
  }
  for ((i = 0; i < ${#names[@]}; i += size)); do
    group=("${names[@]:i:size}")
    targets=()
    for name in "${group[@]}"; do
      program=$(program_of "$name")
      [ -z "$program" ] || [[ " ${targets[*]} " == *" $program "* ]] || targets+=("$program")
    done
    [ ${#targets[@]} -eq 0 ] || cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"
    regex="^($(IFS='|'; echo "${group[*]}"))\$"
    rm -f "$record"
    (cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 900 -R "$regex") || true
    # A program goes once its last entry has run (a split program's entries come in order, _rest last) and
    # none of its entries failed.
    for name in "${group[@]}"; do
      program=$(program_of "$name")
      if [ -f "$record" ] && grep -q ":$name\$" "$record"; then
        failed+=("$name")
        kept+=("$program")
      elif [ -n "$program" ] && { [ "$program" = "$name" ] || [[ "$name" == *_rest ]]; } \
        && [[ " ${kept[*]} " != *" $program "* ]]; then
        rm -f "$BUILD_DIR/tests/$program"
      fi
    done
  done
  echo "Sanitizer build: ${#names[@]} tests, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
  [ ${#failed[@]} -eq 0 ]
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
    if [ "${VELMORA_SANITIZE:-0}" = "1" ]; then
      sanitizer_env
      sanitizer_test
      exit
    fi
    cmake --build "$BUILD_DIR" -j "$JOBS"
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$TEST_JOBS" --timeout 900
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
