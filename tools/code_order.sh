#!/usr/bin/env bash
# Writes app/code_order.txt: the application library's functions in the order a start, the library, a reading
# run and the other screens first ran them, which the library's link lays out first (app/CMakeLists.txt). Runs
# tools/rest_measure.sh's reading measure and a short session (two minutes a half) on a build with a symbol
# table (a RelWithDebInfo tree without VELMORA_QUICK_BUILD, configured with -DVELMORA_AUTOMATION=ON), the program
# under tools/code_order/page_trace.c, which records the code run; then names the functions it ran. Run it again
# after large changes: functions added since the list was made lie with the rest, and the figure creeps up.
#
#   tools/code_order.sh [--build DIR] [--cores LIST]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$PWD/build-rel
CORES=${REST_CORES:-$(( $(nproc) - 4 ))-$(( $(nproc) - 1 ))}
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(realpath "$2"); shift 2 ;;
    --cores) CORES=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
LIBRARY=$BUILD/bin/data/libapp.so
if ! nm "$LIBRARY" 2>/dev/null | grep -q ' velmora_app_main$'; then
  echo "$LIBRARY has no symbol table: use a tree built without VELMORA_QUICK_BUILD" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cc -O2 -shared -fPIC tools/code_order/page_trace.c -o "$WORK/page_trace.so" -ldl -lpthread
for run in "--memory" "--session --minutes 2"; do
  name=${run%% *}
  name=${name#--}
  # shellcheck disable=SC2086 # the run's arguments are words
  LD_PRELOAD=$WORK/page_trace.so PAGE_TRACE_LIBRARY=libapp.so PAGE_TRACE_OUT=$WORK/$name.trace \
    tools/rest_measure.sh $run --build "$BUILD" --cores "$CORES" >"$WORK/$name.log" 2>&1 \
    || { echo "the $name run failed:" >&2; cat "$WORK/$name.log" >&2; exit 1; }
  [ -s "$WORK/$name.trace" ] || { echo "the $name run recorded nothing" >&2; exit 1; }
done
python3 tools/code_order/order_from_trace.py "$LIBRARY" "$WORK/memory.trace" "$WORK/session.trace" \
  >app/code_order.txt
echo "app/code_order.txt: $(wc -l <app/code_order.txt) names"
