#!/usr/bin/env bash
# Every screen the program has, in three homes, measured as tools/rest_measure.sh measures one (CPU of the
# program and its children 5-25 s and 35-55 s after one pointer move, under llvmpipe on an Xvfb of its own with no
# window manager, 1280x800): the tool's named screens (the readers in both modes, the "Welcome back" card, the
# achievements scrolled to their end, the earned page, the audiobook player, speech paused), the sheets that stay
# open over the reader, and every route of the route table (app/core/router), each opened with the automation
# channel's `go` and measured where it lands. Each run is one start of the program per home and part, on one core
# of its own with its Xvfb (taskset), the screens one after another; RUNS runs of each home, PARTS parts of the
# screen list at once. The book and used homes are furnished once (kept in HOMES, reused by every run and by later
# sweeps) so that every run meets the same home. Each row of the table is the median of the runs, each run's
# figure beside it; --table DIR only prints the table of an earlier sweep's rows.
#
#   tools/screen_sweep.sh [--build DIR] [--cores LIST] [--slots N] [--runs N] [--parts N] [--homes fresh,book,used]
#                         [--homes-dir DIR] [--screens a,b,...] [--out DIR]
#   tools/screen_sweep.sh --table DIR [--against DIR]
#
# --cores lists the cores the runs are pinned to (one run to a core at a time, or --slots N at once on each: most
# screens stand still, so two runs on a core rarely draw at once); --against DIR sets an earlier sweep's medians
# beside this one's (before -> after). Needs what rest_measure.sh needs, without the benchmark build's baseline
# windows. Not a test: the figures depend on the machine; docs/BENCHMARKS.md keeps them with the load they were
# taken under.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$PWD/build
CORES=1-14
SLOTS=1
RUNS=3
PARTS=3
HOMES=fresh,book,used
HOMES_DIR=""
OUT=""
TABLE=""
AGAINST=""
ONLY=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(realpath "$2"); shift 2 ;;
    --cores) CORES=$2; shift 2 ;;
    --slots) SLOTS=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --parts) PARTS=$2; shift 2 ;;
    --homes) HOMES=$2; shift 2 ;;
    --homes-dir) HOMES_DIR=$(realpath -m "$2"); shift 2 ;;
    --screens) ONLY=$2; shift 2 ;;
    --out) OUT=$(realpath -m "$2"); shift 2 ;;
    --table) TABLE=$(realpath "$2"); shift 2 ;;
    --against) AGAINST=$(realpath "$2"); shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

table() {
  python3 - "$1" "${2:-}" <<'PY'
import glob, json, os, statistics, sys

def rows_of(folder):
    rows = {}
    for path in sorted(glob.glob(os.path.join(folder, "rows-*.jsonl"))):
        with open(path) as f:
            for line in f:
                r = json.loads(line)
                rows.setdefault((r["screen"], r["home"]), []).append(r)
    return rows

now = rows_of(sys.argv[1])
before = rows_of(sys.argv[2]) if sys.argv[2] else {}
order = {"fresh": 0, "book": 1, "used": 2}
print("| Screen | Home | CPU 5-25 s, median (runs) | CPU 35-55 s, median (frames) | frames/s | Verdict |")
print("|---|---|---|---|---|---|")
missed = []
for (screen, home), runs in sorted(now.items(), key=lambda kv: (kv[0][0], order.get(kv[0][1], 9))):
    cpu = statistics.median(r["cpu"] for r in runs)
    rest = statistics.median(r["rest_cpu"] for r in runs)
    fps = statistics.median(r["fps"] for r in runs)
    frames = "/".join(str(r["rest_frames"]) for r in runs)
    where = runs[0]["location"]
    label = screen if where in ("", screen) else f"{screen} (at {where})"
    if runs[0]["sheets"]:
        label += " [" + ", ".join(runs[0]["sheets"]) + "]"
    each = ", ".join(f"{r['cpu']:.2f}" for r in runs)
    was = before.get((screen, home))
    cpu_text = f"{cpu:.2f} % ({each})"
    if was:
        cpu_text = f"{statistics.median(r['cpu'] for r in was):.2f} → " + cpu_text
    verdict = "met" if cpu <= 25 and rest <= 1 else "NOT met"
    if verdict != "met":
        missed.append(f"{screen} ({home})")
    print(f"| {label} | {home} | {cpu_text} | {rest:.2f} % ({frames}) | {fps:.1f} | {verdict} |")
print()
print("missed: " + (", ".join(missed) if missed else "none"))
PY
}

if [ -n "$TABLE" ]; then
  table "$TABLE" "$AGAINST"
  exit 0
fi
OUT=${OUT:-$(mktemp -d /tmp/screen_sweep.XXXXXX)}
HOMES_DIR=${HOMES_DIR:-$OUT/homes}
mkdir -p "$OUT" "$HOMES_DIR"
SCREEN_ARGS=(--routes)
[ -n "$ONLY" ] && SCREEN_ARGS=(--screens "$ONLY")
# The cores as a list, each offered SLOTS times.
mapfile -t CORE_LIST < <(python3 -c "
import sys
cores = []
for piece in sys.argv[1].split(','):
    a, _, b = piece.partition('-')
    cores += range(int(a), int(b or a) + 1)
for _ in range(int(sys.argv[2])):
    print('\n'.join(map(str, cores)))
" "$CORES" "$SLOTS")
echo "sweep into $OUT: homes $HOMES, $RUNS runs, $PARTS parts, cores $CORES x $SLOTS; load $(cut -d' ' -f1-3 /proc/loadavg)"

# The homes a sweep reuses, furnished first (the used one imports 200 books: it has two cores).
IFS=, read -ra HOME_LIST <<<"$HOMES"
for home in "${HOME_LIST[@]}"; do
  if [ "$home" != fresh ] && [ ! -d "$HOMES_DIR/$home/data" ]; then
    echo "furnishing the $home home"
    bash tools/rest_measure.sh --build "$BUILD" --home "$home" --screens "" --homes-dir "$HOMES_DIR" \
      --no-baseline --cores "${CORE_LIST[0]},${CORE_LIST[1]:-${CORE_LIST[0]}}" >"$OUT/furnish-$home.log" 2>&1
  fi
done

declare -A BUSY=()
free_slot() {
  while true; do
    for i in "${!CORE_LIST[@]}"; do
      pid=${BUSY[$i]:-}
      if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "$i"
        return
      fi
    done
    sleep 5
  done
}
for run in $(seq 1 "$RUNS"); do
  for home in "${HOME_LIST[@]}"; do
    for p in $(seq 1 "$PARTS"); do
      slot=$(free_slot)
      core=${CORE_LIST[$slot]}
      name="$home-run$run-part$p"
      REST_START_PATIENCE=${REST_START_PATIENCE:-240} bash tools/rest_measure.sh --build "$BUILD" --home "$home" "${SCREEN_ARGS[@]}" --part "$p/$PARTS" \
        --homes-dir "$HOMES_DIR" --out "$OUT/rows-$name.jsonl" --no-baseline --cores "$core" \
        >"$OUT/log-$name.txt" 2>&1 &
      BUSY[$slot]=$!
      echo "  $name on core $core ($(date -u +%H:%M:%S))"
      # Starts spread out, so that they do not all load the program at once.
      sleep "${SWEEP_STAGGER:-10}"
    done
  done
done
wait
echo "done $(date -u +%H:%M:%S), load $(cut -d' ' -f1-3 /proc/loadavg)"
table "$OUT" "$AGAINST"
