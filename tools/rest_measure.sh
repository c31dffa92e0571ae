#!/usr/bin/env bash
# What the program costs at rest: starts build/bin/velmora under an Xvfb of its own with a fresh data folder,
# pinned to one core, opens each main screen through the automation socket (VELMORA_AUTOMATION_SOCKET, which
# sends no input, so the screen is as a user left it once the attention window passed), leaves it untouched
# and reports the process's CPU (utime + stime from /proc over the hold, as a share of one core) and its
# resident set, beside a minimal Qt Quick window (build/bench/rest_minimal_window) measured the same way.
# With --memory it reads an EPUB (made with pandoc) instead and reports the resident set at start-up, with the
# book open, and after 50 and 250 page turns. With --touched each screen is also measured right after a key
# press (F24, which nothing binds), while the attention window keeps its loops running.
#
#   tools/rest_measure.sh [--hold SECONDS] [--core N] [--screens a,b,...] [--shots DIR] [--touched]
#   tools/rest_measure.sh --memory [--core N]
#
# Needs a tree configured with -DVELMORA_AUTOMATION=ON -DVELMORA_BENCH=ON and built (cmake --build build --target
# velmora rest_minimal_window), Xvfb and pandoc. Not a test:
# the figures depend on the machine; docs/BENCHMARKS.md keeps them with the load they were taken under.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
HOLD=20
CORE=${REST_CORE:-$(( $(nproc) - 1 ))}
SCREENS=onboarding,novels,books,reader-pages,reader-scroll,settings,statistics,progress,achievements,lamps,audiobook,speech
SHOTS=""
MODE=rest
TOUCHED=0
while [ $# -gt 0 ]; do
  case "$1" in
    --hold) HOLD=$2; shift 2 ;;
    --core) CORE=$2; shift 2 ;;
    --screens) SCREENS=$2; shift 2 ;;
    --shots) SHOTS=$2; shift 2 ;;
    --memory) MODE=memory; shift ;;
    --touched) TOUCHED=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
APP=$ROOT/build/bin/velmora
BASE=$ROOT/build/bench/rest_minimal_window
for f in "$APP" "$BASE"; do
  [ -x "$f" ] || { echo "missing $f: build the velmora and rest_minimal_window targets" >&2; exit 1; }
done
# The screens are opened through the automation channel, which only a build configured for it has.
grep -q '^VELMORA_AUTOMATION:BOOL=ON' "$ROOT/build/CMakeCache.txt" || {
  echo "build has no automation channel: configure it with -DVELMORA_AUTOMATION=ON -DVELMORA_BENCH=ON" >&2
  exit 1
}

WORK=$(mktemp -d /tmp/rest_measure.XXXXXX)
DISPLAY_NUM=$(( 200 + RANDOM % 500 ))
taskset -c "$CORE" Xvfb ":$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$XVFB" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
sleep 1
export DISPLAY=":$DISPLAY_NUM" QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material
unset DBUS_SESSION_BUS_ADDRESS

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), core $CORE, hold ${HOLD}s"

python3 - "$MODE" "$APP" "$BASE" "$WORK" "$CORE" "$HOLD" "$SCREENS" "$SHOTS" "$ROOT" "$TOUCHED" <<'PY'
import os, shutil, socket, subprocess, sys, time, urllib.parse

mode, app, base, work, core, hold, screens, shots, root, touched = sys.argv[1:]
hold = float(hold)
tick = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def switches(pid):
    # The UI thread's context switches: each time it sleeps and wakes again counts one or two.
    total = 0
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


wakeups = {}


def measure(pid, seconds):
    c0, w0, t0 = cpu_ticks(pid), switches(pid), time.monotonic()
    time.sleep(seconds)
    c1, w1, t1 = cpu_ticks(pid), switches(pid), time.monotonic()
    wakeups[pid] = (w1 - w0) / (t1 - t0)
    return 100.0 * (c1 - c0) / tick / (t1 - t0), rss_mib(pid)


def start(argv, env=None):
    return subprocess.Popen(["taskset", "-c", core] + argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "app.log"), "ab"))


