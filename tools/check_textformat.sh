#!/usr/bin/env bash
# Every QML Text, Label, TextEdit and TextArea under app/ names its textFormat, so whether a text may carry
# markup is always decided on purpose. The default (AutoText) turns any text that looks like markup into rich
# text: a title from a service, a rule pattern from a shared pack or another reader's avatar text would then
# render tags and fetch an <img>. Text that shows anything from outside the program is Text.PlainText
# (TextEdit.PlainText); StyledText/RichText is for the program's own strings, with outside values escaped
# (ComponentRules.escaped). TextField and TextInput have no textFormat: they always show plain text.
# Run by `tools/dev.sh test`, after a self-test that plants faults in a scratch tree and requires each to be
# found. Usage: tools/check_textformat.sh [ROOT] (default: this checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys, tempfile

TYPES = ("Text", "Label", "TextArea", "TextEdit")
# An element's opening, optionally qualified (T.Label, Controls.TextArea); not a property read (Text.Wrap).
HEAD = re.compile(r"(?<![\w.])(?:[A-Za-z_]\w*\.)?(" + "|".join(TYPES) + r")\s*\{")
BRACKETS = {"{": 1, "[": 1, "(": 1, "}": -1, "]": -1, ")": -1}


def mask(text):
    """The text with comments and the insides of string literals blanked (newlines kept), so that braces and
    names inside them do not count."""
    out, i, n = list(text), 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c in "\"'`":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                if text[k] != "\n":
                    out[k] = " "
            i = j + 1
            continue
        else:
            i += 1
            continue
        for k in range(i, j):
            if text[k] != "\n":
                out[k] = " "
        i = j
    return "".join(out)


def missing(text):
    """(line, type) of each element of TYPES whose own members (not a child's) bind no textFormat."""
    masked = mask(text)
    for m in HEAD.finditer(masked):
        depth, i, own = 1, m.end(), []
        while i < len(masked) and depth:
            ch = masked[i]
            depth += BRACKETS.get(ch, 0)
            own.append(ch if depth == 1 and ch not in BRACKETS else " ")
            i += 1
        if not re.search(r"(?<![\w.])textFormat\s*:", "".join(own)):
            yield masked.count("\n", 0, m.start()) + 1, m.group(1)


def check(root):
    faults, count = [], 0
    for folder, _, names in os.walk(os.path.join(root, "app")):
        for fname in sorted(names):
            if not fname.endswith(".qml"):
                continue
            path = os.path.join(folder, fname)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            text = open(path, encoding="utf-8", errors="replace").read()
            count += len(HEAD.findall(mask(text)))
            faults += [f"{rel}:{line}: {kind} without textFormat" for line, kind in missing(text)]
    return sorted(faults), count


def self_test():
    clean = ("import QtQuick\nimport QtQuick.Controls as T\nItem {\n"
             "    // Text { a comment is no element }\n"
             "    property string s: \"Label { in a string }\"\n"
             "    Text {\n        textFormat: Text.PlainText\n        wrapMode: Text.Wrap\n"
             "        Rectangle { color: \"red\" }\n    }\n"
             "    Label { textFormat: Text.StyledText; text: \"<b>ours</b>\" }\n"
             "    component Caption: T.Label {\n        textFormat: Text.PlainText\n    }\n"
             "    TextEdit { textFormat: TextEdit.PlainText }\n"
             "    TextField { text: \"no textFormat here\" }\n}\n")
    planted = {
        "Text": "Item {\n    Text {\n        text: model.title\n    }\n}\n",
        "one-line Label": "Item { Label { text: model.title; elide: Text.ElideRight } }\n",
        "qualified TextArea": "import QtQuick.Controls as C\nItem {\n    C.TextArea { text: model.note }\n}\n",
        "TextEdit": "Item {\n    TextEdit {\n        readOnly: true\n    }\n}\n",
        "Text whose only textFormat is a child's": "Item {\n    Text {\n        text: model.title\n"
                                                   "        Text { textFormat: Text.PlainText }\n    }\n}\n",
        "inline component": "Item {\n    component Row: Text {\n        text: model.title\n    }\n}\n",
    }
    failures = []
    for kind, extra in [("clean", None)] + list(planted.items()):
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "app", "features", "one"))
            open(os.path.join(tmp, "app", "features", "one", "Clean.qml"), "w", encoding="utf-8").write(clean)
            if extra:
                open(os.path.join(tmp, "app", "features", "one", "Fault.qml"), "w", encoding="utf-8").write(extra)
            found, _ = check(tmp)
            if kind == "clean" and found:
                failures.append(f"clean: reported {'; '.join(found)}")
            elif kind != "clean" and (len(found) != 1 or "Fault.qml" not in found[0]):
                failures.append(f"{kind}: {'reported ' + '; '.join(found) if found else 'not reported'}")
    if failures:
        print("check_textformat: the self-test failed:", file=sys.stderr)
        for failure in failures:
            print("  " + failure, file=sys.stderr)
        sys.exit(2)
    return len(planted)


kinds = self_test()
root = sys.argv[1] if len(sys.argv) > 1 else "."
faults, count = check(root)
if faults:
    print("check_textformat: give each Text, Label, TextEdit and TextArea an explicit textFormat: Text.PlainText"
          " (TextEdit.PlainText) for anything that can come from outside the program, StyledText only for the"
          " program's own markup with outside values passed through ComponentRules.escaped:", file=sys.stderr)
    for fault in faults:
        print("  " + fault, file=sys.stderr)
    sys.exit(1)
print(f"check_textformat: ok ({count} text elements name their textFormat; self-test found all {kinds} planted"
      f" faults)")
PY
