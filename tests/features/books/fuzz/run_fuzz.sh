#!/usr/bin/env bash
# Time-bounded fuzzing of the book readers with libFuzzer, AddressSanitizer and UBSan (clang; Debian
# packages clang and libclang-rt-dev; not run by CI).
#   tests/features/books/fuzz/run_fuzz.sh [target ...] [-t seconds]
# Targets: sniff_decode html_to_plain epub mobi docx txt pdf_layout pdf (default: all), 60 s each.
# Builds in build-fuzz/; the committed corpus is read, new inputs go to build-fuzz/fuzz/corpus/<target>, and
# a crasher is written to build-fuzz/fuzz/artifacts/<target>/. Minimise a crasher with
#   build-fuzz/fuzz/fuzz_<target> -minimize_crash=1 -runs=10000 <crasher>
# and commit the result as tests/features/books/fuzz/corpus/<target>/crash-<name>: every normal test run
# replays it.
set -euo pipefail
cd "$(dirname "$0")/../../../.."
seconds=60
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(sniff_decode html_to_plain epub mobi docx txt pdf_layout pdf)

build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j3 --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  work="$build/fuzz/corpus/$t"
  artifacts="$build/fuzz/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  echo "== $t ($seconds s)"
  "$build/fuzz/fuzz_$t" "$work" "tests/features/books/fuzz/corpus/$t" -max_total_time="$seconds" \
    -rss_limit_mb=4096 -max_len=262144 -timeout=25 -artifact_prefix="$artifacts" -print_final_stats=1 || status=1
done
exit $status