class Channel:
    def __init__(self, path, proc):
        deadline = time.monotonic() + 60
        while True:
            try:
                self.s = socket.socket(socket.AF_UNIX)
                self.s.connect(path)
                break
            except OSError:
                if proc.poll() is not None or time.monotonic() > deadline:
                    sys.exit("the program did not open its automation socket (see the log)")
                time.sleep(0.25)
        self.f = self.s.makefile("rw")

    def __call__(self, line):
        self.f.write(line + "\n")
        self.f.flush()
        answer = self.f.readline().strip()
        if not answer.startswith("ok"):
            print(f"  {line}: {answer}")
        return answer[3:] if answer.startswith("ok ") else answer


def launch():
    data = os.path.join(work, "data")
    os.makedirs(data, exist_ok=True)
    sock = os.path.join(work, "drive.sock")
    env = dict(os.environ, VELMORA_DATA_DIR=data, VELMORA_AUTOMATION_SOCKET=sock)
    proc = start([app], env)
    return proc, Channel(sock, proc)


ATTENTION = 31  # the motion clock's attention window (30 s after the start or the last input) and a margin

if mode == "rest":
    rows = []
    baseline = start([base])
    time.sleep(5)
    b_cpu, b_rss = measure(baseline.pid, hold)
    b_wake = wakeups[baseline.pid]
    baseline.terminate()
    baseline.wait()
    spinner = start([base, "--spin"])
    time.sleep(5)
    s_cpu, s_rss = measure(spinner.pid, hold)
    spinner.terminate()
    spinner.wait()

    proc, go = launch()
    welcome = "/novel/local%3Awelcome/reader/0"
    steps = {
        "onboarding": [],
        "novels": ["skip-onboarding", "wait 3", "go /"],
        "books": ["go /tab/books"],
        "reader-pages": ["reading-mode paginated", "go " + welcome],
        "reader-scroll": ["go /", "reading-mode continuous", "go " + welcome],
        "settings": ["go /settings"],
        "statistics": ["go /settings/stats"],
        "progress": ["go /progress"],
        "achievements": ["go /settings/stats", "wait 2", "achievements"],
        "lamps": ["go /lamps"],
        # A two-minute tone made with ffmpeg, imported as an audiobook; its player opens paused.
        "audiobook": ["open-audiobook"],
        # The welcome novel read aloud (P starts and stops speech), then left with the speech bar paused; the
        # key presses are input, so this screen waits out the attention window again.
        "speech": ["go /", "reading-mode paginated", "go " + welcome, "wait 4", "key P", "wait 6", "key P"],
    }
    first = True
    for name in screens.split(","):
        touched_here = False
        for step in steps[name]:
            if step.startswith("wait "):
                time.sleep(float(step.split()[1]))
            elif step == "open-audiobook":
                audio = os.path.join(work, "tone.mp3")
                subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=120", "-ac", "1", "-metadata", "title=A Tone",
                                "-metadata", "artist=Rest Measure", audio], check=True)
                go("open-file " + audio)
                time.sleep(15)
                go("go /audiobook/" + urllib.parse.quote(go("book-key " + audio), safe=""))
            else:
                touched_here |= step.startswith("key ")
                go(step)
        # The first screen (and one reached with keys) waits out the attention window the start (or the
        # keys) opened; the others only settle (the socket's moves are no input) and leave time for entrances
        # and loading.
        time.sleep(ATTENTION if first or touched_here else 6)
        first = False
        if shots:
            os.makedirs(shots, exist_ok=True)
            go(f"grab {os.path.join(shots, name + '-before.png')}")
        cpu, rss = measure(proc.pid, hold)
        if shots:
            go(f"grab {os.path.join(shots, name + '-after.png')}")
        rows.append((name, cpu, rss))
        line = f"  {name:<14} {cpu:6.2f} % of a core  {rss:7.1f} MiB  UI thread {wakeups[proc.pid]:5.1f} switches/s"
        if touched == "1":
            go("key F24")
            t_cpu, _ = measure(proc.pid, min(hold, 25))
            line += f"   touched: {t_cpu:6.2f} %"
            time.sleep(ATTENTION - min(hold, 25) + 1)  # back at rest before the next screen
        print(line, flush=True)
    proc.terminate()
    proc.wait()
    limit = min(2.0, 1.2 * b_cpu + 1.0)
    print(f"minimal window   {b_cpu:6.2f} % of a core  {b_rss:7.1f} MiB  UI thread {b_wake:5.1f} switches/s")
    print(f"one spinning square {s_cpu:6.2f} % of a core  {s_rss:7.1f} MiB")
    print(f"target: every screen <= {limit:.2f} % (2 % of a core and 1.2x the minimal window + 1 point)")
    misses = [r[0] for r in rows if r[1] > limit]
    print("missed: " + (", ".join(misses) if misses else "none"))
