#!/usr/bin/env python3
"""The quits that once left work behind or aborted, each run again and again on fresh data folders.

Started by `tools/exercise.sh --exits`, which sets the sanitizer build's environment; run that, not this. Each run has a
work folder of its own (kept under --log): a fresh data folder and home, an X server, a sound server with a null
sink and speech-dispatcher (tools/exercise.py's), and the program driven through its automation socket and the
X server as a user drives it. The scenarios:

  listen-rebuild      Listen in the welcome novel's first chapter, then the system voice chosen again on the
                      speech settings while it speaks (the engine is dropped and bound again): Ctrl+Q at once.
  listen-lost-daemon  Listen, then the speech daemon killed: Ctrl+Q as soon as the program says it rebuilds
                      the engine.
  listen-flite        Listen with no speech daemon to be had (flite speaks into the sound server): Ctrl+Q
                      0-1 s into the speech.
  books               A start given four books on its command line (EPUB, PDF, comic, audiobook): Ctrl+Q 0.3-1 s
                      after the window shows, with their imports under way.
  books-later         The same, Ctrl+Q 1-4 s after the window shows (a slower build is further into them).
  skip                The onboarding's Skip, Ctrl+Q 0.1 s later; the next start must hold the welcome novel.
  lost-display        The X server killed with a reader open: the program ends as a quit does, with exit
                      code 1 (its display is gone), saving what a quit saves.

Each run prints one line: its exit code, how long the exit took, what it checked, and any sanitizer report or
abort (the first lines of the report; the whole output is in the run's app-N.log). The command fails when any
run did not end clean.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exercise import (REPORT_MARKERS, SHUTDOWN_LINE, TRACER_FAILURE, Program, Services, make_books,  # noqa: E402
                      program_env, stub_openers, xdo)

START_SECONDS = 120
EXIT_SECONDS = 60
WELCOME = "local%3Awelcome"


class Failed(Exception):
    """A step of the scenario that could not be taken (the run says so instead of a verdict)."""


class Run:
    """One run of a scenario: its folder, services and program sessions."""

    def __init__(self, options, scenario, number, books):
        self.o = options
        self.number = number
        self.rng = random.Random(f"{options.seed}-{scenario}-{number}")
        self.work = os.path.join(options.log, f"{scenario}-{number:02d}")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        stub_openers(os.path.join(self.work, "bin"), os.path.join(self.work, "links.log"))
        self.services = Services(self.work, (1400, 900))
        self.data = os.path.join(self.work, "data")
        os.makedirs(self.data)
        self.env = program_env(self.work, self.services, self.data)
        self.books = books
        self.sessions = 0
        self.program = None
        self.window = None
        self.notes = []
        self.clean = True

    # ---- sessions

    def start(self, arguments=()):
        self.sessions += 1
        self.program = Program(self.o.app, self.env, self.work, self.sessions, arguments)
        if not self.program.connect(START_SECONDS):
            raise Failed(f"no automation socket within {START_SECONDS} s")
        return self.program

    def wait_window(self, poll=0.5):
        """Until the window shows something to click; its geometry and id."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            answer = self.ask("items")
            try:
                data = json.loads(answer[3:])
                if data["window"] and data["items"]:
                    self.window = data["window"]
                    return data
            except (ValueError, KeyError, TypeError):
                pass
            time.sleep(poll)
        raise Failed(f"no window within {START_SECONDS} s")

    def ask(self, line, seconds=15):
        answer = self.program.ask(line, seconds)
        if answer is None:
            raise Failed(f"no answer to '{line}'")
        return answer

    def wait_line(self, fragment, seconds=90):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if fragment in self.program.output():
                return True
            if self.program.proc.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def find_item(self, predicate, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            data = json.loads(self.ask("items")[3:])
            for item in data["items"]:
                if predicate(item):
                    return item
            time.sleep(0.3)
        return None

    def click(self, item):
        x, y = item["x"] + item["w"] // 2, item["y"] + item["h"] // 2
        xdo(self.env, "mousemove", "--sync", x, y, "click", 1)

    def ctrl_q(self):
        if self.window:
            xdo(self.env, "windowfocus", "--sync", self.window["id"])
        xdo(self.env, "key", "ctrl+q")

    def finish(self):
        """Waits for the exit; its code, the time it took and what the output holds."""
        p = self.program
        began = time.monotonic()
        try:
            code = p.proc.wait(timeout=EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            stacks = p.stacks()
            with open(os.path.join(self.work, f"stacks-{self.sessions}.txt"), "w") as f:
                f.write(stacks)
            code = None
        took = time.monotonic() - began
        p.end()
        text = p.output()
        self.program = None
        return Verdict(code, took, text, os.path.basename(p.log_path))

    def stored(self, sql):
        try:
            with sqlite3.connect(f"file:{os.path.join(self.data, 'quill_nest.sqlite')}?mode=ro", uri=True,
                                 timeout=2) as db:
                row = db.execute(sql).fetchone()
                return row[0] if row else None
        except sqlite3.Error:
            return None

    def close(self):
        if self.program:
            self.program.end()
        self.services.stop()
        # A speech daemon the program started for itself in this run's home ends with the run.
        pid_file = os.path.join(self.work, "run", "speech-dispatcher", "pid", "speech-dispatcher.pid")
        try:
            with open(pid_file) as f:
                os.kill(int(f.read().strip()), signal.SIGTERM)
        except (OSError, ValueError):
            pass


class Verdict:
    def __init__(self, code, took, text, log):
        self.code, self.took, self.text, self.log = code, took, text, log

    def problems(self, expected_code=0):
        found = []
        if self.code is None:
            found.append(f"still running {EXIT_SECONDS} s after the quit (stacks taken)")
        elif self.code < 0:
            found.append(f"ended by signal {signal.Signals(-self.code).name}")
        elif self.code != expected_code:
            found.append(f"exit code {self.code}, not {expected_code}")
        if "terminate called" in self.text:
            found.append("abort: " + next(line for line in self.text.splitlines() if "terminate called" in line))
        for marker in REPORT_MARKERS:
            if marker in self.text:
                lines = [line for line in self.text.splitlines() if marker in line or line.startswith("SUMMARY:")]
                found.append("report: " + " / ".join(dict.fromkeys(lines[:3])))
                break
        if any(m in self.text for m in TRACER_FAILURE):
            found.append("the leak check's tracer failed (nothing checked)")
        return found

    def line(self, run, expected_code=0):
        """The verdict in a few words; a run with a problem is not clean."""
        code = "none" if self.code is None else str(self.code)
        problems = self.problems(expected_code)
        if problems:
            run.clean = False
        return f"exit {code} after {self.took:.1f} s, " + ("; ".join(problems) if problems else "no report, no abort")


# ---------------------------------------------------------------------------------------------------- scenarios

def open_welcome(run, chapter, listen=False):
    run.wait_window()
    run.ask("skip-onboarding")
    if not run.wait_line("[WelcomeNovelSeeder] seeded"):
        raise Failed("the welcome novel was not seeded")
    run.ask(f"go /novel/{WELCOME}/reader/{chapter}" + ("?listen=1" if listen else ""))
    if not run.wait_line("[ReaderNotifier] \u2713 state built"):
        raise Failed("the reader did not open")


def listening(run):
    open_welcome(run, 0, listen=True)
    if not run.wait_line("[TTS] para "):
        raise Failed("speech did not start")


def listen_rebuild(run):
    run.start()
    listening(run)
    run.ask("go /settings/tts-prefs")
    choice = run.find_item(lambda i: i["name"] == "engineDevice")
    if choice is None:
        raise Failed("no system voice choice on the speech settings")
    spoke = run.program.output().count("[TTS] para ")
    # The choice and the quit in one go, as fast as a user's two presses can come.
    x, y = choice["x"] + choice["w"] // 2, choice["y"] + choice["h"] // 2
    xdo(run.env, "mousemove", "--sync", x, y, "click", 1, "key", "ctrl+q")
    verdict = run.finish()
    again = verdict.text.count("[TTS] para ") > spoke
    run.notes.append(f"speaking when the engine was chosen again; "
                     f"{'it spoke again before the exit' if again else 'the exit came before it spoke again'}")
    return [verdict.line(run)]


def listen_lost_daemon(run):
    run.start()
    listening(run)
    daemon = run.services.procs[-1]
    daemon.kill()
    if run.wait_line("rebuilding it", 30):
        run.notes.append("quit as the engine was rebuilt")
    else:
        run.notes.append("no rebuild seen in 30 s; quit then")
    run.ctrl_q()
    return [run.finish().line(run)]


def listen_flite(run):
    # No speech daemon to be had, the sound server up: the system voice is flite's.
    run.env.update(SPEECHD_ADDRESS="unix_socket:" + os.path.join(run.work, "no-speechd.sock"), SPEECHD_CMD="/bin/false")
    run.start()
    listening(run)
    time.sleep(run.rng.uniform(0, 1.0))
    run.ctrl_q()
    verdict = run.finish()
    run.notes.append("through flite" if "through flite" in verdict.text else "NOT through flite")
    return [verdict.line(run)]


def books(run, seconds=(0.3, 1.0)):
    run.start(list(run.books.values()))
    run.wait_window(poll=0.05)
    wait = run.rng.uniform(*seconds)
    time.sleep(wait)
    run.ctrl_q()
    verdict = run.finish()
    imported = run.stored("SELECT COUNT(*) FROM user_books")
    queued = run.stored("SELECT COUNT(*) FROM import_jobs")
    run.notes.append(f"Ctrl+Q {wait:.2f} s after the window showed; {imported} of 4 stored, {queued} left queued")
    return [verdict.line(run)]


def skip(run):
    run.start()
    w = run.wait_window()["window"]
    if not run.wait_line("[RootView] built"):
        raise Failed("the first screen was not built")
    time.sleep(1.5)  # the first slide's entrance, as a user reads it
    # The onboarding's Skip: the pointer area at the right of its top bar.
    button = run.find_item(lambda i: i["type"] == "QQuickMouseArea" and i["y"] < w["y"] + 80
                           and i["x"] > w["x"] + w["w"] // 2, 10)
    if button:
        x, y = button["x"] + button["w"] // 2, button["y"] + button["h"] // 2
        xdo(run.env, "mousemove", "--sync", x, y, "click", 1, "sleep", "0.1", "key", "ctrl+q")
    else:
        run.ask("skip-onboarding")
        time.sleep(0.1)
        run.ctrl_q()
    first = run.finish()
    done = run.stored("SELECT completed FROM onboarding_state WHERE id = 1")
    run.start()
    run.wait_window()
    deadline = time.monotonic() + 30
    chapters = None
    while time.monotonic() < deadline:
        chapters = run.stored("SELECT COUNT(*) FROM chapters WHERE novel_key = 'local:welcome' AND is_downloaded = 1")
        if chapters == 5:
            break
        time.sleep(0.5)
    novel = run.stored("SELECT COUNT(*) FROM novels WHERE novel_key = 'local:welcome'")
    run.notes.append(f"Skip by {'its button' if button else 'the automation command'}; onboarding done at the quit: "
                     f"{'yes' if done == 1 else 'no'}; next start: welcome novel "
                     f"{'there' if novel == 1 and chapters == 5 else 'MISSING'} (novels {novel}, chapters {chapters})")
    run.ctrl_q()
    second = run.finish()
    lines = [first.line(run), "next start " + second.line(run)]
    if done != 1:
        run.clean = False
        lines.append("the Skip had not taken effect before the quit (the onboarding shows again)")
    elif not (novel == 1 and chapters == 5):
        run.clean = False
        lines.append("the welcome novel is missing")
    return lines


def lost_display(run):
    run.start()
    open_welcome(run, 2)
    # The reader counts as read once it has been open a while: then its place is what a quit keeps.
    run.wait_line("[ProgressFlusher] dwell elapsed", 60)
    time.sleep(run.rng.uniform(0.2, 2))
    run.services.x.kill()
    verdict = run.finish()
    shut = SHUTDOWN_LINE in verdict.text
    wal = os.path.exists(os.path.join(run.data, "quill_nest.sqlite-wal"))
    chapter = run.stored("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'local:welcome'")
    run.notes.append(f"shut down as a quit: {'yes' if shut else 'NO'}; database closed: {'no' if wal else 'yes'}; "
                     f"reading place kept: chapter {chapter}")
    if not shut:
        run.clean = False
    return [verdict.line(run, expected_code=1)]


SCENARIOS = {"listen-rebuild": listen_rebuild, "listen-lost-daemon": listen_lost_daemon,
             "listen-flite": listen_flite, "books": books, "books-later": lambda run: books(run, (1.0, 4.0)),
             "skip": skip, "lost-display": lost_display}


def one(options, scenario, number, book_files, lock):
    run = Run(options, scenario, number, book_files)
    try:
        lines = SCENARIOS[scenario](run)
    except Failed as e:
        lines = [f"not run to its end: {e}"]
        run.clean = False
        if run.program:
            run.program.quitting = True
            os.kill(run.program.proc.pid, signal.SIGTERM)
            run.notes.append("then SIGTERM: " + run.finish().line(run))
    finally:
        run.close()
    clean = run.clean
    with lock:
        print(f"{scenario} {number:2d}: " + " | ".join(lines) + (f" ({'; '.join(run.notes)})" if run.notes else ""),
              flush=True)
    return clean


def main():
    parser = argparse.ArgumentParser(description="Quits that once left work behind, run again (tools/exercise.sh --exits).")
    parser.add_argument("scenarios", nargs="+", choices=sorted(SCENARIOS))
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=3, help="runs at once (each has its own X server)")
    parser.add_argument("--seed", type=int, default=1, help="the waits' seed")
    parser.add_argument("--log", help="where the runs' folders are kept (by default a new folder in /tmp)")
    o = parser.parse_args()
    o.app = os.path.join(os.path.abspath(o.build), "bin", "velmora")
    o.log = os.path.abspath(o.log) if o.log else tempfile.mkdtemp(prefix="velmora-exits.")
    os.makedirs(o.log, exist_ok=True)
    print(f"exit runs: {', '.join(o.scenarios)}, {o.runs} each, on {o.build}; folders in {o.log}", flush=True)
    with open(os.path.join(o.log, "books.log"), "w") as log:
        book_files = make_books(os.path.join(o.log, "books"), log)
    lock = threading.Lock()
    results = {}
    with concurrent.futures.ThreadPoolExecutor(o.jobs) as pool:
        futures = {pool.submit(one, o, s, n, book_files, lock): s for s in o.scenarios for n in range(1, o.runs + 1)}
        for future in concurrent.futures.as_completed(futures):
            results.setdefault(futures[future], []).append(future.result())
    for scenario in o.scenarios:
        got = results.get(scenario, [])
        print(f"exit runs: {scenario}: {sum(got)} of {len(got)} clean", flush=True)
    return 0 if all(all(v) for v in results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
