#!/usr/bin/env bash
# What the program costs as a person feels it: starts the program under an Xvfb of its own (a free display found
# by its lock file) with a fresh data folder, the program and the server pinned to the same cores, opens each main
# screen through the automation channel (VELMORA_AUTOMATION_SOCKET; its moves are no input), moves the pointer
# over the window with xdotool (real input through the X server, which opens the motion clock's 30 s of
# attention) and measures twice: 5-25 s after the move, while the screen's motion runs, and 35-55 s after it, at
# rest. It reports the CPU of the program and its children (utime + stime from /proc, the children's included, as
# a share of one core), the frames drawn in each window (Qt's render loop timing lines; the few drawn at rest with
# their time of day, so a clock on screen turning a minute shows as one), the resident set and the UI thread's
# context switches at rest, beside a minimal Qt Quick window (bench/rest) and the same window with one
# square turning forever, measured the same way. With --memory it reads a book as a person does by hand instead:
# the real window at 1200x820 (on a larger screen, so it is whole), a 1.5 MB EPUB of 130 chapters made with
# pandoc, the pages mode, 250 Right keys 0.3 s apart; it reports the program's own memory at start-up, with the
# book open and after 50 and 250 page turns: its anonymous pages and its PSS from /proc/PID/smaps_rollup, the
# resident set beside them, and the resident peak (VmHWM). With --memory --plain DIR the reading is that of the
# build in DIR, one without the channel (what `tools/dev.sh run` builds), driven by X input only: the measured
# build makes the home ready (onboarding skipped, the pages mode, the book imported) and walks the road a hand
# takes to the book's first page (the sidebar's Books, the book's card, "Start reading"), each click checked
# against the screen it leads to; then the plain build starts on the home as it was before that walk, gets the
# same clicks through xdotool and 250 Right keys 0.3 s apart, and its memory is read as above. With --session it uses the program as a person does over
# an afternoon instead: the four books of tools/exercise.py imported (an EPUB, the PDF made from it, a comic and
# an audiobook), then round after round of the library's tabs, each book with some pages turned, the audiobook's
# player and every screen the exerciser knows, for two halves of --minutes each (10 by default); it reports the
# own memory (as above) and the resident peak each minute, the figure at the end of each half (on the library, 10 s after the last
# move) and the second half's growth between them. Each start of the program begins with its own files out of the
# page cache, as after a boot (see drop_cached_program).
#
#   tools/rest_measure.sh [--build DIR] [--cores LIST] [--backend opengl|software] [--screens a,b,...]
#                         [--home fresh|book|used|both|all] [--plain DIR] [--shots DIR]
#   tools/rest_measure.sh --memory [--build DIR] [--cores LIST] [--plain DIR] [--shots DIR]
#   tools/rest_measure.sh --session [--minutes N] [--build DIR] [--cores LIST]
#
# --home says in which homes the screens are measured (both by default): a fresh one, as a new user meets them, and
# a used one, as a user meets them after an afternoon: 200 books imported (the exerciser's four and 196 short text
# files), pages of the EPUB read, the achievements that earns, a week of reading behind it (statistics, the
# journey, the heat map) and this year's first day (First Light, a gold badge whose sheen moves, on any date), and
# in it the "Achievement earned" page (screen `earned`, First Light not yet celebrated when the program starts).
# `book` is the home between them, as a user meets it after a first sitting: onboarding skipped, the exerciser's
# EPUB imported and its first chapter read in the pages mode (12 turns); `all` measures the three in turn.
# In the screens' measure, --plain DIR also measures the program of a build without the automation channel (what `tools/dev.sh run` builds:
# configured with -DVELMORA_AUTOMATION=OFF, velmora and app built) on the one screen it can be left on without
# being driven, a fresh home's first onboarding slide, beside the measured build on the same slide, every start
# with its caches (Qt's linked shader programs, the driver's) in a folder of the run's own: one start of
# each not counted (the warm-up, which fills it), then one start of each in turn, REST_PLAIN_PAIRS times (4), the order swapped
# every other pair, each with its own files out of the page cache, and their medians set side by side, the lowest
# starts beside them (the channel's own cost is to stay within 5 MiB and 2 % of a core). Each start's parts are
# printed: its own memory, the application library's mapped pages and the other files'.
# REST_HOLD=N keeps the program N seconds at rest after the reading measure, to look into it.
# --backend software draws with Qt Quick's software scene graph (QT_QUICK_BACKEND=software), which repaints only
# what changed; opengl (the default) is what the program picks, Mesa's llvmpipe under Xvfb, which draws the whole
# window at every frame. Needs a tree configured with -DVELMORA_AUTOMATION=ON -DVELMORA_BENCH=ON and built
# (cmake --build DIR --target velmora app rest_minimal_window; the two memory modes need only velmora and app), Xvfb,
# xdotool, xdpyinfo and pandoc (--session also mutool, ffmpeg and espeak-ng). Not a test:
# the figures depend on the machine; docs/BENCHMARKS.md keeps them with the load they were taken under.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build
CORES=${REST_CORES:-$(( $(nproc) - 4 ))-$(( $(nproc) - 1 ))}
SCREENS=onboarding,novels,books,reader-pages,reader-scroll,reader-card,settings,statistics,progress,progress-style,achievements,earned,lamps,audiobook,speech
SHOTS=""
MODE=rest
BACKEND=opengl
MINUTES=10
HOME_KIND=both
PLAIN=""
HOMES_DIR=""
PART=1/1
OUT=""
BASELINES=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$(realpath "$2"); shift 2 ;;
    --cores) CORES=$2; shift 2 ;;
    --backend) BACKEND=$2; shift 2 ;;
    --screens) SCREENS=$2; shift 2 ;;
    --shots) SHOTS=$2; shift 2 ;;
    --home) HOME_KIND=$2; shift 2 ;;
    --plain) PLAIN=$(realpath "$2")/bin/velmora; shift 2 ;;
    --memory) MODE=memory; shift ;;
    --session) MODE=session; shift ;;
    --minutes) MINUTES=$2; shift 2 ;;
    --routes) SCREENS=routes; shift ;;
    --homes-dir) HOMES_DIR=$(realpath -m "$2"); shift 2 ;;
    --part) PART=$2; shift 2 ;;
    --out) OUT=$(realpath -m "$2"); shift 2 ;;
    --no-baseline) BASELINES=0; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$BACKEND" in opengl|software) ;; *) echo "--backend is opengl or software" >&2; exit 2 ;; esac
