#!/usr/bin/env bash
# The two things a newcomer does:
#   tools/dev.sh run    install what is missing, build, launch the application
#   tools/dev.sh test   install what is missing, build, check generated code, run every test
# Environment: BUILD_DIR (default build), VELMORA_SANITIZE=1 for an AddressSanitizer/UBSan build
# (use another BUILD_DIR for it, e.g. BUILD_DIR=build-asan), VELMORA_QUICK_BUILD=ON for a build only checked
# (-Og, no debug information: what CI builds), VELMORA_BENCH=OFF to leave the benchmarks out (CI does),
# TEST_JOBS for the tests run at once (twice JOBS), EXERCISE_MINUTES and EXERCISE_SEED for the UI exerciser's
# run in `test` (3 minutes, seed 1; 0 minutes leaves it out).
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

# configure ON|OFF: the build with or without the automation channel (the local socket through which the UI
# exerciser and tools/rest_measure.sh drive the program and its own test checks it): the test command's build has
# it, the build `run` launches, like any plain build, has not.
configure() {
  # VELMORA_QUICK_BUILD=ON (what .ci/run sets): -Og and no debug information, for a build only checked.
  # VELMORA_BENCH=OFF (what .ci/run sets too) leaves the benchmarks out: no test runs them.
  local options=(-DVELMORA_SANITIZE=OFF "-DVELMORA_QUICK_BUILD=${VELMORA_QUICK_BUILD:-OFF}"
    "-DVELMORA_BENCH=${VELMORA_BENCH:-ON}")
  # The benchmarks refuse to measure a sanitizer build, so that build leaves them out.
  [ "${VELMORA_SANITIZE:-0}" = "1" ] && options=(-DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF)
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "${options[@]}" "-DVELMORA_AUTOMATION=$1" >/dev/null
}

# The seeded UI exerciser (tools/exercise.sh) on the build: EXERCISE_MINUTES (3; 0 leaves it out) of random
# input with the fixed seed EXERCISE_SEED (1), failing on a crash, a sanitizer report, a hang, or a run that did
# not exercise the program (no book opened, fewer than 15 distinct screens reached, fewer than half the books
# opened by clicks, no quit just after Skip or inside an import; the other counted roads are asked of each whole
# 15 minutes, so a 3-minute run only reports them).
# Its verdict is kept in $BUILD_DIR/exercise.txt, and a failed run's verdict is printed again after the test
# summary: a CI log that keeps only its end still says why the run failed.
exercise() {
  [ "${EXERCISE_MINUTES:-3}" != "0" ] || return 0
  local code=0
  bash tools/exercise.sh --build "$BUILD_DIR" --minutes "${EXERCISE_MINUTES:-3}" --seed "${EXERCISE_SEED:-1}" \
    --log "$BUILD_DIR/exercise" 2>&1 | tee "$BUILD_DIR/exercise.txt" || code=$?
  return "$code"
}
# A run that failed before it printed a verdict (no program, a missing tool) has no such lines: the grep finds
# nothing, which must not end the script before it reports the status.
exercise_verdict() {
  echo "test: the UI exerciser failed (its whole output: $BUILD_DIR/exercise.txt); its verdict:"
  grep -E '^exercise: ([A-Z ]+:|seed |everything is kept|replay)' "$BUILD_DIR/exercise.txt" | tail -n 6 || true
  grep -A 40 -E '^exercise: the last 50 steps:' "$BUILD_DIR/exercise.txt" | tail -n 12 || true
}

# The sanitizer build's programs run with the environment tools/sanitizer_env.sh sets; its programs whose
# views show pictures (label `images`) run on the xcb platform, each against an Xvfb of its own
# (tools/xvfb_test.sh; cmake/Velmora.cmake says why); no session bus is needed.
source tools/sanitizer_env.sh
sanitizer_env_if_asked() {
  [ "${VELMORA_SANITIZE:-0}" = "1" ] || return 0
  sanitizer_env "$ROOT" "$BUILD_DIR"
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
    configure OFF
    cmake --build "$BUILD_DIR" --target velmora app -j "$JOBS"
    shift
    sanitizer_env_if_asked
    exec "$BUILD_DIR/bin/velmora" "$@"
    ;;
  test)
    for check in tools/check_*.sh; do
      [ -e "$check" ] && bash "$check"
    done
    configure ON
    status=0
    if [ "${VELMORA_SANITIZE:-0}" = "1" ]; then
      sanitizer_env_if_asked
      # The exerciser first, while the test programs' group is not on disk yet; the summary line comes last.
      cmake --build "$BUILD_DIR" -j "$JOBS" --target velmora app
      exercised=0
      exercise || exercised=1
      sanitizer_test || status=1
      if [ "$exercised" -ne 0 ]; then
        exercise_verdict
        status=1
      fi
      exit "$status"
    fi
    cmake --build "$BUILD_DIR" -j "$JOBS" --target velmora app
    # The exerciser drives the program while the test programs build, and before ctest, so that ctest's summary
    # is the run's last line. The build runs at the lowest priority: the exerciser's program answers as on an
    # idle machine, and the build takes what it leaves (most of the cores: it needs about half of one), so its
    # minutes no longer come on top of the build's.
    nice -n 19 cmake --build "$BUILD_DIR" -j "$JOBS" &
    build=$!
    exercised=0
    exercise || exercised=1
    if ! wait "$build"; then
      echo "test: the build failed" >&2
      [ "$exercised" -eq 0 ] || exercise_verdict
      exit 1
    fi
    (cd "$BUILD_DIR" && ctest --output-on-failure -j "$TEST_JOBS" --timeout 900) || status=1
    if [ "$exercised" -ne 0 ]; then
      exercise_verdict
      status=1
    fi
    exit "$status"
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
