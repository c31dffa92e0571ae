#!/usr/bin/env python3
"""Checks the catalogue's QML uses against keys.json: every AppLocalizations.of.tr("key", ...) in the QML files
(and the QML written inside C++ tests) names a key and passes as many arguments as the key declares, and no
file reads a text in another way (AppLocalizations.<key>).

    tools/l10n/check_qml.py [ROOT ...]   folders to scan (default: app and tests)
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_l10n import DATA, ROOT  # noqa: E402

# "AppLocalizations.tr:" followed by a colon is the prefix of the catalogue's own log lines, not a read.
USE = re.compile(r"AppLocalizations\s*\.\s*(\w+)\b(?:\s*\.\s*(\w+)\b)?(?!\s*:)")
CALL = re.compile(r'AppLocalizations\.of\.tr\(\s*"(\w+)"')


def count_arguments(text, start):
    """The number of arguments after the key of the call whose '(' is at start; None when it does not close."""
    depth, commas, quote, i = 0, 0, None, start
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'`":
            quote = c
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return commas
        elif c == "," and depth == 1:
            commas += 1
        i += 1
    return None


def check_text(path, text, keys):
    problems = []
    for m in USE.finditer(text):
        if m.group(1) not in ("of", "localeName") or (m.group(1) == "of" and m.group(2) not in ("tr", "localeName")):
            line = text.count("\n", 0, m.start()) + 1
            problems.append("%s:%d: read texts through AppLocalizations.of.tr(\"key\", ...), not %s"
                            % (path, line, m.group(0)))
    for m in CALL.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        key = m.group(1)
        if key not in keys:
            problems.append("%s:%d: %s is not a key of keys.json" % (path, line, key))
            continue
        given = count_arguments(text, text.index("(", m.start()))
        if given is not None and given != len(keys[key]):
            problems.append("%s:%d: %s takes %d argument(s), not %d" % (path, line, key, len(keys[key]), given))
    return problems


def main():
    with open(os.path.join(DATA, "keys.json"), encoding="utf-8") as f:
        keys = json.load(f)
    roots = sys.argv[1:] or [os.path.join(ROOT, "app"), os.path.join(ROOT, "tests")]
    problems = []
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                if not name.endswith((".qml", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                if "AppLocalizations" in text and (name.endswith(".qml") or "import Velmora.L10n" in text):
                    problems += check_text(os.path.relpath(path, ROOT), text, keys)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