case "$HOME_KIND" in fresh|book|used|both|all) ;; *) echo "--home is fresh, book, used, both or all" >&2; exit 2 ;; esac
APP=$BUILD/bin/velmora
BASE=$BUILD/bench/rest_minimal_window
# The reading measure has no baseline window, so it needs no benchmark build.
NEEDED=("$APP")
[ "$MODE" = rest ] && [ "$BASELINES" = 1 ] && NEEDED+=("$BASE")
[ -n "$PLAIN" ] && NEEDED+=("$PLAIN")
for f in "${NEEDED[@]}"; do
  [ -x "$f" ] || { echo "missing $f: build the velmora, app and rest_minimal_window targets" >&2; exit 1; }
done
# The screens are opened through the automation channel, which only a build configured for it has (a build of a
# tree from before the option always has it).
if grep -q '^VELMORA_AUTOMATION:BOOL=' "$BUILD/CMakeCache.txt" \
   && ! grep -q '^VELMORA_AUTOMATION:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  echo "$BUILD has no automation channel: configure it with -DVELMORA_AUTOMATION=ON -DVELMORA_BENCH=ON" >&2
  exit 1
fi
for tool in Xvfb xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/setup.sh installs it)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/rest_measure.XXXXXX)
XVFB=""
cleanup() {
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
# The rest measure's screen is the one its earlier figures were taken on; the reading window (1200x820 by
# default) needs a screen that holds it whole.
SCREEN=1280x800x24
[ "$MODE" != rest ] && SCREEN=1400x900x24
# A display nobody holds: the X server's lock file and socket name the ones in use. Xvfb takes the lock itself, so
# a display another start took meanwhile makes it exit, and the next number is tried; the display is ours only
# once its lock names our server (another server there would answer xdpyinfo too).
DISPLAY_NUM=""
for n in $(seq 200 699); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  taskset -c "$CORES" Xvfb ":$n" -screen 0 "$SCREEN" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB=$!
  for _ in $(seq 1 100); do
    kill -0 "$XVFB" 2>/dev/null || break
    [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$n-lock")" = "$XVFB" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 \
      && { DISPLAY_NUM=$n; break; }
    sleep 0.1
  done
  [ -n "$DISPLAY_NUM" ] && break
  kill "$XVFB" 2>/dev/null || true
  wait "$XVFB" 2>/dev/null || true
  XVFB=""
done
[ -n "$DISPLAY_NUM" ] || { echo "no Xvfb came up (last log: $(tail -1 "$WORK/xvfb.log" 2>/dev/null))" >&2; exit 1; }
export DISPLAY=":$DISPLAY_NUM" QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material
export QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true"
# Each line with its time of day, so a frame at rest can be told apart from a clock on screen turning a minute.
export QT_MESSAGE_PATTERN="%{time hh:mm:ss.zzz} %{category}: %{message}"
[ "$BACKEND" = software ] && export QT_QUICK_BACKEND=software
unset DBUS_SESSION_BUS_ADDRESS

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), cores $CORES, display :$DISPLAY_NUM, backend $BACKEND"

python3 - "$MODE" "$APP" "$BASE" "$WORK" "$CORES" "$SCREENS" "$SHOTS" "$ROOT" "$MINUTES" "$HOME_KIND" "$PLAIN" \
  "$HOMES_DIR" "$PART" "$OUT" "$BASELINES" <<'PY'
import datetime, json, os, re, shutil, socket, sqlite3, subprocess, sys, time, urllib.parse

mode, app, base, work, cores, screens, shots, root, minutes, home_kind, plain, homes_dir, part, out, baselines_on = \
    sys.argv[1:]
tick = os.sysconf("SC_CLK_TCK")
log_path = os.path.join(work, "app.log")


def children_of():
    kids = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                kids.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return kids


def cpu_ticks(pid):
    # The process and every live descendant (a web engine, the speech worker), each with the children it reaped.
    kids, total, todo = children_of(), 0, [pid]
    while todo:
        p = todo.pop()
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += sum(int(v) for v in fields[11:15])  # utime, stime, cutime, cstime
        except OSError:
            continue
        todo.extend(kids.get(p, []))
    return total


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def rollup_mib(pid):
    """The program's own memory: its anonymous pages (heap, arenas, stacks, the driver's buffers) and its
    proportional set (PSS: each page shared with other processes, a library's code, counted by its share), from
    /proc/PID/smaps_rollup, with the resident set beside them. File pages count in the resident set whole however
    many processes map them and leave when the kernel wants the memory, so the anonymous figure is the one a
    change to the program moves."""
    parts = {"Anonymous:": 0, "Pss:": 0, "Rss:": 0}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] in parts:
                parts[fields[0]] = int(fields[1]) / 1024
    return {"anon": parts["Anonymous:"], "pss": parts["Pss:"], "rss": parts["Rss:"]}


def memory_text(pid):
    m = rollup_mib(pid)
    return f"anonymous {m['anon']:6.1f} MiB, PSS {m['pss']:6.1f}, RSS {m['rss']:6.1f}"


def peak_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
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


def frames_drawn():
    # One timing line a frame from each of Qt's render loops (basic, threaded, software), each with its time.
    with open(log_path, errors="replace") as f:
        return [line.split(" ", 1)[0] for line in f if "scenegraph.time.renderloop" in line and "rendered" in line]


