#!/usr/bin/env python3
"""The seeded UI exerciser: the real program under an X server of its own, driven by random input.

Started by tools/exercise.sh, which sets the sanitizer build's environment; run that, not this. See its header
for the options. Each run:
  - makes a work folder (the log folder) with a fresh data folder, a home of its own, a sound server with a null
    sink and speech-dispatcher, and four books made here: a pandoc EPUB, a PDF mutool converts from it, a zip
    comic of ffmpeg's pictures and an audiobook (.m4b) of espeak-ng's speech in three chapters;
  - starts Xvfb on a display it picks itself (-displayfd: the server takes the first display whose lock file is
    free), and the program on it, with the automation socket set and every way out of the machine stubbed: the
    browser openers (xdg-open and the browsers Qt looks for) only write their arguments to links.log;
  - in every data folder it starts on (the first, and a fresh one now and then, as a new user's), walks a little
    of the onboarding, skips it and imports the books: through the automation socket, handed to a second start of
    the program, or named on the first command line (files, and links a loopback server of its own serves, one
    of them at a byte a second); the window's close corner is left alone until the books are in; the first time
    a folder has them all, each is opened as a user opens it (its card on the Books tab, then Read, Listen or an
    entry of its contents), and so are most books opened later;
  - then for the given minutes sends seeded random input through the X server (XTEST, as a user's mouse and
    keyboard): clicks on what the program lists as clickable and visible ("items"), keys, the wheel, window
    resizes, quick page turns, typing, moves to each screen, Listen, files and links handed to a second start;
    every session ends with Ctrl+Q or SIGTERM after a seeded length, or earlier: while the program says (over
    the automation socket, "activity") that an import runs or that a paragraph is being spoken (its speech has
    begun: the chapter's title and its cue before it do not count), within
    SKIP_QUIT_SECONDS of the onboarding's Skip, or when a click closed the window; and the program starts again.
    Some sessions run with no sound server at all (nothing names one, none runs, and the program starts the
    speech daemon itself), some with a sound server's address where nothing listens any more: a Listen there
    must be told that there is no sound output. A second start that finds the running copy closed becomes the
    program, and the run goes on with it as with any start;
  - after each step asks the program for "ping": no answer within 10 s is a hang (every thread's stack is taken
    with gdb); an exit that was not asked for is a crash; a sanitizer's report in the program's output stops the
    run too. Then it prints the last 50 steps, the reason and the stack, and keeps the folder;
  - asks the program after each step where it is ("where"): the summary names the routes and screens reached,
    the books opened by format and how (a user's clicks or route jumps; a book page returned onto is no new
    opening, and one a key or a file handed over opened is neither), the sheets opened and the counted roads
    (ROADS). A run that opened no book, reached fewer than MIN_SCREENS distinct screens, opened fewer than half
    its books by clicks, or took a counted road fewer times than its length asks (see ROADS) did not exercise the
    program and fails as "not exercised", naming what it left out. A run whose minutes end short of screens
    first goes on jumping, for at most TOP_UP_SECONDS, to the screens it has not reached.
Every step is written to steps.log as it is sent, with the time it waited before it. The same seed makes the
same decisions from the same screens; --replay steps.log sends exactly the steps of that log again, with their
waits, whatever the screens show.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sqlite3
import sys
import tempfile
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HANG_SECONDS = 10
# Fewer distinct screens than this in a run, or no book opened, is a run that did not exercise the program.
MIN_SCREENS = 15
# How long a run short of screens when its minutes end may go on jumping to the ones it has not reached.
TOP_UP_SECONDS = 90
# A quit this soon after the onboarding's Skip counts as one "just after Skip".
SKIP_QUIT_SECONDS = 0.3
# The roads a run counts. The planner steers each run to take every one of them at least once, early; a run must
# have taken each as often as it has whole blocks of BLOCK_MINUTES (once in 15 minutes, twice in 30), and every
# run, however short, the two its first sessions are planned for (EARLY_ROADS): a 3-minute run is not failed
# on roads it may not reach.
BLOCK_MINUTES = 15
ROADS = ["quits just after Skip", "quits inside imports", "quits inside speech", "no sound server at all",
         "a dead sound server address", "fresh data folders", "files on the first command line",
         "hand-overs to a second start", "quits with Ctrl+Q", "quits with SIGTERM"]
EARLY_ROADS = ["quits just after Skip", "quits inside imports"]
# Where the window's own close button sits: the top right corner, this wide and tall.
CLOSE_CORNER = (160, 64)
# The program's log line when its shut-down begins, whatever started it.
SHUTDOWN_LINE = "[main] shutting down"
# A second start's line when the running copy was closing: it waited for it and runs alone.
TAKE_OVER_LINE = "the earlier copy has closed; starting"
REPORT_MARKERS = (
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "runtime error:",
    "SUMMARY: UndefinedBehaviorSanitizer",
    "WARNING: ThreadSanitizer",
)
# LeakSanitizer's own tracer sometimes fails while it stops the threads for the leak check at the exit. The
# program has then shut down cleanly and nothing was checked: said apart from a crash or a leak report.
TRACER_FAILURE = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
# Keys a user presses anywhere (xdotool's names); Ctrl+Q is kept for the end of a session.
KEYS = ["Escape", "Escape", "Left", "Right", "Up", "Down", "space", "Tab", "shift+Tab", "Return", "Next", "Prior",
        "Home", "End", "BackSpace", "ctrl+f", "ctrl+k", "F11"]
TURN_KEYS = ["Right", "Left", "Next", "Prior", "space", "Down", "Up"]
WORDS = ["lantern", "ember", "chapter", "é", "北", "  ", "a" * 30, "<b>x</b>", "%s%n", "'; --"]
SIZES = [(1400, 900), (1280, 800), (1024, 700), (900, 640), (800, 600), (640, 480), (1366, 768), (1100, 860)]
# Screens reached without a click (a user gets there through menus the random walk may take long to find).
ROUTES = ["/", "/discover", "/downloads", "/settings", "/settings/reader-prefs", "/settings/appearance",
          "/settings/tts-prefs", "/settings/storage", "/settings/backup", "/settings/stats", "/settings/shortcuts",
          "/settings/account", "/settings/faq", "/settings/ai", "/settings/ambience", "/settings/notifications",
          "/settings/vocabulary", "/settings/tab-bar", "/settings/download-prefs", "/progress", "/progress/ranks",
          "/lamps", "/wallet", "/notifications", "/notebook", "/library-search", "/discover/search", "/wardrobe",
          "/tts-voices", "/tts-system-voices", "/shelf/reading", "/novel/local%3Awelcome",
          "/novel/local%3Awelcome/reader/0", "/novel/local%3Awelcome/reader/2"]


class Stop(Exception):
    """Ends the run: why, and the stack or report that goes with it."""

    def __init__(self, kind, why, evidence=""):
        super().__init__(why)
        self.kind, self.why, self.evidence = kind, why, evidence


def run_quiet(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


# ---------------------------------------------------------------------------------------------------- the books

def write_made_up_epub(path, title, author, rng, vocab, chapters, paragraphs, words, stderr=None):
    """An EPUB of made-up words through pandoc: text that compresses like prose, so the file is as large as a
    real book of that length (tools/rest_measure.sh reads one too)."""
    source = os.path.splitext(path)[0] + ".md"
    with open(source, "w") as f:
        f.write(f"---\ntitle: {title}\nauthor: {author}\n---\n\n")
        for chapter in range(1, chapters + 1):
            f.write(f"# Chapter {chapter}\n\n")
            for _ in range(paragraphs):
                f.write(" ".join(rng.choice(vocab) for _ in range(words)).capitalize() + ".\n\n")
    subprocess.run(["pandoc", source, "-o", path], check=True, stderr=stderr)


def make_books(folder, log):
    """Four real books in folder (made once; a folder given again keeps them)."""
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(83)
    vocab = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(800)]
    books = {}

    epub = os.path.join(folder, "harbour.epub")
    if not os.path.exists(epub):
        write_made_up_epub(epub, "The Harbour Lights", "Exercise Press", rng, vocab, 12, 30, 60, stderr=log)
    books["epub"] = epub

    pdf = os.path.join(folder, "harbour.pdf")
    if not os.path.exists(pdf):
        subprocess.run(["mutool", "convert", "-o", pdf, epub], check=True, stdout=log, stderr=log)
    books["pdf"] = pdf

    comic = os.path.join(folder, "tides.cbz")
    if not os.path.exists(comic):
        pages = os.path.join(folder, "pages")
        os.makedirs(pages, exist_ok=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=800x1200:rate=1:duration=10", "-q:v", "4",
                        os.path.join(pages, "page%02d.jpg")], check=True, stderr=log)
        with zipfile.ZipFile(comic, "w") as z:
            for name in sorted(os.listdir(pages)):
                z.write(os.path.join(pages, name), name)
    books["comic"] = comic

    audiobook = os.path.join(folder, "voices.m4b")
    if not os.path.exists(audiobook):
        parts, starts, at = [], [], 0.0
        for n in range(3):
            wav = os.path.join(folder, f"part{n}.wav")
            text = f"Chapter {n + 1}. " + " ".join(rng.choice(vocab) for _ in range(40)) + "."
            subprocess.run(["espeak-ng", "-w", wav, text], check=True, stderr=log)
            length = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                           "csv=p=0", wav], check=True, capture_output=True, text=True).stdout)
            parts.append(wav)
            starts.append((at, at + length))
            at += length
        listing = os.path.join(folder, "parts.txt")
        with open(listing, "w") as f:
            f.writelines(f"file '{p}'\n" for p in parts)
        meta = os.path.join(folder, "chapters.txt")
        with open(meta, "w") as f:
            f.write(";FFMETADATA1\ntitle=Voices in the Hold\nartist=Exercise Press\n")
            for n, (start, end) in enumerate(starts):
                f.write(f"[CHAPTER]\nTIMEBASE=1/1000\nSTART={int(start * 1000)}\nEND={int(end * 1000)}\n"
                        f"title=Chapter {n + 1}\n")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i", listing, "-i",
                        meta, "-map_metadata", "1", "-map_chapters", "1", "-c:a", "aac", "-b:a", "48k",
                        audiobook], check=True, stderr=log)
    books["audiobook"] = audiobook
    return books


# ---------------------------------------------------------------------------------------------------- services

class Services:
    """The X server, the sound server and speech-dispatcher of the run, each a child of this process."""

    def __init__(self, work, size):
        self.work = work
        self.procs = []
        self.env = {}
        run = os.path.join(work, "run")
        home = os.path.join(work, "home")
        for d in (run, home, os.path.join(run, "pulse"), os.path.join(run, "speech-dispatcher")):
            os.makedirs(d, exist_ok=True)
        os.chmod(run, 0o700)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_STATE_HOME=os.path.join(home, ".local/state"))
        self._start_x(size)
        self._start_sound()

    def _start_x(self, size):
        cookie = os.path.join(self.work, "Xauthority")
        # An entry that names no display (libXau matches any): the display is known only once the server chose it.
        with open(cookie, "wb") as f:
            f.write(b"\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10" + os.urandom(16))
        read, write = os.pipe()
        self.x = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-auth", cookie, "-nolisten", "tcp", "-screen",
                                   "0", f"{size[0]}x{size[1]}x24", "-dpi", "96"], pass_fds=(write,),
                                  stdout=open(os.path.join(self.work, "xvfb.log"), "w"), stderr=subprocess.STDOUT)
        os.close(write)
        self.procs.append(self.x)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise SystemExit("exercise: Xvfb chose no display (see xvfb.log)")
        self.env.update(DISPLAY=":" + number.decode().strip(), XAUTHORITY=cookie)

    def _start_sound(self):
        run = self.env["XDG_RUNTIME_DIR"]
        env = dict(os.environ, **self.env)
        env.pop("DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        native = os.path.join(run, "pulse", "native")
        self.env.update(PULSE_RUNTIME_PATH=os.path.join(run, "pulse"), PULSE_SERVER="unix:" + native)
        env.update(PULSE_RUNTIME_PATH=self.env["PULSE_RUNTIME_PATH"], PULSE_SERVER=self.env["PULSE_SERVER"])
        if not shutil.which("pulseaudio"):
            return
        self.procs.append(subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=false",
             "--load=module-null-sink sink_name=exercise",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={native}", "--log-target=stderr"],
            env=env, stdout=open(os.path.join(self.work, "pulseaudio.log"), "w"), stderr=subprocess.STDOUT))
        module = "/etc/speech-dispatcher/modules/espeak-ng.conf"
        if not (shutil.which("speech-dispatcher") and os.path.exists(module)):
            return
        config = os.path.join(self.work, "speechd")
        logs = os.path.join(self.work, "speechd-log")
        os.makedirs(os.path.join(config, "modules"), exist_ok=True)
        os.makedirs(logs, exist_ok=True)
        shutil.copy(module, os.path.join(config, "modules"))
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write(f'LogLevel 3\nLogDir "{logs}"\nAudioOutputMethod "pulse"\nAudioPulseDevice "exercise"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\nDefaultModule espeak-ng\n'
                    'DefaultLanguage "en"\n')
        self.procs.append(subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--config-dir", config, "--timeout", "0",
             "--communication-method", "unix_socket", "--socket-path",
             os.path.join(run, "speech-dispatcher", "speechd.sock"), "--pid-file",
             os.path.join(run, "speech-dispatcher", "pid")],
            env=env, stdout=open(os.path.join(logs, "stdout.log"), "w"), stderr=subprocess.STDOUT))

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def stub_openers(folder, links_log):
    """Every program a link could be opened with, as a stub that only writes down what it was given."""
    os.makedirs(folder, exist_ok=True)
    for name in ("xdg-open", "x-www-browser", "www-browser", "sensible-browser", "firefox", "firefox-esr",
                 "chromium", "chromium-browser", "google-chrome", "konqueror", "kfmclient", "gio", "gnome-open",
                 "kde-open", "kde-open5", "mozilla", "opera", "exo-open", "gvfs-open"):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s %s\\n" "{name}" "$*" >> "{links_log}"\nexit 0\n')
        os.chmod(path, 0o755)


class LinkServer:
    """The books as links on a loopback server of the run's own: /<name> sends a book at once, /slow/<name> sends
    its headers and then one byte a second (a link that never ends by itself)."""

    def __init__(self, folder):
        self.stopping = threading.Event()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                slow = self.path.startswith("/slow/")
                name = os.path.basename(urllib.parse.urlparse(self.path).path)
                path = os.path.join(folder, name)
                if not name or not os.path.isfile(path):
                    self.send_error(404)
                    return
                with open(path, "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/epub+zip" if name.endswith(".epub") else
                                 "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    if not slow:
                        self.wfile.write(body)
                        return
                    for i in range(len(body)):
                        if server.stopping.wait(1.0):
                            return
                        self.wfile.write(body[i:i + 1])
                        self.wfile.flush()
                except OSError:
                    pass

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def program_env(work, services, data):
    """The environment the program runs in: the run's services, the stubbed openers of work/bin, the data
    folder, the automation socket work/drive.sock."""
    env = dict(os.environ, **services.env)
    env.update(
        PATH=os.path.join(work, "bin") + os.pathsep + os.environ.get("PATH", ""),
        BROWSER=os.path.join(work, "bin", "xdg-open"), VELMORA_DATA_DIR=data,
        VELMORA_AUTOMATION_SOCKET=os.path.join(work, "drive.sock"), QT_QPA_PLATFORM="xcb",
        # The basic render loop, as the sanitizer build's view tests use (the threaded one leaves Qt's own
        # objects at exit), and no session bus: an address that fails at once.
        QSG_RENDER_LOOP="basic", DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-bus"))
    for name in ("SPEECHD_ADDRESS", "SPEECHD_CMD", "VELMORA_TEST", "QT_QUICK_CONTROLS_STYLE"):
        env.pop(name, None)
    if os.geteuid() == 0:
        # Chromium's sandbox cannot run as root (a build machine's user), and Qt WebEngine then ends the
        # whole process with the first web page: without it, as the web views' tests run there.
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


# ---------------------------------------------------------------------------------------------------- the program

class Program:
    """One session of the program: started, driven through its socket, quit or lost."""

    def __init__(self, app, env, work, number, arguments=(), adopt=None):
        self.sock_path = os.path.join(work, "drive.sock")
        if adopt:
            # A second start that became the program (the copy it was to hand to had closed): its process and log.
            self.proc, self.log_path = adopt
            self.log = open(self.log_path, "ab")
        else:
            self.log_path = os.path.join(work, f"app-{number}.log")
            self.log = open(self.log_path, "wb")
            self.proc = subprocess.Popen([app, *arguments], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, start_new_session=True)
        self.read_at = 0
        self.conn = None
        self.buffer = b""
        self.quitting = False
        self.leaked = False  # a leak report at its exit, written down

    def connect(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return False
            try:
                conn = socket.socket(socket.AF_UNIX)
                conn.connect(self.sock_path)
                self.conn = conn
                return True
            except OSError:
                conn.close()
                time.sleep(0.25)
        return False

    def ask(self, line, seconds=HANG_SECONDS):
        """The answer to a command, or None when the program did not answer within the time."""
        if self.conn is None:
            return None
        try:
            self.conn.settimeout(seconds)
            self.conn.sendall(line.encode() + b"\n")
            deadline = time.monotonic() + seconds
            while b"\n" not in self.buffer:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.conn.settimeout(left)
                chunk = self.conn.recv(1 << 20)
                if not chunk:
                    self.conn = None
                    return None
                self.buffer += chunk
        except (socket.timeout, OSError):
            return None
        answer, self.buffer = self.buffer.split(b"\n", 1)
        return answer.decode(errors="replace")

    def new_output(self):
        with open(self.log_path, "rb") as f:
            f.seek(self.read_at)
            text = f.read()
        self.read_at += len(text)
        return text.decode(errors="replace")

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stacks(self):
        """Every thread's stack, from gdb attached to the running program."""
        if not shutil.which("gdb"):
            return "(gdb is not installed: no stack)"
        done = subprocess.run(["gdb", "-p", str(self.proc.pid), "-batch", "-nx", "-ex", "set pagination off",
                               "-ex", "thread apply all bt 40"], capture_output=True, text=True, timeout=180)
        return done.stdout[-60000:]

    def end(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        if self.conn:
            self.conn.close()
        self.log.close()


# ---------------------------------------------------------------------------------------------------- input

def xdo(env, *args):
    run_quiet(["xdotool", *[str(a) for a in args]], env=env, timeout=30)


class Exerciser:
    def __init__(self, options):
        self.o = options
        self.work = options.log
        self.steps_path = os.path.join(self.work, "steps.log")
        self.steps = []
        self.rng = random.Random(options.seed)
        self.session = 0
        self.program = None
        self.books = {}
        self.keys = {}
        self.window = None
        self.leaks = []
        self.unchecked = []  # sessions whose leak check at the exit failed inside the sanitizer
        self.data_index = 0
        self.books_in = False  # the current data folder holds every book
        self.kind_of_key = {}  # every book key met in the run, by the book's format
        self.reached = {"routes": set(), "screens": set(), "sheets": set(), "windows": set()}
        # The routes jumped to so far (pick_route prefers the others).
        self.jumped = set()
        self.opened = {}  # format: times a book of it was opened
        self.counts = dict.fromkeys(ROADS, 0)
        self.counts["second starts that became the program"] = 0
        self.counts["quits after a Listen that was not speaking"] = 0
        self.counts["Listens told there is no sound output"] = 0
        # Book openings: by a user's clicks, by route jumps, or else (a key, a file handed over or opened).
        self.opened_by = {"clicks": 0, "routes": 0, "other": 0}
        # The book pages opened so far, by session and the page's own name: a page returned onto (Back, Escape)
        # is no new opening.
        self.book_pages = set()
        self.sound = "ok"  # the session's sound: "ok", "none" (no server at all) or "dead" (a dead address)
        self.bare_runtimes = []  # the runtime folders of sessions with no sound server at all
        self.started_at = time.monotonic()
        self.onboarded_index = -1  # the data folder whose onboarding was skipped
        self.last_sent_at = 0.0
        self.last_action = ""
        self.findings = []
        self.check_welcome = False  # the last session quit just after the onboarding's Skip
        self.links = None

    # The log: one line a step, "<n> +<wait ms> <action> <arguments> # <what it aimed at>".
    def record(self, wait_ms, action, note=""):
        line = f"{len(self.steps) + 1:5d} +{wait_ms}ms {action}" + (f"  # {note}" if note else "")
        if action != "pause":
            self.last_action = action
        self.steps.append(line)
        with open(self.steps_path, "a") as f:
            f.write(line + "\n")

    def do(self, wait_ms, action, note=""):
        """Waits, writes the step down, then sends it."""
        time.sleep(wait_ms / 1000)
        self.record(wait_ms, action, note)
        self.last_sent_at = time.monotonic()
        self.perform(action)

    def do_now(self, action, note=""):
        """Sends a step at once, written down with the time since the last one (a moment the program's own answers
        chose; a replay waits as long)."""
        waited = int((time.monotonic() - self.last_sent_at) * 1000) if self.last_sent_at else 0
        self.record(waited, action, note)
        self.last_sent_at = time.monotonic()
        self.perform(action)

    def perform(self, action):
        word, _, rest = action.partition(" ")
        env = self.env
        if word == "click":
            x, y, button, count = rest.split()
            xdo(env, "mousemove", "--sync", x, y, "click", "--repeat", count, "--delay", 60, button)
        elif word == "drag":
            x, y, x2, y2 = rest.split()
            xdo(env, "mousemove", "--sync", x, y, "mousedown", 1, "mousemove", "--sync", x2, y2, "mouseup", 1)
        elif word == "wheel":
            x, y, button, count = rest.split()
            xdo(env, "mousemove", "--sync", x, y, "click", "--repeat", count, "--delay", 40, button)
        elif word == "key":
            xdo(env, "key", "--delay", 40, *rest.split())
        elif word == "type":
            xdo(env, "type", "--delay", 30, json.loads(rest))
        elif word == "resize":
            wid, w, h = rest.split()
            xdo(env, "windowsize", wid, w, h)
        elif word in ("go", "open-file", "skip-onboarding", "reading-mode"):
            self.answer(action)
        elif word == "start":
            how = json.loads(rest) if rest else {}
            nosound = how.get("nosound", False)
            self.start("dead" if nosound is True else nosound or False, [self.link(a) for a in how.get("args", [])])
        elif word == "fresh-data":
            self.fresh_data()
        elif word == "handover":
            self.handover([self.link(a) for a in json.loads(rest)])
        elif word == "quit":
            self.quit(rest or "ctrl+q")
        elif word == "pause":
            pass
        else:
            raise SystemExit(f"exercise: unknown step '{action}'")

    # ---- sessions

    def data_dir(self):
        return os.path.join(self.work, "data" if self.data_index == 0 else f"data-{self.data_index}")

    def fresh_data(self):
        """A new user's data folder: the next start begins with the onboarding and no books."""
        self.data_index += 1
        self.counts["fresh data folders"] += 1
        os.makedirs(self.data_dir(), exist_ok=True)
        self.keys = {}
        self.books_in = False
        # A new folder has no welcome novel to look for yet: the last quit just after Skip was in the old one.
        self.check_welcome = False

    def session_env(self, nosound):
        env = dict(self.env, VELMORA_DATA_DIR=self.data_dir())
        if nosound == "dead":
            # A sound server and a speech daemon named where nothing listens any more, and no daemon started on
            # demand: a session whose servers have gone.
            dead = os.path.join(self.work, "no-pulse")
            if not os.path.exists(dead):
                # A socket file whose server has ended: bound, never listened on, closed.
                with socket.socket(socket.AF_UNIX) as s:
                    s.bind(dead)
            env.update(PULSE_SERVER="unix:" + dead,
                       SPEECHD_ADDRESS="unix_socket:" + os.path.join(self.work, "no-speechd.sock"),
                       SPEECHD_CMD="/bin/false")
        elif nosound == "none":
            # A machine with no sound server at all: nothing names one, and the runtime folder (a new one) has
            # none; the program starts the speech daemon itself, as a session's first client does, and that
            # daemon finds no sound to play into.
            runtime = os.path.join(self.work, f"run-bare-{self.session}")
            os.makedirs(runtime, exist_ok=True)
            os.chmod(runtime, 0o700)
            self.bare_runtimes.append(runtime)
            env["XDG_RUNTIME_DIR"] = runtime
            for name in ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "SPEECHD_ADDRESS", "SPEECHD_CMD"):
                env.pop(name, None)
        return env

    def end_spawned_daemons(self):
        """The speech daemons the program started in sessions with no sound server (they would stay a while)."""
        for runtime in self.bare_runtimes:
            pid_file = os.path.join(runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
            try:
                with open(pid_file) as f:
                    pid = int(f.read().strip() or 0)
                os.remove(pid_file)
            except (OSError, ValueError):
                continue
            if pid > 1:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass

    def link(self, argument):
        # A link of this run's loopback server (its port is this run's; a replay's log has another).
        return re.sub(r"^http://127\.0\.0\.1:\d+/", self.links.base, argument) if self.links else argument

    def start(self, nosound=False, arguments=()):
        self.end_spawned_daemons()
        self.session += 1
        self.sound = nosound or "ok"
        if nosound == "none":
            self.counts["no sound server at all"] += 1
        elif nosound:
            self.counts["a dead sound server address"] += 1
        if arguments:
            self.counts["files on the first command line"] += 1
        self.current_env = self.session_env(nosound)
        self.program = Program(self.app, self.current_env, self.work, self.session, arguments)
        if not self.program.connect(self.o.start_seconds):
            self.check_alive(expect_quit=False)
            raise Stop("hang", f"session {self.session}: no automation socket within {self.o.start_seconds} s",
                       self.program.stacks() if self.program.proc.poll() is None else "")
        # The first frame and the first screen's entrance.
        for _ in range(self.o.start_seconds * 2):
            answer = self.answer("items")
            if answer is None:
                return
            try:
                data = json.loads(answer[3:])
                if data["window"] and data["items"]:
                    break
            except (ValueError, KeyError):
                pass
            time.sleep(0.5)

    def quit(self, how="ctrl+q"):
        """Ctrl+Q or SIGTERM, then the exit must come, clean, within the time the close may take (its work has
        5 s; a quit slower than that is written down)."""
        p = self.program
        if p is None:
            return
        p.quitting = True
        if p.proc.poll() is None:
            if how == "sigterm":
                self.counts["quits with SIGTERM"] += 1
                os.kill(p.proc.pid, signal.SIGTERM)
            else:
                self.counts["quits with Ctrl+Q"] += 1
                xdo(self.env, "key", "ctrl+q")
            began = time.monotonic()
            try:
                p.proc.wait(timeout=self.o.quit_seconds)
            except subprocess.TimeoutExpired:
                raise Stop("hang", f"session {self.session}: still running {self.o.quit_seconds} s after "
                           f"{'SIGTERM' if how == 'sigterm' else 'Ctrl+Q'}", p.stacks())
            took = time.monotonic() - began
            self.record(0, "pause", f"the quit took {took:.1f} s")
            if took > 5:
                self.findings.append(f"session {self.session}: the quit ({how}) took {took:.1f} s")
        self.check_alive(expect_quit=True)
        p.end()
        self.program = None

    def handover(self, arguments):
        """A second start of the program given files or links, as a file manager or a browser starts it: it must
        hand them to the running copy and end at once."""
        if self.program is None or self.program.proc.poll() is not None:
            self.record(0, "pause", "no running copy to hand over to")
            return
        self.counts["hand-overs to a second start"] += 1
        log = os.path.join(self.work, f"handover-{self.counts['hand-overs to a second start']}.log")
        with open(log, "wb") as out:
            second = subprocess.Popen([self.app, *arguments], env=self.current_env, stdout=out,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        code = None
        deadline = time.monotonic() + 30
        while code is None:
            code = second.poll()
            if code is not None:
                break
            first_gone = self.program.proc.poll() is not None
            if first_gone:
                # The copy it was to hand to has closed (a click on the close button, a quit), so this start
                # is the program now: a normal start, which the session goes on with.
                return self.adopt(second, log)
            if time.monotonic() > deadline:
                if SHUTDOWN_LINE in self.program.output():
                    # The running copy is ending but still there: it must end within a quit's time, and
                    # this start then runs alone.
                    self.closing()
                    return self.adopt(second, log)
                os.killpg(second.pid, signal.SIGKILL)
                second.wait()
                raise Stop("hang", f"session {self.session}: a second start given {arguments} still ran after "
                           f"30 s while the running copy ran on ({os.path.basename(log)})", self.program.stacks())
            time.sleep(0.1)
        with open(log, errors="replace") as f:
            text = f.read()
        if code != 0 or any(m in text for m in REPORT_MARKERS):
            raise Stop("crash", f"session {self.session}: a second start given {arguments} ended with code {code}",
                       tail(text, 120))
        if "handed over to the running copy" not in text:
            self.findings.append(f"session {self.session}: a second start said: {tail(text, 1).strip()!r}")

    def adopt(self, second, log):
        """A second start that became the program: the session of the copy that closed ends, and this one is
        the next session's program, driven as any start is."""
        self.counts["second starts that became the program"] += 1
        self.record(0, "pause", f"the running copy had closed; the second start ({os.path.basename(log)}) is "
                    "the program now")
        old = self.program
        old.quitting = True
        try:
            old.proc.wait(timeout=self.o.quit_seconds)
        except subprocess.TimeoutExpired:
            raise Stop("hang", f"session {self.session}: still running {self.o.quit_seconds} s after it began to "
                       "shut down", old.stacks())
        self.check_alive(expect_quit=True)
        old.end()
        self.session += 1
        self.program = Program(self.app, self.current_env, self.work, self.session, adopt=(second, log))
        if not self.program.connect(self.o.start_seconds):
            if self.program.proc.poll() is None:
                raise Stop("hang", f"session {self.session}: the second start that became the program opened no "
                           f"automation socket within {self.o.start_seconds} s", self.program.stacks())
            self.check_alive(expect_quit=True)
            self.program.end()
            self.program = None
            return
        self.window = None
        self.items()

    def activity(self):
        """What the program is doing now ({"speaking", "speech", "importing"}), or None."""
        p = self.program
        if p is None or p.proc.poll() is not None:
            return None
        answer = p.ask("activity")
        if not answer or not answer.startswith("ok "):
            return None
        try:
            return json.loads(answer[3:])
        except ValueError:
            return None

    def needed(self, road):
        """How many times the run must take a road: once per whole block of minutes, and the early roads once
        in any run."""
        blocks = int(self.o.minutes // BLOCK_MINUTES)
        return max(blocks, 1) if road in EARLY_ROADS else blocks

    def pending(self, road):
        """Whether the planner still owes the run this road (it aims at once per started block, so that even a
        short run tries every road)."""
        return self.counts[road] < max(1, int(self.o.minutes // BLOCK_MINUTES))

    def elapsed_share(self):
        return (time.monotonic() - self.started_at) / max(1.0, self.o.minutes * 60)

    def check_alive(self, expect_quit):
        p = self.program
        text = p.new_output()
        for marker in REPORT_MARKERS:
            if marker in text:
                time.sleep(2)  # the rest of the report
                if marker == "ERROR: LeakSanitizer" and self.o.leaks_go_on:
                    # The leak check runs at the exit: written down, and the next session starts.
                    try:
                        p.proc.wait(timeout=self.o.quit_seconds)
                    except subprocess.TimeoutExpired:
                        pass
                if marker == "ERROR: LeakSanitizer" and self.o.leaks_go_on and p.proc.poll() is not None:
                    self.leaks.append(f"session {self.session} ({os.path.basename(p.log_path)})")
                    self.record(0, "pause", f"a leak report at the exit, in {os.path.basename(p.log_path)}")
                    p.quitting = p.leaked = True
                    return False
                raise Stop("report", f"session {self.session}: a sanitizer report ({marker})",
                           report_of(p.output()))
        code = p.proc.poll()
        if code is None:
            return True
        if p.leaked:
            return False
        out = p.output()
        if code > 0 and SHUTDOWN_LINE in out and all(m in out[out.rindex(SHUTDOWN_LINE):] for m in TRACER_FAILURE):
            self.unchecked.append(f"session {self.session} ({os.path.basename(p.log_path)})")
            self.record(0, "pause", f"the leak check at the exit failed inside the sanitizer, in "
                        f"{os.path.basename(p.log_path)}")
            p.quitting = p.leaked = True
            return False
        if code == 0 and (expect_quit or p.quitting):
            return False
        if code == 0:
            # A click on the close button (or a shortcut that quits) ends the session as a quit would.
            p.quitting = True
            return False
        how = f"signal {-code} ({signal.Signals(-code).name})" if code < 0 else f"exit code {code}"
        raise Stop("crash", f"session {self.session}: the program ended with {how}", tail(p.output(), 120))

    def answer(self, command):
        """The program's answer, or None when it has ended by itself (a quit); no answer from a running
        program is a hang."""
        answer = self.program.ask(command)
        if answer is None and self.check_alive(expect_quit=False) and not self.closing():
            self.hang(f"no answer to '{command.split()[0]}' within {HANG_SECONDS} s")
        return answer

    def closing(self):
        """Whether the program is on its way out (a click on the close button, a shortcut): then it must end
        within the time a quit may take, answering or not."""
        p = self.program
        if SHUTDOWN_LINE not in p.output():
            return False
        p.quitting = True
        began = time.monotonic()
        try:
            p.proc.wait(timeout=self.o.quit_seconds)
        except subprocess.TimeoutExpired:
            raise Stop("hang", f"session {self.session}: still running {self.o.quit_seconds} s after it began to "
                       "shut down", p.stacks())
        self.record(0, "pause", f"the program shut down by itself, {time.monotonic() - began + HANG_SECONDS:.0f} s "
                    "or less after it stopped answering")
        return not self.check_alive(expect_quit=True)

    def hang(self, why):
        raise Stop("hang", f"session {self.session}: {why}", self.program.stacks())

    def ping(self):
        p = self.program
        if p is None:
            return
        if p.proc.poll() is None and p.ask("ping") is None and self.check_alive(False) and not self.closing():
            self.hang(f"the window did not answer for {HANG_SECONDS} s")
        self.where()
        if self.o.shots and len(self.steps) % self.o.shots == 0 and self.program.proc.poll() is None:
            folder = os.path.join(self.work, "shots")
            os.makedirs(folder, exist_ok=True)
            self.program.ask(f"grab {os.path.join(folder, f'step-{len(self.steps):05d}.png')}")

    def where(self):
        """Where the program is: written into what the run reached, and returned (None when it does not say)."""
        p = self.program
        if p is None or p.proc.poll() is not None:
            return None
        answer = p.ask("where")
        if not answer or not answer.startswith("ok "):
            return None
        try:
            data = json.loads(answer[3:])
        except ValueError:
            return None
        if data.get("pattern"):
            self.reached["routes"].add(data["pattern"])
        if data.get("screen"):
            self.reached["screens"].add(data["screen"])
        for sheet in data.get("sheets", []):
            self.reached["sheets"].add(sheet)
        for window in data.get("windows", []):
            self.reached["windows"].add(window)
        location = data.get("location", "")
        # The page on top by its own name (a program that does not give one: its location).
        page = (self.session, data.get("page") or location)
        if data.get("pattern") in ("/book/:key", "/audiobook/:key") and page not in self.book_pages:
            self.book_pages.add(page)
            key = urllib.parse.unquote(urllib.parse.urlparse(location).path.split("/")[2])
            kind = self.kind_of_key.get(key)
            if kind:
                self.opened[kind] = self.opened.get(kind, 0) + 1
                # Opened by the step just sent: a route jump, a user's click on a card, a book's page or its
                # contents, or else a key or a file handed over or opened.
                action = self.last_action.split(" ", 1)[0]
                self.opened_by["routes" if action == "go" else "clicks" if action == "click" else "other"] += 1
        return data

    # ---- choices

    def items(self):
        """What can be clicked inside the main window; until the books are in, never the window's close corner
        (a click there ended a first session before it had imported anything)."""
        found = self.all_items()
        if self.books_in or not self.window:
            return found
        w = self.window
        right, bottom = w["x"] + w["w"] - CLOSE_CORNER[0], w["y"] + CLOSE_CORNER[1]
        kept = []
        for i in found:
            if i["x"] + i["w"] > right and i["y"] < bottom:
                # Only the part outside the corner: below it, or else left of it.
                if i["y"] + i["h"] - bottom >= 2:
                    i = dict(i, y=bottom, h=i["y"] + i["h"] - bottom)
                elif right - i["x"] >= 2:
                    i = dict(i, w=right - i["x"])
                else:
                    continue
            kept.append(i)
        return kept

    def all_items(self):
        answer = self.answer("items")
        if not answer or not answer.startswith("ok "):
            return []
        data = json.loads(answer[3:])
        self.window = data.get("window") or self.window
        w = self.window
        if not w:
            return []
        inside = []
        for item in data["items"]:
            # Only what lies inside the main window (never a click outside it).
            x0, y0 = max(item["x"], w["x"]), max(item["y"], w["y"])
            x1, y1 = min(item["x"] + item["w"], w["x"] + w["w"]), min(item["y"] + item["h"], w["y"] + w["h"])
            if x1 - x0 >= 2 and y1 - y0 >= 2:
                inside.append(dict(item, x=x0, y=y0, w=x1 - x0, h=y1 - y0))
        return inside

    def point_in(self, item):
        r = self.rng
        return (item["x"] + int(item["w"] * r.uniform(0.2, 0.8)), item["y"] + int(item["h"] * r.uniform(0.2, 0.8)))

    def describe(self, item):
        bits = [item["kind"], item["type"]]
        if item["name"]:
            bits.append(f'name={item["name"]}')
        if item["text"]:
            bits.append(f'text="{item["text"]}"')
        return " ".join(bits)

    def next_step(self):
        """Chooses and sends one step."""
        r = self.rng
        wait = int(r.choice([30, 80, 150, 150, 250, 400, 700]))
        # The planner steers a run that has seen few screens yet to the ones it has not jumped to: random clicks
        # alone reach a dozen in a few minutes, more or fewer with the machine's speed. A loaded machine takes
        # fewer steps in the same minutes, so the second half of a run that is still short of screens steers
        # harder, up to a third of its steps at the end.
        if len(self.reached["screens"]) < MIN_SCREENS + 5:
            late = max(0.0, min(1.0, self.elapsed_share()) - 0.5)
            if r.random() < 0.08 + 0.5 * late:
                return self.jump(wait, "toward the screens not seen yet")
        choice = r.random()
        if choice < 0.50:
            items = self.items()
            if not items:
                return self.do(wait, "pause", "nothing to click")
            # Buttons more often than the large areas behind them.
            weights = [3 if i["kind"] == "button" else 2 if i["kind"] == "text" else 1 for i in items]
            item = r.choices(items, weights)[0]
            x, y = self.point_in(item)
            button, count = r.choices([(1, 1), (3, 1), (1, 2)], [90, 7, 3])[0]
            if item["kind"] == "flick" and r.random() < 0.5:
                x2, y2 = x + r.randint(-200, 200), y + r.randint(-300, 300)
                w = self.window
                x2 = min(max(x2, w["x"] + 1), w["x"] + w["w"] - 2)
                y2 = min(max(y2, w["y"] + 1), w["y"] + w["h"] - 2)
                return self.do(wait, f"drag {x} {y} {x2} {y2}", self.describe(item))
            self.do(wait, f"click {x} {y} {button} {count}", self.describe(item))
            if item["kind"] == "text" and r.random() < 0.6:
                self.do(60, "type " + json.dumps(r.choice(WORDS), ensure_ascii=False))
        elif choice < 0.70:
            self.do(wait, "key " + r.choice(KEYS))
        elif choice < 0.77:
            # Quick page turns: a burst of one turning key.
            key = r.choice(TURN_KEYS)
            for _ in range(r.randint(3, 15)):
                self.do(r.choice([20, 40, 70]), "key " + key)
        elif choice < 0.87:
            items = [i for i in self.items() if i["kind"] == "flick"] or self.items()
            if not items:
                return self.do(wait, "pause", "nothing to scroll")
            item = r.choice(items)
            x, y = self.point_in(item)
            self.do(wait, f"wheel {x} {y} {r.choice([4, 5, 5])} {r.randint(1, 8)}", self.describe(item))
        elif choice < 0.91:
            if self.window:
                w, h = r.choice(SIZES)
                self.do(wait, f"resize {self.window['id']} {w} {h}")
        elif choice < 0.945:
            self.jump(wait)
        elif choice < 0.96:
            if any(self.keys.values()):
                self.open_by_clicks()
            else:
                self.jump(wait)
        elif choice < 0.97:
            self.listen(wait)
        elif choice < 0.985:
            self.hand_over_something(wait)
        else:
            self.do(wait, "reading-mode " + r.choice(["paginated", "continuous"]))

    def listen(self, wait, forced=False, may_quit=True):
        """Listen: a reader opened to speak (the welcome novel's or the EPUB's chapter) or the audiobook playing,
        or the reader's own key; now and then the program is quit while it speaks: a quit counts as one inside
        speech only when the program says, just before it, that paragraphs are being spoken."""
        r = self.rng
        routes = ["/novel/local%3Awelcome/reader/0?listen=1"]
        # The imported books' routes open a book by a jump: only while clicks have opened more than jumps.
        if self.keys.get("epub") and not self.click_opening_owed():
            routes.append("/book/" + urllib.parse.quote(self.keys["epub"], safe="") + "?idx=1&listen=1")
        if self.keys.get("audiobook") and not forced and may_quit and not self.click_opening_owed():
            routes.append("/audiobook/" + urllib.parse.quote(self.keys["audiobook"], safe="") + "?play=1")
        self.do(wait, "go " + r.choice(routes), "listen")
        if r.random() < 0.3:
            self.do(r.choice([30, 100, 200]), "key p", "the reader's Listen key")
        if not may_quit:
            return
        if not (forced or r.random() < 0.25):
            return
        # Until the voice speaks (a voice that cannot play never does), then a seeded moment inside its speech.
        began = time.monotonic()
        after = r.randint(100, 3000) / 1000
        spoke_at = None
        state = None
        while self.program is not None and time.monotonic() - began < 12:
            state = self.activity()
            if state is None:
                return
            now = time.monotonic()
            if state.get("speaking"):
                spoke_at = spoke_at or now
                if now - spoke_at >= after:
                    break
            elif spoke_at is not None:
                break  # it stopped by itself
            time.sleep(0.05)
        speaking = bool(state and state.get("speaking"))
        if not speaking and forced:
            return  # another Listen later
        self.counts["quits inside speech" if speaking else "quits after a Listen that was not speaking"] += 1
        self.do_now("quit " + r.choice(["ctrl+q", "sigterm"]),
                    "inside speech" if speaking else "after a Listen, not speaking")

    def hand_over_something(self, wait):
        """What a file manager or a browser hands a second start: a book again, a link, a slow link, a file that
        is not there, a folder."""
        r = self.rng
        if not self.books_in and self.pending("quits inside imports"):
            # A book brought in now would leave nothing for the planned quit inside the imports to find running
            # (the same file again is refused at once as a duplicate): a hand-over that brings none.
            return self.do(wait, "handover " + json.dumps([os.path.join(self.work, "books", "missing.epub")]))
        choices = [[p] for p in self.books.values()] + [[self.links.base + "harbour.epub"],
                                                        [self.links.base + "slow/harbour.epub"],
                                                        [os.path.join(self.work, "books", "missing.epub")],
                                                        [os.path.join(self.work, "books")],
                                                        list(self.books.values())]
        self.do(wait, "handover " + json.dumps(r.choice(choices)))

    @staticmethod
    def opens_book(route):
        return route.startswith("/book/") or route.startswith("/audiobook/")

    def click_opening_owed(self):
        """Whether one more book opened by a route jump would leave a user's clicks fewer than half of the run's
        openings: how fast the machine is decides how many steps a run takes, and with them how the seeded
        choices fall between the two ways in."""
        return self.opened_by["clicks"] <= self.opened_by["routes"]

    def jump(self, wait, why=""):
        """A route jump; one that would open a book while a click opening is owed opens one by clicks instead,
        or, when none opens that way, goes to a screen that is not a book."""
        route = self.pick_route()
        if self.opens_book(route) and self.click_opening_owed():
            if any(self.keys.values()) and self.open_by_clicks():
                return None
            route = self.rng.choice([x for x in self.routes() if not self.opens_book(x)])
        before = (self.where() or {}).get("screen")
        self.do(wait, "go " + route, why)
        self.await_screen(route, before)
        return None

    def await_screen(self, route, before, seconds=1.5):
        """A jump's page is pushed a moment after the program has answered the jump: the run waits (at most
        `seconds`) until the program is at the route or shows another screen than `before`, so that the screen
        is counted as reached, not left by the next step before the run ever asked where it was."""
        path = urllib.parse.unquote(urllib.parse.urlparse(route).path)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            data = self.where()
            if data is None:
                return
            at = urllib.parse.unquote(urllib.parse.urlparse(data.get("location", "")).path)
            if at == path or data.get("screen") != before:
                return
            time.sleep(0.1)

    def pick_route(self):
        """A route to jump to: mostly one the run has not jumped to yet, so that a short run's few jumps reach
        as many screens as they can instead of landing twice on the same one by chance; once all were taken, any."""
        r = self.rng
        routes = self.routes()
        fresh = [x for x in routes if x not in self.jumped]
        route = r.choice(fresh) if fresh and r.random() < 0.8 else r.choice(routes)
        self.jumped.add(route)
        return route

    def routes(self):
        # The imported books by the routes the program opens them with: an audiobook's player (at its start and
        # at a chapter), any other book's reader (where it was left, and at a section), the key percent-encoded.
        routes = [r for r in ROUTES if r not in self.o.skip_route]
        for kind, key in self.keys.items():
            if key:
                encoded = urllib.parse.quote(key, safe="")
                # One route a book (its reader at a section, its player at a chapter): most openings are clicks.
                if kind == "audiobook":
                    routes.append("/audiobook/" + encoded + "?ch=1")
                else:
                    routes.append("/book/" + encoded + "?idx=1")
        return routes

    def look_up_key(self, kind):
        """The key of a book of the run once the program holds it ("" while it does not)."""
        answer = self.answer("book-key " + self.books[kind]) or ""
        key = answer[3:] if answer.startswith("ok ") else ""
        self.keys[kind] = key if key and self.stored(key) else ""
        if self.keys[kind]:
            self.kind_of_key[key] = kind

    def stored(self, key):
        # Whether the program holds the book yet: "book-key" names the key a file gets, imported or not.
        return self.query("SELECT 1 FROM user_books WHERE book_key = ?", (key,)) is not None

    def query(self, sql, parameters=()):
        """The first row of a read of the current data folder's database, None when none (or no database)."""
        try:
            with sqlite3.connect(f"file:{os.path.join(self.data_dir(), 'quill_nest.sqlite')}?mode=ro", uri=True,
                                 timeout=2) as db:
                return db.execute(sql, parameters).fetchone()
        except sqlite3.Error:
            return None

    def import_books(self, given=()):
        """Brings the books not yet stored into the current data folder: each through the automation socket or
        handed to a second start (those `given` on the command line are on their way already); now and then the
        program is quit while they import, and the next session brings what is missing."""
        r = self.rng
        for kind in self.books:
            self.keys.setdefault(kind, "")
        # What the folder holds already (a hand-over or an earlier session may have brought a book): only a book
        # not stored is imported, and only a real import can be quit inside.
        for kind in self.books:
            if not self.keys[kind]:
                self.look_up_key(kind)
        missing = [kind for kind in self.books if not self.keys[kind] and self.books[kind] not in given]
        quit_inside = bool(missing) and (self.pending("quits inside imports") or r.random() < 0.15)
        for kind in missing:
            if quit_inside:
                # All at once, as a folder's worth dropped on the window: the imports take well under a second
                # each here, and the quit must find one running.
                self.do(r.choice([0, 10, 30]), "open-file " + self.books[kind], kind)
            elif r.random() < 0.3:
                self.do(200, "handover " + json.dumps([self.books[kind]]), kind)
            else:
                self.do(200, "open-file " + self.books[kind], kind)
        if self.program is not None and quit_inside:
            if self.quit_inside_imports(len(missing)):
                return
        # Each import is its own wait for the file's worker; the keys name the routes to the books, once each
        # book is stored (a route to a book not yet there opens a reader with nothing to show).
        deadline = time.monotonic() + 120
        for kind in self.books:
            self.keys.setdefault(kind, "")
        while self.program and time.monotonic() < deadline and not all(self.keys.values()):
            for kind in self.books:
                if not self.keys.get(kind):
                    self.look_up_key(kind)
            if not self.check_alive(expect_quit=False):
                return
            time.sleep(1)
        self.books_in = all(self.keys.values())
        if not self.books_in:
            missing = ", ".join(kind for kind, key in self.keys.items() if not key)
            self.findings.append(f"session {self.session}: not stored 120 s after they were given: {missing}")

    def told_no_sound(self):
        """After a Listen in a session without sound: the voice says it has no sound output within 10 s."""
        p = self.program
        began = time.monotonic()
        pressed = False
        while p is not None and p.proc.poll() is None and time.monotonic() - began < 10:
            if "no sound output" in p.output():
                self.counts["Listens told there is no sound output"] += 1
                return
            if not pressed and time.monotonic() - began > 4:
                # A reader that did not start speaking by itself: its own Listen key.
                pressed = True
                self.do(0, "key p", "the reader's Listen key")
            time.sleep(0.25)
        if p is not None and p.proc.poll() is None:
            self.findings.append(f"session {self.session} ({self.sound} sound): a Listen was not told within 10 s "
                                 "that there is no sound output")

    def quit_inside_imports(self, batch):
        """Quits while the program says imports of the batch are still to end, at a seeded point of it: once no
        more than a seeded number of them are left (running or waiting their turn); True when it quit. A point
        chosen by how much is left, not by a time, holds on a machine of any speed, where a file takes tens of
        milliseconds. Imports that all end first leave it running (the road is tried again in a later
        session)."""
        r = self.rng
        left_at_quit = r.randint(1, max(1, batch))
        began = time.monotonic()
        seen_at = None
        while self.program is not None and time.monotonic() - began < 30:
            state = self.activity()
            if state is None:
                return False
            now = time.monotonic()
            # A batch dropped at once runs one file after another: those still waiting their turn are inside the
            # imports as much as the one running.
            left = state.get("importing", 0) + state.get("queued", 0)
            if left:
                seen_at = seen_at or now
                if left <= left_at_quit:
                    self.counts["quits inside imports"] += 1
                    self.do_now("quit " + r.choice(["ctrl+q", "sigterm"]),
                                f"inside the imports ({state.get('importing', 0)} running, "
                                f"{state.get('queued', 0)} waiting)")
                    return True
            elif (seen_at is not None and now - seen_at > 1) or (seen_at is None and now - began > 5):
                break
            time.sleep(0.005)
        self.record(0, "pause", "the imports ended before the quit")
        return False

    # ---- the run

    def run(self):
        o = self.o
        self.app = os.path.join(o.build, "bin", "velmora")
        os.makedirs(self.work, exist_ok=True)
        open(self.steps_path, "w").close()
        tool_log = open(os.path.join(self.work, "exercise.log"), "w")
        what = f"replaying {o.replay}" if o.replay else f"seed {o.seed}, {o.minutes} min"
        print(f"exercise: {what} on {o.build}, log in {self.work}", flush=True)
        self.books = make_books(os.path.join(self.work, "books"), tool_log)
        links = os.path.join(self.work, "links.log")
        stub_openers(os.path.join(self.work, "bin"), links)
        services = Services(self.work, (1400, 900))
        self.links = LinkServer(os.path.join(self.work, "books"))
        data = self.data_dir()
        os.makedirs(data, exist_ok=True)
        self.env = program_env(self.work, services, data)
        self.current_env = self.env
        outcome = None
        started = time.monotonic()
        try:
            if o.replay:
                self.replay(o.replay)
            else:
                self.explore(started)
                self.top_up_screens()
            if self.program:
                self.do(100, "quit")
        except Stop as stop:
            outcome = stop
        finally:
            if self.program:
                self.program.end()
            self.end_spawned_daemons()
            self.links.stop()
            services.stop()
            tool_log.close()
        minutes = (time.monotonic() - started) / 60
        if os.path.exists(links):
            with open(links) as f:
                opened = f.read().splitlines()
            if opened:
                print(f"exercise: {len(opened)} link(s) went to the stubbed opener (links.log), none left the machine")
        if self.leaks:
            print(f"exercise: leak reports at exit in {len(self.leaks)} session(s): {', '.join(self.leaks)}")
        if self.unchecked:
            print(f"exercise: the leak check at the exit could not run in {len(self.unchecked)} session(s) (the "
                  f"sanitizer's tracer failed after a clean shut-down; not a crash): {', '.join(self.unchecked)}")
        if outcome is None and self.leaks:
            outcome = Stop("report", f"leak reports at exit in {len(self.leaks)} session(s)")
        self.summarise()
        if outcome is None and not o.replay:
            short = []
            if not self.opened:
                short.append("no book was opened")
            if len(self.reached["screens"]) < MIN_SCREENS:
                short.append(f"{len(self.reached['screens'])} distinct screens, fewer than {MIN_SCREENS}")
            openings = self.opened_by["clicks"] + self.opened_by["routes"]
            if openings and self.opened_by["clicks"] * 2 < openings:
                short.append(f"{self.opened_by['clicks']} of {openings} book openings by a user's clicks, fewer "
                             "than half")
            for road in ROADS:
                if self.counts[road] < self.needed(road):
                    short.append(f"{road} {self.counts[road]}, {self.needed(road)} needed in a "
                                 f"{self.o.minutes:g}-minute run")
            if short:
                outcome = Stop("not exercised", "; ".join(short))
        if outcome is None:
            print(f"exercise: {'replay' if o.replay else f'seed {o.seed}'}: {len(self.steps)} steps in {self.session} sessions, {minutes:.1f} min: "
                  "no crash, no sanitizer report, no hang", flush=True)
            if not o.keep:
                shutil.rmtree(self.work, ignore_errors=True)
            return 0
        print("exercise: the last 50 steps:")
        for line in self.steps[-50:]:
            print("  " + line)
        print(f"exercise: {outcome.kind.upper()}: {outcome.why}")
        print(f"exercise: seed {o.seed}, {len(self.steps)} steps, {minutes:.1f} min; replay with "
              f"tools/exercise.sh --build {o.build} --replay {self.steps_path}")
        if outcome.evidence:
            with open(os.path.join(self.work, "evidence.txt"), "w") as f:
                f.write(outcome.evidence)
            print(tail(outcome.evidence, 80))
        print(f"exercise: everything is kept in {self.work}")
        return 1

    def explore(self, started):
        r = self.rng
        end = started + self.o.minutes * 60
        while time.monotonic() < end:
            # A new user's folder now and then, and whenever the planner still owes a quit that only a new
            # folder offers (its onboarding's Skip, its first imports).
            onboarded = self.session > 0 and self.data_index == self.onboarded_index
            owed_new = (onboarded and self.pending("quits just after Skip")) or \
                (self.books_in and self.pending("quits inside imports"))
            if self.session > 0 and (owed_new or r.random() < 0.12 or
                                     (self.pending("fresh data folders") and self.elapsed_share() > 0.5)):
                self.do(0, "fresh-data", "a new user's data folder")
            how = {"nosound": False, "args": []}
            early = self.pending("quits just after Skip") or self.pending("quits inside imports")
            if self.session > 0 and not early:
                if self.pending("no sound server at all"):
                    how["nosound"] = "none"
                elif self.pending("a dead sound server address") and self.elapsed_share() > 0.3:
                    how["nosound"] = "dead"
                elif r.random() < 0.25:
                    how["nosound"] = r.choice(["none", "dead"])
            owed_args = self.pending("files on the first command line") and self.elapsed_share() > 0.2 and not early
            # Books named on the command line are on their way before the first step: none while the run still
            # owes a quit inside imports it starts itself.
            if not self.books_in and not self.pending("quits inside imports") and (r.random() < 0.3 or owed_args):
                how["args"] = r.sample(list(self.books.values()), r.randint(1, len(self.books)))
            elif r.random() < 0.08 or owed_args:
                how["args"] = [self.links.base + "harbour.epub"]
            self.do(0, "start " + json.dumps(how), f"session {self.session + 1}")
            self.settle(how["args"])
            if self.program is None:
                continue
            session_end = min(end, time.monotonic() + r.uniform(40, 150))
            if self.books_in and self.pending("quits inside imports"):
                # The imports ended before the planned quit: a short session, so the next new folder tries again
                # while a short run still has time for it.
                session_end = min(session_end, time.monotonic() + r.uniform(5, 15))
            listened = False
            while self.program is not None and time.monotonic() < session_end:
                if self.books_in and self.sound == "ok" and not listened and self.pending("quits inside speech"):
                    listened = True
                    self.listen(150, forced=True)
                elif self.sound != "ok" and not listened:
                    # The voice of a session without sound: it must say so, and soon.
                    listened = True
                    self.listen(150, may_quit=False)
                    self.told_no_sound()
                elif self.books_in and self.pending("hand-overs to a second start") and self.elapsed_share() > 0.3:
                    self.hand_over_something(150)
                else:
                    self.next_step()
                self.ping()
                if self.program is not None and not self.check_alive(expect_quit=False):
                    break
            if self.program is None:
                continue
            if self.program.proc.poll() is None:
                how = r.choices(["ctrl+q", "sigterm"], [4, 1])[0]
                for owed, name in (("quits with SIGTERM", "sigterm"), ("quits with Ctrl+Q", "ctrl+q")):
                    if self.pending(owed):
                        how = name
                self.do(200, "quit " + how)
            else:
                self.check_alive(expect_quit=True)
                self.program.end()
                self.program = None

    def top_up_screens(self):
        """A run whose minutes ended short of screens (a slow machine spends them on starts, onboardings and
        imports, and how the seeded choices fall follows the machine's speed) jumps, for at most TOP_UP_SECONDS
        more, to screens it has not reached yet, so that the floor says whether the program shows its screens,
        not how fast the machine was; a crash, a report or a hang on the way still ends the run."""
        deadline = time.monotonic() + TOP_UP_SECONDS
        tried = set()
        while len(self.reached["screens"]) < MIN_SCREENS and time.monotonic() < deadline:
            if self.program is None:
                self.do(0, "start " + json.dumps({"nosound": False, "args": []}), f"session {self.session + 1}")
                if self.program is None:
                    continue
            where = self.where() or {}
            if where.get("location", "").startswith("/onboarding"):
                self.do(100, "skip-onboarding")
                self.do(1500, "go /")
            routes = [x for x in self.routes() if not self.opens_book(x) and x not in tried]
            if not routes:
                break
            fresh = [x for x in routes if x not in self.jumped] or routes
            route = self.rng.choice(fresh)
            tried.add(route)
            self.jumped.add(route)
            before = (self.where() or {}).get("screen")
            self.do(150, "go " + route, "toward the screens not seen yet, after the run's minutes")
            self.await_screen(route, before, seconds=3)
            self.ping()
            if self.program is not None and not self.check_alive(expect_quit=False):
                return self.end_lost_session()

    def settle(self, given):
        """The start of a session as a user has it: the onboarding walked a little and skipped, then the books
        brought in where they are missing; the first time a data folder has them all, each is opened."""
        r = self.rng
        if self.check_welcome:
            # The last session quit just after the onboarding's Skip: the welcome novel must be there now.
            self.check_welcome = False
            deadline = time.monotonic() + 15
            while self.query("SELECT 1 FROM novels LIMIT 1") is None and time.monotonic() < deadline:
                time.sleep(0.5)
            if self.query("SELECT 1 FROM novels LIMIT 1") is None:
                self.findings.append(f"session {self.session}: no welcome novel after a quit just after Skip")
        where = self.where() or {}
        if where.get("location", "").startswith("/onboarding"):
            for _ in range(r.randint(0, 25)):
                self.next_step()
                self.ping()
                if self.program is None or not self.check_alive(expect_quit=False):
                    return self.end_lost_session()
            self.do(100, "skip-onboarding")
            skipped_at = time.monotonic()
            self.onboarded_index = self.data_index
            if self.pending("quits just after Skip") or r.random() < 0.15:
                self.check_welcome = True
                self.do(r.randint(20, 250), "quit " + r.choice(["ctrl+q", "sigterm"]), "just after the Skip")
                gap = self.last_sent_at - skipped_at
                if gap <= SKIP_QUIT_SECONDS:
                    self.counts["quits just after Skip"] += 1
                self.record(0, "pause", f"the quit came {gap * 1000:.0f} ms after the Skip")
                return
            self.do(1500, "go /")
        if not self.books_in:
            had = self.books_in
            self.import_books(given)
            if self.books_in and not had:
                self.open_each_book()

    def end_lost_session(self):
        if self.program is not None:
            self.check_alive(expect_quit=True)
            self.program.end()
            self.program = None

    def open_each_book(self):
        """Each book once, as a user who just imported them looks at them: opened from the Books tab's shelf, a
        few pages, then the next."""
        r = self.rng
        done = set()
        for attempt in range(len(self.books) * 2):
            if self.program is None or len(done) == len(self.books):
                return
            kind = self.open_by_clicks(skip=done, index=attempt)
            if kind:
                done.add(kind)
            self.ping()
            for _ in range(r.randint(1, 5)):
                self.do(r.choice([150, 400, 800]), "key " + r.choice(TURN_KEYS))
            self.ping()
            if self.program is None or not self.check_alive(expect_quit=False):
                return self.end_lost_session()

    def shelf_cards(self):
        """The book cards the Books tab's shelf shows now, top to bottom and left to right."""
        cards = [i for i in self.all_items() if i.get("in") in ("booksGrid", "booksFeaturedCard", "booksList")
                 and i["type"] == "QQuickMouseArea"]
        return sorted(cards, key=lambda i: (i["y"], i["x"]))

    def open_by_clicks(self, skip=(), index=None):
        """A book opened as a user opens it: a card on the Books tab's shelf, then on its page the main action
        (Read, Listen) or an entry of its contents. The book's format, or None when none opened (a card of a book
        in `skip` is left for the next)."""
        r = self.rng
        if self.program is None:
            return None
        self.do(150, "go /tab/books", "the shelf, to open a book")
        cards = []
        for _ in range(8):
            cards = self.shelf_cards()
            if cards or self.program is None:
                break
            time.sleep(0.25)
        if not cards:
            self.record(0, "pause", "the shelf shows no book")
            return None
        # Above the shelf the tab may show the book picked up last and the imports' rows, taller than the window:
        # a user scrolls down to the shelf's own cards rather than opening that one book again and again.
        for _ in range(4):
            if self.program is None or any(c.get("in") != "booksFeaturedCard" for c in cards):
                break
            flicks = [i for i in self.all_items() if i["kind"] == "flick"]
            if not flicks:
                break
            page = max(flicks, key=lambda i: i["w"] * i["h"])
            x, y = self.point_in(page)
            self.do(150, f"wheel {x} {y} 5 4", "down to the shelf's cards")
            cards = self.shelf_cards() or cards
        cards = [c for c in cards if c.get("in") != "booksFeaturedCard"] or cards
        card = cards[index % len(cards)] if index is not None else r.choice(cards)
        x, y = self.point_in(card)
        self.do(200, f"click {x} {y} 1 1", "a book's card")
        where = None
        for _ in range(8):
            where = self.where() or {}
            if where.get("pattern") == "/books/:key" or self.program is None:
                break
            time.sleep(0.25)
        if not where or where.get("pattern") != "/books/:key":
            return None
        key = urllib.parse.unquote(urllib.parse.urlparse(where["location"]).path.split("/")[2])
        kind = self.kind_of_key.get(key)
        if kind in skip:
            return None
        ways = ["detailPrimaryAction"] * 3 + ["bookSectionRow"]
        target = None
        for name in r.sample(ways, len(ways)):
            target = self.find_item(name)
            if target:
                break
        if target is None:
            self.record(0, "pause", f"the {kind}'s page shows no way in")
            return None
        x, y = self.point_in(target)
        self.do(300, f"click {x} {y} 1 1", f"open the {kind}: {target['name'] or target['in']}")
        return kind

    def find_item(self, name, tries=8):
        """A clickable item of that object name, or inside one of that name, once it is listed (the screen may
        still be coming in)."""
        for _ in range(tries):
            if self.program is None:
                return None
            found = [i for i in self.all_items() if name in (i["name"], i.get("in"))]
            if found:
                return self.rng.choice(found)
            time.sleep(0.25)
        return None

    def summarise(self):
        """What the run reached, in a few lines."""
        reached = self.reached
        print(f"exercise: reached {len(reached['routes'])} routes, {len(reached['screens'])} screens: "
              + ", ".join(sorted(reached["screens"])))
        print("exercise: routes: " + ", ".join(sorted(reached["routes"])))
        print("exercise: books opened by format: "
              + (", ".join(f"{kind} {self.opened.get(kind, 0)}" for kind in self.books) if self.books else "none"))
        print(f"exercise: sheets opened ({len(reached['sheets'])}): " + (", ".join(sorted(reached["sheets"])) or "none")
              + (f"; other windows: {', '.join(sorted(reached['windows']))}" if reached["windows"] else ""))
        print("exercise: book openings: " + f"{self.opened_by['clicks']} by a user's clicks (the shelf, a card, "
              f"the contents), {self.opened_by['routes']} by route jumps, {self.opened_by['other']} by a key or a "
              "file handed over or opened")
        print(f"exercise: {self.session} sessions: " + ", ".join(f"{name} {n}" for name, n in self.counts.items()))
        for road in ROADS:
            if self.counts[road] == 0:
                need = self.needed(road)
                print(f"exercise: not taken: {road}" + (f" ({need} needed in a {self.o.minutes:g}-minute run)" if need
                      else f" (not needed in a {self.o.minutes:g}-minute run: once in each {BLOCK_MINUTES} minutes)"))
        for finding in self.findings:
            print("exercise: noticed: " + finding)

    def replay(self, path):
        pattern = re.compile(r"^\s*\d+ \+(\d+)ms (.*?)(?:  # (.*))?$")
        with open(path) as f:
            lines = f.read().splitlines()
        for line in lines:
            m = pattern.match(line)
            if not m:
                continue
            wait, action, note = int(m.group(1)), m.group(2), m.group(3) or ""
            if action.startswith("resize ") and self.window:
                _, _, w, h = action.split()
                action = f"resize {self.window['id']} {w} {h}"  # the window's id is this run's
            elif action.startswith("open-file "):
                # The same book, made again in this run's folder.
                name = os.path.basename(action.split(" ", 1)[1])
                action = "open-file " + next((b for b in self.books.values() if os.path.basename(b) == name), name)
            if self.program is None and not action.startswith(("start", "fresh-data")):
                self.do(0, "start", "the program had ended")
            self.do(wait, action, note)
            if action.startswith("start"):
                self.items()
            if self.program and not action.startswith("quit"):
                self.ping()
                if not self.check_alive(expect_quit=False):
                    self.program.end()
                    self.program = None


def tail(text, lines):
    return "\n".join(text.splitlines()[-lines:])


def report_of(text):
    """The sanitizer's report from the program's output (from its first marker on)."""
    starts = [text.find(m) for m in REPORT_MARKERS if m in text]
    begin = text.rfind("\n", 0, min(starts)) + 1 if starts else 0
    return text[begin:begin + 60000]


def main():
    parser = argparse.ArgumentParser(description="The seeded UI exerciser (run tools/exercise.sh).")
    parser.add_argument("--build", default="build")
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--log", help="the work and log folder (kept; by default a new folder in /tmp)")
    parser.add_argument("--replay", help="a steps.log to send again instead of random input")
    parser.add_argument("--keep", action="store_true", help="keep the folder after a clean run too")
    parser.add_argument("--leaks-go-on", action="store_true",
                        help="a leak report at an exit is written down and the run goes on (it still fails)")
    parser.add_argument("--skip-route", action="append", default=[], metavar="PATH",
                        help="leave this screen out of the direct moves (a known fault's, while it stands)")
    parser.add_argument("--shots", type=int, default=0, metavar="N",
                        help="grab the window after every Nth step into shots/ (0: never)")
    parser.add_argument("--start-seconds", type=int, default=120, help="the longest start-up waited for")
    parser.add_argument("--quit-seconds", type=int, default=60, help="the longest quit waited for")
    o = parser.parse_args()
    o.build = os.path.abspath(o.build)
    if o.log:
        o.log = os.path.abspath(o.log)
        o.keep = True
        for folder in [os.path.join(o.log, "data")] + [os.path.join(o.log, n) for n in os.listdir(o.log)
                                                        if n.startswith("data-")] if os.path.isdir(o.log) else []:
            shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(os.path.join(o.log, "home"), ignore_errors=True)
    else:
        o.log = tempfile.mkdtemp(prefix="velmora-exercise.")
    if o.replay:
        o.replay = os.path.abspath(o.replay)
        if o.replay == os.path.join(o.log, "steps.log"):
            copy = os.path.join(o.log, "replayed-steps.log")
            shutil.copy(o.replay, copy)
            o.replay = copy
    return Exerciser(o).run()


if __name__ == "__main__":
    sys.exit(main())
