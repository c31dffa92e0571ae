#!/usr/bin/env bash
# Refuses the co_await forms GCC 12 miscompiles: a lambda, or an object built in braces (handed to a call or
# awaited itself), inside a co_await expression. GCC 12 can destroy such temporaries twice (a capturing lambda's captures are
# freed twice). Build them in a named local first and await a named local task:
#     auto job = [statement](SqlConnection &conn) { return conn.execute(statement); };
#     auto task = db.run(std::move(job));
#     co_await task;
# It also refuses QCoro's own signal wait, qCoro(sender, &Class::signal): it resumes through a queued call that
# stays posted after the wait ended, so a second emission in the same turn resumes a frame already gone. Wait with
# nextSignal, nextSignalValue, nextSignalValueOrGone or signalWithin (core/platform/signal_wait.h) instead.
# It refuses nextSignal(this, …) and nextSignalValue<V>(this, …): a wait for a signal of the waiting object's own
# never resumes when that object goes while it waits (a page closed, the quit), and the frame and its callers'
# stay suspended for good. Wait with nextSignalOrGone or nextSignalValueOrGone, and touch nothing of the object
# once they say it is gone.
# It refuses `co_return` of a member or a global as it is (co_return m_cache; co_return *g_memo;): the task's
# promise takes a non-const value by forwarding reference and moves from it, which empties what the next caller
# reads. Return a copy (co_return QString(*g_memo);).
# Run by `tools/dev.sh test`; see docs/ARCHITECTURE.md, "Coroutines". Checks app/ and tests/.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys

ROOTS = sys.argv[1:] or ["app", "tests"]
EXTENSIONS = (".cpp", ".h", ".hpp", ".cc")


def blank_comments_and_strings(text):
    """The text with comments, string and character literals replaced by spaces (line breaks kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def expression_after(code, start):
    """The rest of the full expression that starts at `start` (up to ';' or an unmatched closing bracket)."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == ";" and depth == 0:
            break
        i += 1
    return code[start:i]


BRACED_AWAITER = re.compile(r"\s*[A-Za-z_][\w:<>]*\s*\{")
LAMBDA = re.compile(r"(^|[(,=:{?]|return|&&|\|\|)\s*\[[^\[\]]*\]\s*(\(|\{|mutable\b)")


def braced_argument(expr):
    """True when an object built in braces is handed to a call: f({...}), f(a, T{...}), f(T{...})."""
    depth = 0
    for i, c in enumerate(expr):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "{" and depth > 0:
            before = expr[:i].rstrip()
            if before.endswith(("(", ",")) or re.search(r"[A-Za-z_][\w:>]*$", before):
                return True
    return False


def sources(roots):
    for root in roots:
        if os.path.isfile(root):
            yield root
            continue
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    yield os.path.join(folder, name)


SIGNAL_WAIT = re.compile(r"\bqCoro\s*\(\s*[^,;()]+(?:\([^()]*\))?\s*,\s*&")
OWN_SIGNAL_WAIT = re.compile(r"\bnextSignal(?:Value\s*<[^;{}()]*>)?\s*\(\s*this\s*,")
MEMBER_RETURN = re.compile(r"\bco_return\s+\**\s*(?:this\s*->\s*)?[mg]_\w+(?:\s*(?:\.|->)\s*\w+)*\s*;")

failures = []
for path in sources(ROOTS):
    with open(path, encoding="utf-8", errors="replace") as f:
        code = blank_comments_and_strings(f.read())
    for m in SIGNAL_WAIT.finditer(code):
        failures.append("%s:%d: QCoro's signal wait (use nextSignal or signalWithin, core/platform/signal_wait.h)"
                        % (path, code.count("\n", 0, m.start()) + 1))
    for m in OWN_SIGNAL_WAIT.finditer(code):
        failures.append("%s:%d: a wait for the object's own signal that never ends when it goes (use "
                        "nextSignalOrGone or nextSignalValueOrGone)" % (path, code.count("\n", 0, m.start()) + 1))
    for m in MEMBER_RETURN.finditer(code):
        failures.append("%s:%d: a member or global returned as it is (the return moves from it; return a copy)"
                        % (path, code.count("\n", 0, m.start()) + 1))
    for m in re.finditer(r"\bco_await\b", code):
        expr = expression_after(code, m.end())
        line = code.count("\n", 0, m.start()) + 1
        if LAMBDA.search(expr):
            failures.append("%s:%d: a lambda inside a co_await expression" % (path, line))
        elif BRACED_AWAITER.match(expr):
            failures.append("%s:%d: an object built in braces awaited directly" % (path, line))
        elif braced_argument(expr):
            failures.append("%s:%d: an object built in braces handed to a call inside a co_await expression"
                            % (path, line))

for failure in failures:
    print("check_coawait: " + failure, file=sys.stderr)
if any("signal wait" not in failure and "returned as it is" not in failure and "own signal" not in failure
       for failure in failures):
    print("check_coawait: build the lambda or object in a named local, start the task into a named local, then "
          "co_await that local (GCC 12 can destroy temporaries of a co_await expression twice)", file=sys.stderr)
if failures:
    sys.exit(1)
PY