def window(pid, seconds):
    c0, w0, n0, t0 = cpu_ticks(pid), switches(pid), len(frames_drawn()), time.monotonic()
    time.sleep(seconds)
    c1, w1, drawn, t1 = cpu_ticks(pid), switches(pid), frames_drawn(), time.monotonic()
    span, n1 = t1 - t0, len(drawn)
    return {"cpu": 100.0 * (c1 - c0) / tick / span, "fps": (n1 - n0) / span, "frames": n1 - n0,
            "wakeups": (w1 - w0) / span, "times": drawn[n0:n1]}


def start(argv, env=None):
    return subprocess.Popen(["taskset", "-c", cores] + argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=open(log_path, "ab"))


def pointer_move():
    # Real input through the X server: the program sees a mouse move, as from a hand on the mouse.
    subprocess.run(["xdotool", "mousemove", "--sync", "600", "430"], check=True)
    subprocess.run(["xdotool", "mousemove", "--sync", "620", "440"], check=True)


class Channel:
    def __init__(self, path, proc):
        # A start on a loaded machine (a sweep's runs side by side with builds) can take well over a minute.
        deadline = time.monotonic() + float(os.environ.get("REST_START_PATIENCE", "60"))
        while True:
            try:
                self.s = socket.socket(socket.AF_UNIX)
                self.s.connect(path)
                break
            except OSError:
                if proc.poll() is not None or time.monotonic() > deadline:
                    with open(log_path, errors="replace") as f:
                        tail = "".join(f.readlines()[-5:])
                    sys.exit("the program did not open its automation socket (a build needs "
                             f"-DVELMORA_AUTOMATION=ON); its log ends:\n{tail}")
                time.sleep(0.25)
        self.f = self.s.makefile("rw")

    def __call__(self, line):
        self.f.write(line + "\n")
        self.f.flush()
        answer = self.f.readline().strip()
        if not answer.startswith("ok"):
            print(f"  {line}: {answer}")
        return answer[3:] if answer.startswith("ok ") else answer


data = os.path.join(work, "data")


def drop_cached_program(program=None):
    # The program's own files leave the page cache first, as after a boot, so that each run starts alike: right
    # after a build the linker's writes leave the application library cached in large pieces, each mapped whole
    # by the first fault in it, and it is up to 18 MiB more resident than when the program reads the file itself
    # (it asks for page-by-page reading). Pages a running copy maps stay where they are. Every start goes through
    # here, the plain build's too, or the two builds' figures differ by what the cache held.
    program = program or app
    for path in (program, os.path.join(os.path.dirname(program), "data", "libapp.so")):
        try:
            fd = os.open(path, os.O_RDONLY)
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)
        except OSError:
            pass


def launch():
    drop_cached_program()
    os.makedirs(data, exist_ok=True)
    sock = os.path.join(work, "drive.sock")
    env = dict(os.environ, VELMORA_DATA_DIR=data, VELMORA_AUTOMATION_SOCKET=sock)
    proc = start([app], env)
    return proc, Channel(sock, proc)


def renderer():
    # Which rasteriser drew the figures: under Xvfb without a GPU Qt's OpenGL path gets Mesa's llvmpipe, which
    # the program names in its log once its window is drawn.
    with open(log_path, errors="replace") as f:
        names = [line.split("[velmora] ", 1)[1].strip() for line in f if "[velmora] OpenGL drawn by" in line]
    print(f"  renderer: {names[-1] if names else 'not named in the log (the software scene graph draws)'}")


def age_reading_position(novel, chapter):
    # A novel last read two days ago, at the start of `chapter`: resuming it shows the "Welcome back" card.
    with sqlite3.connect(os.path.join(data, "quill_nest.sqlite")) as db:
        aged = db.execute("UPDATE reading_progress SET chapter_idx = ?, scroll_percent = 0, updated_at = "
                          "updated_at - 172800 WHERE novel_key = ?", (chapter, novel)).rowcount
    if not aged:
        print(f"  no reading position of {novel} to age: the card will not show")


def db_path():
    return os.path.join(data, "quill_nest.sqlite")