else:
    # A 1.6 MB EPUB from generated text: sixty chapters of a hundred paragraphs of made-up words (text that
    # compresses like prose, so the file is as large as a real book of that length).
    import random
    sys.path.insert(0, os.path.join(root, "tools"))
    from exercise import write_made_up_epub
    rng = random.Random(76)
    letters = "abcdefghijklmnopqrstuvwxyz"
    vocab = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(6000)]
    epub = os.path.join(work, "long.epub")
    write_made_up_epub(epub, "A Long Measure", "Rest Measure", rng, vocab, 60, 100, 70)
    print(f"  book: {os.path.getsize(epub) / 1e6:.2f} MB")
    proc, go = launch()
    time.sleep(15)
    go("skip-onboarding")
    time.sleep(3)
    go("go /")
    time.sleep(5)
    print(f"  start-up        {rss_mib(proc.pid):7.1f} MiB", flush=True)
    go("reading-mode paginated")
    go("open-file " + epub)
    time.sleep(20)
    key = go("book-key " + epub)
    go("go /book/" + urllib.parse.quote(key, safe=""))
    time.sleep(15)
    print(f"  book open       {rss_mib(proc.pid):7.1f} MiB", flush=True)
    if shots:
        os.makedirs(shots, exist_ok=True)
        go(f"grab {os.path.join(shots, 'book-open.png')}")
    for turns in (50, 200):
        for _ in range(turns):
            go("key Right")
            time.sleep(0.15)
        time.sleep(5)
        done = 50 if turns == 50 else 250
        print(f"  after {done:>3} turns {rss_mib(proc.pid):7.1f} MiB", flush=True)
        if shots:
            os.makedirs(shots, exist_ok=True)
            go(f"grab {os.path.join(shots, f'turns-{done}.png')}")
    proc.terminate()
    proc.wait()
    # The same book in mupdf, its pages turned with PageDown through xdotool (it opens with the file, so its
    # start-up and open figures are one).
    if not (shutil.which("mupdf") and shutil.which("xdotool")):
        print("  mupdf: not installed (tools/setup.sh installs mupdf and xdotool)")
        sys.exit(0)
    viewer = start(["mupdf", epub])
    time.sleep(8)
    pid = int(subprocess.run(["pgrep", "-n", "-P", str(viewer.pid)], capture_output=True, text=True).stdout
              or viewer.pid)
    wid = subprocess.run(["xdotool", "search", "--name", "long.epub"], capture_output=True,
                         text=True).stdout.split()
    print(f"  mupdf book open {rss_mib(pid):7.1f} MiB", flush=True)
    for turns in (50, 200):
        for _ in range(turns):
            subprocess.run(["xdotool", "key", "--window", wid[0], "Next"], stderr=subprocess.DEVNULL)
            time.sleep(0.15)
        time.sleep(3)
        title = subprocess.run(["xdotool", "getwindowname", wid[0]], capture_output=True, text=True).stdout.strip()
        print(f"  mupdf after {50 if turns == 50 else 250:>3} turns {rss_mib(pid):7.1f} MiB ({title})", flush=True)
    viewer.terminate()
    viewer.wait()
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