def wait_for_books(count, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with sqlite3.connect(f"file:{db_path()}?mode=ro", uri=True) as db:
                if db.execute("SELECT COUNT(*) FROM user_books").fetchone()[0] >= count:
                    return True
        except sqlite3.Error:
            pass  # not there yet, or busy
        time.sleep(1)
    return False


def past_onboarding_with_books(go):
    # A start's onboarding skipped, on the library, and the exerciser's four books made (not yet imported).
    sys.path.insert(0, os.path.join(root, "tools"))
    from exercise import make_books
    time.sleep(8)
    go("skip-onboarding")
    time.sleep(3)
    go("go /")
    with open(os.path.join(work, "books.log"), "w") as books_log:
        return make_books(os.path.join(work, "books"), books_log)


home_keys = {}


def keep_home(home, keys):
    """With --homes-dir, the furnished home is kept there (the program closed) with its books' keys, so that
    every later run starts from the same home without furnishing it again."""
    home_keys.update(keys)
    if homes_dir:
        kept = os.path.join(homes_dir, home)
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(data, os.path.join(kept, "data"), ignore=shutil.ignore_patterns("*.sock"))
        with open(os.path.join(kept, "keys.json"), "w") as f:
            json.dump(keys, f)


def kept_home(home):
    """A copy of the home --homes-dir keeps, as this run's data folder, and its books' keys; False when none."""
    kept = os.path.join(homes_dir, home) if homes_dir else ""
    if not kept or not os.path.isdir(os.path.join(kept, "data")):
        return False
    shutil.rmtree(data, ignore_errors=True)
    shutil.copytree(os.path.join(kept, "data"), data)
    with open(os.path.join(kept, "keys.json")) as f:
        home_keys.update(json.load(f))
    return True


def furnish(proc, go):
    """Makes the home a used one and starts the program on it again: 200 books imported through the program (the
    exerciser's four and 196 short text files), 30 pages of the EPUB read, and a week of reading and this year's
    first day written into the statistics' tables while it is closed (as days read on this device)."""
    books = past_onboarding_with_books(go)
    for path in books.values():
        go("open-file " + path)
    shelf = os.path.join(work, "shelf")
    os.makedirs(shelf, exist_ok=True)
    for n in range(196):
        path = os.path.join(shelf, f"notes-{n:03d}.txt")
        with open(path, "w") as f:
            f.write(f"Notes {n + 1}\n\n" + "A short text kept on the shelf. " * 40 + "\n")
        go("open-file " + path)
    if not wait_for_books(200, 600):
        print("  fewer than 200 books imported within 600 s", flush=True)
    go("reading-mode paginated")
    go("go /book/" + urllib.parse.quote(go("book-key " + books["epub"]), safe=""))
    time.sleep(6)
    for _ in range(30):
        go("key Right")
        time.sleep(0.5)
    go("go /progress")  # the journey looked at once
    time.sleep(5)
    go("go /")
    time.sleep(5)
    keys = {kind: go("book-key " + path) for kind, path in books.items()}
    proc.terminate()
    proc.wait()
    today = datetime.date.today()
    with sqlite3.connect(db_path()) as db:
        device = (db.execute("SELECT device_id FROM daily_stats LIMIT 1").fetchone() or [""])[0]
        for back in range(1, 8):
            day = int((today - datetime.timedelta(days=back)).strftime("%Y%m%d"))
            db.execute("INSERT OR REPLACE INTO daily_stats (device_id, day_key, novel_key, chapters_read, "
                       "seconds_read, words_read, listen_seconds, dirty) VALUES (?, ?, 'local:welcome', ?, ?, ?, "
                       "0, 0)", (device, day, 2 + back % 3, 900 + 240 * back, 4000 + 900 * back))
            for hour in (8, 21):
                db.execute("INSERT OR REPLACE INTO daily_hour_stats (day_key, hour, seconds) VALUES (?, ?, ?)",
                           (day, hour, 450 + 120 * back))
        # And this year's first day read, whatever today is: it earns First Light, a single-tier badge and so a
        # gold one, whose sheen moves, so the used home holds one on any day of the year (a week of reading earns
        # only bronze and the imports silver, which stand still).
        new_year = int(today.replace(month=1, day=1).strftime("%Y%m%d"))
        db.execute("INSERT OR REPLACE INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, "
                   "words_read, listen_seconds, dirty) VALUES (?, ?, 'local:welcome', 3, 1500, 6000, 0, 0)",
                   (device, new_year))
        earned = [row[0] for row in db.execute("SELECT id FROM achievement_unlocks")]
    print(f"  earned: {', '.join(earned) if earned else 'none'}", flush=True)
    keep_home("used", keys)
    return launch()


def furnish_book(proc, go):
    """Makes the home one of a first sitting and starts the program on it again: onboarding skipped, the
    exerciser's EPUB imported through the program and its first chapter read in the pages mode."""
    epub = past_onboarding_with_books(go)["epub"]
    go("open-file " + epub)
    if not wait_for_books(1, 120):
        print("  the book was not imported within 120 s", flush=True)
    go("reading-mode paginated")
    go("go /book/" + urllib.parse.quote(go("book-key " + epub), safe=""))
    time.sleep(6)
    for _ in range(12):
        go("key Right")
        time.sleep(0.5)
    go("go /")
    time.sleep(5)
    keys = {"epub": go("book-key " + epub)}
    proc.terminate()
    proc.wait()
    keep_home("book", keys)
    return launch()


def uncelebrate_one():
    # An achievement earned and not yet celebrated: the next start shows its page. Celebrations wait until the
    # progression has been revealed, as it is in a home whose journey has been met. First Light (gold, its sheen
    # moving) where it was earned, as the page that costs the most; else the first earned.
    with sqlite3.connect(db_path()) as db:
        db.execute("INSERT OR IGNORE INTO cultivation_state (id) VALUES (1)")
        db.execute("UPDATE cultivation_state SET revealed = 1 WHERE id = 1")
        if not db.execute("UPDATE achievement_unlocks SET celebrated = 0 WHERE id = (SELECT id FROM "
                          "achievement_unlocks ORDER BY id = 'first_light' DESC, unlocked_at LIMIT 1)").rowcount:
            print("  no achievement earned: the earned page will not show", flush=True)


def measure_screens(names, steps, proc, go, home):
    """Opens each screen in turn, moves the pointer and measures; returns the (name, moving, rest) rows and the
    program as it runs at the end (a screen may start it again)."""
    rows = []
    for name in names:
        for step in steps[name]:
            if step.startswith("wait "):
                time.sleep(float(step.split()[1]))
            elif step.startswith("xkey "):
                # A sheet's key, pressed again (up to three times) while no popup has opened: a reader that is
                # still laying out its first page on a loaded machine lets the first press go by.
                for _ in range(3):
                    subprocess.run(["xdotool", "key", step.split()[1]], check=True)
                    time.sleep(3)
                    try:
                        if json.loads(go("where")).get("sheets"):
                            break
                    except ValueError:
                        pass
            elif step.startswith(("wheel-up ", "wheel-down ")):
                subprocess.run(["xdotool", "mousemove", "--sync", "600", "430"], check=True)
                for _ in range(int(step.split()[1])):
                    subprocess.run(["xdotool", "click", "4" if step.startswith("wheel-up ") else "5"], check=True)
                    time.sleep(0.1)
            elif step in ("restart-aged", "restart-uncelebrated"):
                go("go /")
                proc.terminate()
                proc.wait()
                if step == "restart-aged":
                    age_reading_position("local:welcome", 1)
                else:
                    uncelebrate_one()
                proc, go = launch()
                time.sleep(8)
            elif step == "open-audiobook":
                audio = os.path.join(work, "tone.mp3")
                subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=120", "-ac", "1", "-metadata", "title=A Tone",
                                "-metadata", "artist=Rest Measure", audio], check=True)
                go("open-file " + audio)
                time.sleep(15)
                go("go /audiobook/" + urllib.parse.quote(go("book-key " + audio), safe=""))
            else:
                go(step)
        time.sleep(6)  # entrances and loading
        pointer_move()
        time.sleep(5)
        if shots:
            os.makedirs(shots, exist_ok=True)
            go(f"grab {os.path.join(shots, f'{name}-{home}-moving.png')}")
        moving = window(proc.pid, 20)
        time.sleep(10)
        rest = window(proc.pid, 20)
        if shots:
            go(f"grab {os.path.join(shots, f'{name}-{home}-rest.png')}")
        rss = rss_mib(proc.pid)
        rest["rss"] = rss
        rows.append((f"{name} ({home})", moving, rest))
        try:
            where = json.loads(go("where"))
        except ValueError:
            where = {}
        if out:
            with open(out, "a") as f:
                f.write(json.dumps({"screen": name, "home": home, "location": where.get("location", ""),
                                    "sheets": where.get("sheets", []), "cpu": moving["cpu"], "fps": moving["fps"],
                                    "rest_cpu": rest["cpu"], "rest_frames": rest["frames"],
                                    "rest_times": rest["times"], "rss": rss,
                                    "at": datetime.datetime.now(datetime.timezone.utc).strftime("%H:%M:%S")})
                        + "\n")
        if name.startswith("sheet-") or name == "achievements":
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            time.sleep(1)
        print(f"  {name:<15} 5-25 s: {moving['cpu']:6.2f} % {moving['fps']:5.1f} frames/s   "
              f"35-55 s: {rest['cpu']:5.2f} % {rest['frames']:4d} frames  {rss:7.1f} MiB  "
              f"UI thread {rest['wakeups']:5.1f} switches/s", flush=True)
        if 0 < rest["frames"] <= 5:
            print(f"  {'':<15} frames at rest drawn at {', '.join(rest['times'])}", flush=True)
    return rows, proc, go


def resident_parts(pid):
    """The resident set in three parts (MiB): memory of the process's own (heap, anonymous maps), the
    application library's mapped pages, and every other file's."""
    parts = {"own": 0, "libapp.so": 0, "files": 0}
    where = "own"
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if fields[0].endswith(":"):
                if fields[0] == "Rss:":
                    parts[where] += int(fields[1])
                continue
            path = fields[5] if len(fields) > 5 else ""
            where = "own" if not path.startswith("/") else \
                "libapp.so" if os.path.basename(path) == "libapp.so" else "files"
    return {k: v / 1024 for k, v in parts.items()}


def measure_onboarding(program, driven, warm_up=False):
    """A fresh home's first onboarding slide, the one screen both builds show by themselves: the program's files
    out of the page cache first, 8 + 6 s, the pointer move, the two windows; no picture taken. The driven build
    has its channel open (a tool connected to it) and is sent nothing. `warm_up`: the start is ended after the
    start's own timed steps (16 s) and nothing is read."""
    global data
    data = os.path.join(work, f"data-onboarding-{time.monotonic_ns()}")
    os.makedirs(data, exist_ok=True)
    open(log_path, "w").close()
    drop_cached_program(program)
    env = dict(os.environ, VELMORA_DATA_DIR=data, XDG_CACHE_HOME=os.path.join(work, "cache-onboarding"))
    if driven:
        env["VELMORA_AUTOMATION_SOCKET"] = os.path.join(data, "drive.sock")
    proc = start([program], env)
    if driven:
        Channel(env["VELMORA_AUTOMATION_SOCKET"], proc)
    if warm_up:
        time.sleep(16)
        proc.terminate()
        proc.wait()
        print(f"  {'driven' if driven else 'plain':<6} build, warm-up start (not counted)", flush=True)
        return None
    time.sleep(8 + 6)
    pointer_move()
    time.sleep(5)
    moving = window(proc.pid, 20)
    time.sleep(10)
    rest = window(proc.pid, 20)
    rest["rss"] = rss_mib(proc.pid)
    parts = resident_parts(proc.pid)
    proc.terminate()
    proc.wait()
    print(f"  {'driven' if driven else 'plain':<6} build, onboarding 5-25 s: {moving['cpu']:6.2f} %   35-55 s: "
          f"{rest['cpu']:5.2f} %   {rest['rss']:7.1f} MiB (its own {parts['own']:.1f}, libapp.so "
          f"{parts['libapp.so']:.1f}, other files {parts['files']:.1f})", flush=True)
    return moving["cpu"], rest["cpu"], rest["rss"]


def compare_plain(pairs):
    """Both builds on the onboarding slide, one start of each in turn (`pairs` times, the plain build first in
    every other pair and second in the rest), so that neither meets a page cache or a machine the other did not;
    the verdict compares the medians. Every start here keeps its caches in a folder of this run's own
    (XDG_CACHE_HOME), filled by one start of each build that is not counted (the warm-up). Qt keeps the shader
    programs it linked in such a cache and a start that finds them there loads them; one that links them again
    keeps about 6 MiB more of its own memory (the driver's cache missing too, about 13 MiB). The home's own cache
    is shared with every other Qt program run on the machine, which rewrite its entries, so a start there found
    the slide's programs or not by what ran just before it, in either build: that chose between the two levels
    of a start's own memory (about 70 and 76 MiB). A user's cache, written by the program's first start, holds
    them at every later one, as this folder does after the warm-up. The mapped files' pages are those the slide
    touched since the program's last release of them, after the start's timed steps: each start's parts are
    printed, and the lowest starts beside the medians."""
    for driven in (False, True):
        measure_onboarding(app if driven else plain, driven, warm_up=True)
    figures = {False: [], True: []}
    for pair in range(pairs):
        for driven in ((False, True) if pair % 2 == 0 else (True, False)):
            figures[driven].append(measure_onboarding(app if driven else plain, driven))
    median = lambda values: sorted(values)[len(values) // 2]
    for label, pick in (("medians", median), ("lowest", min)):
        plain_f, driven_f = ([pick([f[i] for f in figures[d]]) for i in range(3)] for d in (False, True))
        d_cpu, d_rest, d_rss = (driven_f[i] - plain_f[i] for i in range(3))
        within = abs(d_cpu) <= 2 and abs(d_rest) <= 2 and abs(d_rss) <= 5
        print(f"  {label} of {pairs}: plain {plain_f[0]:.2f} %, {plain_f[1]:.2f} %, {plain_f[2]:.1f} MiB; driven "
              f"{driven_f[0]:.2f} %, {driven_f[1]:.2f} %, {driven_f[2]:.1f} MiB; driven minus plain "
              f"{d_cpu:+.2f} % moving, {d_rest:+.2f} % at rest, {d_rss:+.1f} MiB"
              + (f": {'within' if within else 'NOT within'} 2 % and 5 MiB" if pick is median else ""), flush=True)


def route_patterns():
    """Every location pattern of the program's route table (the root navigator's, the tab branches' and the
    settings pages'), as its sources spell them; the settings pages that only redirect are left out."""
    router = os.path.join(root, "app", "core", "router")
    with open(os.path.join(router, "route_table.cpp")) as f:
        table = f.read()
    with open(os.path.join(router, "settings_pages.cpp")) as f:
        pages = f.read()
    found = re.findall(r'\b(?:top|named)\("(/[^"]*)"', table) + re.findall(r'inBranch\(\d+, "(/[^"]*)"', table)
    found += [route for route, screen in re.findall(r'\.route = "(/[^"]*)", \.screen = "([^"]*)"', pages) if screen]
    return list(dict.fromkeys(found))


# What a pattern's parameters are filled with: the welcome novel, the home's own books, and made-up names where
# the program has nothing of its own to show (a circle, a post: the screen then shows what it shows for one it
# cannot load).
PARAMETERS = {":idx": "0", ":status": "reading", ":code": "GB", ":id": "1", ":channelId": "general", ":postId": "1",
              ":rank": "1"}


def route_location(pattern):
    """The location a pattern is measured at, or None where the home has nothing to open there."""
    if pattern.startswith("/novel/:key"):
        # The reader's own routes are measured as their named screens (both modes, the card, the sheets).
        if "/reader/" in pattern:
            return None
        pattern = pattern.replace(":key", "local%3Awelcome")
    elif ":key" in pattern:
        key = home_keys.get("audiobook" if pattern.startswith("/audiobook/") else "epub", "")
        if not key:
            return None
        pattern = pattern.replace(":key", urllib.parse.quote(key, safe=""))
    return re.sub(r":[A-Za-z]+", lambda m: PARAMETERS.get(m.group(0), "1"), pattern)


def every_screen(steps, home):
    """The sweep's screens: the named ones (with their own steps) and then every route of the table, each opened
    with `go` (a route that redirects is measured where it lands, and the row says where)."""
    names = list(steps)
    # The named screens that are one route opened as it is stand for that route.
    covered = {steps[n][-1][3:] for n in names if len(steps[n]) == 1 and steps[n][0].startswith("go ")}
    for pattern in route_patterns():
        location = route_location(pattern)
        if location is None:
            print(f"  {pattern}: nothing to open in the {home} home", flush=True)
            continue
        if location not in names and location not in covered:
            steps[location] = ["go " + location]
            names.append(location)
    return names


def part_of(names, home, steps):
    """--part K/N: every N-th screen from the K-th, so that N runs at once share the sweep. A fresh home's
    onboarding is measured by the first part, before its onboarding is skipped; every other part skips it first."""
    k, n = (int(v) for v in part.split("/"))
    first = ["onboarding"] if "onboarding" in names and k == 1 else []
    rest = [x for x in names if x != "onboarding"][k - 1::n]
    if home == "fresh" and rest and not first:
        steps[rest[0]] = ["wait 8", "skip-onboarding", "wait 3"] + steps[rest[0]]
    elif home == "fresh" and rest and first and rest[0] != "novels":
        steps[rest[0]] = ["skip-onboarding", "wait 3"] + steps[rest[0]]
    return first + rest


if mode == "rest":
    rows = []
    baselines = []
    for label, argv in (("minimal Qt Quick window", [base]), ("the same, one square turning", [base, "--spin"])) \
            if baselines_on == "1" else ():
        open(log_path, "w").close()
        baseline = start(argv)
        time.sleep(5)
        w = window(baseline.pid, 20)
        w["rss"] = rss_mib(baseline.pid)
        baselines.append((label, w))
        baseline.terminate()
        baseline.wait()

    welcome = "/novel/local%3Awelcome/reader/"
    steps = {
        "onboarding": ["wait 8"],
        "novels": ["skip-onboarding", "wait 3", "go /"],
        "books": ["go /tab/books"],
        "reader-pages": ["reading-mode paginated", "go " + welcome + "0"],
        "reader-scroll": ["go /", "reading-mode continuous", "go " + welcome + "0"],
        # The welcome novel resumed two days after it was last read, in the continuous reader, with its
        # "Welcome back" card (the mascot beside what the reader last saw) scrolled into view.
        "reader-card": ["go /", "reading-mode continuous", "go " + welcome + "0", "wait 8", "restart-aged",
                        "reading-mode continuous", "go " + welcome + "1", "wait 4", "wheel-up 6"],
        "settings": ["go /settings"],
        "statistics": ["go /settings/stats"],
        "progress": ["go /progress"],
        "progress-style": ["go /progress/style"],
        # Scrolled to its end, where the hidden ones stand: in the used home First Light, gold, in view.
        "achievements": ["go /settings/stats", "wait 2", "achievements", "wait 3", "wheel-down 15"],
        "lamps": ["go /lamps"],
        # A two-minute tone made with ffmpeg, imported as an audiobook; its player opens paused.
        "audiobook": ["open-audiobook"],
        # The welcome novel read aloud (P starts and stops speech), then left with the speech bar paused.
        "speech": ["go /", "reading-mode paginated", "go " + welcome + "0", "wait 4", "key P", "wait 6", "key P"],
        # In a used home only: the page that celebrates an achievement, shown at a start.
        "earned": ["go /", "restart-uncelebrated", "wait 4"],
        # The sheets and drawers that stay open over the reader while a user looks at them, opened by their keys
        # through the X server: the display options (the reader's preferences) in both modes and the contents.
        "sheet-reader-prefs-pages": ["go /", "reading-mode paginated", "go " + welcome + "0", "wait 6",
                                     "xkey ctrl+shift+d"],
        "sheet-reader-prefs-scroll": ["go /", "reading-mode continuous", "go " + welcome + "0", "wait 6",
                                      "xkey ctrl+shift+d"],
        "sheet-reader-contents": ["go /", "reading-mode paginated", "go " + welcome + "0", "wait 6",
                                  "xkey ctrl+shift+c"],
    }
    homes = {"both": ["fresh", "used"], "all": ["fresh", "book", "used"]}.get(home_kind, [home_kind])
    if plain:
        compare_plain(int(os.environ.get("REST_PLAIN_PAIRS", "4")))
    for home in homes:
        data = os.path.join(work, "data-" + home)
        open(log_path, "w").close()
        if home != "fresh" and kept_home(home):
            print(f"  the {home} home kept in {homes_dir}", flush=True)
            proc, go = launch()
        else:
            proc, go = launch()
            if home == "used":
                print("  the used home: 200 books, a week of reading, achievements earned", flush=True)
                proc, go = furnish(proc, go)
            elif home == "book":
                print("  the home of a first sitting: one book, its first chapter read", flush=True)
                proc, go = furnish_book(proc, go)
        names = every_screen(steps, home) if screens == "routes" else screens.split(",") if screens else []
        # A location named among the screens is opened as it is.
        for n in names:
            steps.setdefault(n, ["go " + n] if n.startswith("/") else [])
        names = [n for n in names if (n != "onboarding" or home == "fresh") and (n != "earned" or home == "used")]
        names = part_of(names, home, steps)
        print(f"  {home} home", flush=True)
        measured, proc, go = measure_screens(names, steps, proc, go, home)
        rows += measured
        renderer()
        proc.terminate()
        proc.wait()
    for label, w in baselines:
        print(f"{label:<30} {w['cpu']:6.2f} % {w['fps']:5.1f} frames/s  {w['rss']:7.1f} MiB  "
              f"UI thread {w['wakeups']:5.1f} switches/s")
    print("targets: <= 25 % of a core 5-25 s after the move, <= 1 % and no frame 35-55 s after it")
    misses = [f"{r[0]} (moving)" for r in rows if r[1]["cpu"] > 25] + \
             [f"{r[0]} (rest)" for r in rows if r[2]["cpu"] > 1 or r[2]["frames"] > 0]
    print("missed: " + (", ".join(misses) if misses else "none"))
elif mode == "session":
    sys.path.insert(0, os.path.join(root, "tools"))
    from exercise import ROUTES, make_books
    with open(os.path.join(work, "books.log"), "w") as books_log:
        books = make_books(os.path.join(work, "books"), books_log)
    proc, go = launch()
    time.sleep(15)
    go("skip-onboarding")
    time.sleep(3)
    go("go /")
    for path in books.values():
        go("open-file " + path)
    keys, deadline = {}, time.monotonic() + 180
    while len(keys) < len(books) and time.monotonic() < deadline:
        for kind, path in books.items():
            key = go("book-key " + path)
            try:
                with sqlite3.connect(f"file:{os.path.join(data, 'quill_nest.sqlite')}?mode=ro", uri=True) as db:
                    if db.execute("SELECT 1 FROM user_books WHERE book_key = ?", (key,)).fetchone():
                        keys[kind] = urllib.parse.quote(key, safe="")
            except sqlite3.Error:
                pass  # the database is not there yet, or busy
        time.sleep(1)
    missing = [kind for kind in books if kind not in keys]
    if missing:
        sys.exit(f"not imported within 180 s: {', '.join(missing)}")
    # One round: the library's tabs, each book with pages turned (the novel in both reading modes), the
    # audiobook's player, then every other screen.
    welcome = "/novel/local%3Awelcome/reader/0"
    rounds = [("go /", 3), ("go /tab/books", 3)]
    for kind in ("epub", "pdf", "comic"):
        rounds += [("go /book/" + keys[kind], 4)] + [("key Right", 0.4)] * 12 + [("key Left", 0.4)] * 4
    rounds += [("go /audiobook/" + keys["audiobook"], 4), ("go /", 2)]
    for reading_mode in ("paginated", "continuous"):
        rounds += [("reading-mode " + reading_mode, 0), ("go " + welcome, 4)] + [("key Right", 0.4)] * 8
        rounds += [("go /", 2)]
    rounds += [("go " + route, 2.5) for route in ROUTES]
    start_time = time.monotonic()
    half = float(minutes) * 60
    next_mark, done = 60.0, 0
    # Each half ends the same way, on the library 10 s after the last move, so the two figures are taken in one
    # state: a figure from the middle of a round holds whichever book or screen was open then, 15-25 MiB apart.
    halves = []

    def end_half():
        go("go /")
        time.sleep(10)
        rss = rss_mib(proc.pid)
        halves.append(rss)
        print(f"  after {len(halves) * half / 60:.0f} min, 10 s on the library: {memory_text(proc.pid)} "
              f"(peak RSS {peak_mib(proc.pid):.1f}, {done} rounds)", flush=True)

    print(f"  start           {memory_text(proc.pid)} (peak RSS {peak_mib(proc.pid):.1f})", flush=True)
    while time.monotonic() - start_time < 2 * half:
        for line, wait in rounds:
            go(line)
            time.sleep(wait)
            elapsed = time.monotonic() - start_time
            if elapsed >= next_mark:
                print(f"  minute {int(next_mark // 60):>3}      {memory_text(proc.pid)} (peak RSS "
                      f"{peak_mib(proc.pid):.1f}, {done} rounds)", flush=True)
                next_mark += 60
                # The rest on the library is no part of either half's use.
                if not halves and elapsed >= half:
                    rested = time.monotonic()
                    end_half()
                    start_time += time.monotonic() - rested
            if elapsed >= 2 * half:
                break
        done += 1
    end_half()
    print(f"  second half {halves[1] - halves[0]:+.1f} MiB RSS (on the library at the end of each); {done} rounds")
    print("targets: <= 400 MiB RSS after the first half, no growth over the second")
    proc.terminate()
    proc.wait()
else:
    # A 1.5 MB EPUB from generated text: 130 chapters of 39 paragraphs of made-up words (text that compresses
    # like prose, so the file is as large as a real book of that length).
    import random
    sys.path.insert(0, os.path.join(root, "tools"))
    from exercise import write_made_up_epub
    rng = random.Random(76)
    letters = "abcdefghijklmnopqrstuvwxyz"
    vocab = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(6000)]
    epub = os.path.join(work, "long.epub")
    write_made_up_epub(epub, "A Long Measure", "Rest Measure", rng, vocab, 130, 39, 70)
    print(f"  book: {os.path.getsize(epub) / 1e6:.2f} MB")

    def x_click(x, y):
        # Real input through the X server: the pointer goes there, then a press and release of the left button.
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "1"], check=True)

    # The road a person's hand takes from the library to the book's first page, in screen pixels (the window,
    # 1200x820, stands at 80,60 on the 1400x900 screen with no window manager): the sidebar's Books, the book's
    # card (the only one on the tab), its page's "Start reading"; each with the screen it leads to.
    clicks = [((143, 266), "/tab/books"), ((415, 390), "/books/:key"), ((1185, 847), "/book/:key")]

    def turn_pages(proc, press, grab):
        for turns in (50, 200):
            for _ in range(turns):
                press()
                time.sleep(0.3)
            time.sleep(5)
            done = 50 if turns == 50 else 250
            print(f"  after {done:>3} turns {memory_text(proc.pid)} (peak RSS {peak_mib(proc.pid):.1f})", flush=True)
            grab(f"turns-{done}.png")

    proc, go = launch()
    time.sleep(15)
    go("skip-onboarding")
    time.sleep(3)
    go("go /")
    time.sleep(5)
    if plain:
        # The build without the channel is driven by X input only, on a home this build made ready (onboarding
        # skipped, the pages mode, the book imported and not yet opened). The road is walked here first, each
        # click checked against the screen it leads to, on a copy of that home; the plain build gets the home as
        # it was before the walk.
        go("reading-mode paginated")
        go("open-file " + epub)
        time.sleep(20)
        go("go /")
        time.sleep(5)
        proc.terminate()
        proc.wait()
        ready = data + "-ready"
        shutil.copytree(data, ready, ignore=shutil.ignore_patterns("*.sock"))
        proc, go = launch()
        time.sleep(10)
        for (x, y), pattern in clicks:
            x_click(x, y)
            time.sleep(6)
            where = json.loads(go("where"))
            if where.get("pattern") != pattern:
                sys.exit(f"the click at {x},{y} led to {where.get('pattern')}, not {pattern}: the road has moved")
        proc.terminate()
        proc.wait()
        shutil.rmtree(data)
        shutil.copytree(ready, data)
        drop_cached_program(plain)
        proc = start([plain], dict(os.environ, VELMORA_DATA_DIR=data))
        print(f"  the plain build {plain}, driven by X input only", flush=True)
        time.sleep(15)
        print(f"  start-up        {memory_text(proc.pid)} (peak RSS {peak_mib(proc.pid):.1f})", flush=True)
        for (x, y), _ in clicks:
            x_click(x, y)
            time.sleep(6)
        time.sleep(9)
        print(f"  book open       {memory_text(proc.pid)} (peak RSS {peak_mib(proc.pid):.1f})", flush=True)

        def grab(name):
            # Without the channel, the screen is taken from the X server (ffmpeg's X11 grab).
            if shots:
                os.makedirs(shots, exist_ok=True)
                subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1400x900",
                                "-i", os.environ["DISPLAY"], "-frames:v", "1", os.path.join(shots, name)],
                               check=False)

        grab("book-open.png")
        # No window manager: the keyboard goes to the window under the pointer, which rests on the reader.
        turn_pages(proc, lambda: subprocess.run(["xdotool", "key", "Right"], check=True), grab)
    else:
        print(f"  start-up        {memory_text(proc.pid)} (peak RSS {peak_mib(proc.pid):.1f})", flush=True)
        go("reading-mode paginated")
        go("open-file " + epub)
        time.sleep(20)
        key = go("book-key " + epub)
        go("go /book/" + urllib.parse.quote(key, safe=""))
        time.sleep(15)
        print(f"  book open       {memory_text(proc.pid)} (peak RSS {peak_mib(proc.pid):.1f})", flush=True)

        def grab(name):
            if shots:
                os.makedirs(shots, exist_ok=True)
                go(f"grab {os.path.join(shots, name)}")

        grab("book-open.png")
        turn_pages(proc, lambda: go("key Right"), grab)
    # REST_HOLD=N keeps the program N seconds more at rest, to look into it (its maps, a debugger).
    time.sleep(float(os.environ.get("REST_HOLD", "0")))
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
            time.sleep(0.3)
        time.sleep(3)
        title = subprocess.run(["xdotool", "getwindowname", wid[0]], capture_output=True, text=True).stdout.strip()
        print(f"  mupdf after {50 if turns == 50 else 250:>3} turns {rss_mib(pid):7.1f} MiB ({title})", flush=True)
    viewer.terminate()
    viewer.wait()
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
