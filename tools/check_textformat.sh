#!/usr/bin/env bash
# Every QML Text, Label, TextEdit and TextArea under app/ names its textFormat, so whether a text may carry
# markup is always decided on purpose. The default (AutoText) turns any text that looks like markup into rich
# text: a title from a service, a rule pattern from a shared pack or another reader's avatar text would then
# render tags and fetch an <img>. Text that shows anything from outside the program is Text.PlainText
# (TextEdit.PlainText); StyledText/RichText is for the program's own strings, with outside values escaped
# (ComponentRules.escaped). TextField and TextInput have no textFormat: they always show plain text. An explicit
# Text.AutoText is refused like a missing one.
# The control style's ToolTip and Dialog draw their text and title with AutoText. A tooltip's text (ToolTip.text,
# ToolTip.show(), a ToolTip's own text without a contentItem of its own) and a dialog's title (a Dialog, or a
# type whose root is one, without a header of its own) is a string literal, a catalogue text (`tr(...)`, or Qt's own
# `qsTranslate(...)`), a choice between those, or goes through ComponentRules.plainForAutoText, which shows any value exactly as typed.
# Run by `tools/dev.sh test`, after a self-test that plants faults in a scratch tree and requires each to be
# found. Usage: tools/check_textformat.sh [ROOT] (default: this checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys

sys.path.insert(0, "tools/checks")
from lint import self_test, verdict  # noqa: E402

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


AUTOTEXT = re.compile(r"(?<![\w.])textFormat\s*:\s*(?:[A-Za-z_]\w*\.)*AutoText\b")
TOOLTIP_TEXT = re.compile(r"(?<![\w.])ToolTip\.text\s*:")
TOOLTIP_SHOW = re.compile(r"(?<![\w.])ToolTip\.show\s*\(")
OWN_TEXT = re.compile(r"(?<![\w.])(text|title)\s*:")
CATALOGUE = re.compile(r"(?<![\w])(?:[A-Za-z_]\w*\.)*(?:tr|qsTr|qsTranslate)\s*\(")
SAFE = re.compile(r"(?<![\w])ComponentRules\.plainForAutoText\s*\(")


def balanced_end(text, i):
    """The index after the bracket that closes the one just before i."""
    depth = 1
    while i < len(text) and depth:
        depth += BRACKETS.get(text[i], 0)
        i += 1
    return i


def expression(masked, i):
    """The binding's value from i: to the end of the line or a ';' at its own depth (brackets may span lines)."""
    j, depth = i, 0
    while j < len(masked):
        ch = masked[j]
        if depth == 0 and ch == "\n":
            # A value continues on the next line after an operator, or when that line starts with one.
            before, after = masked[i:j].rstrip(), masked[j:].lstrip()
            if (before and before[-1] in "?:+-*/&|(,") or (after and after[0] in "?:+-*/&|."):
                j += 1
                continue
            break
        if depth == 0 and ch in ";}":
            break
        depth += BRACKETS.get(ch, 0)
        if depth < 0:
            break
        j += 1
    return masked[i:j]


def without_calls(expr, pattern, keep=""):
    out, i = [], 0
    for m in pattern.finditer(expr):
        if m.start() < i:
            continue
        out.append(expr[i:m.start()] + keep)
        i = balanced_end(expr, m.end())
    return "".join(out) + expr[i:]


def branches(expr):
    """The values a conditional chooses between (its conditions are not shown)."""
    depth = 0
    for i, ch in enumerate(expr):
        depth += BRACKETS.get(ch, 0) if ch in "()[]" else 0
        if ch == "?" and depth == 0:
            nested, d = 0, 0
            for j in range(i + 1, len(expr)):
                c = expr[j]
                d += BRACKETS.get(c, 0) if c in "()[]" else 0
                if d == 0 and c == "?":
                    nested += 1
                elif d == 0 and c == ":":
                    if nested == 0:
                        return branches(expr[i + 1:j]) + branches(expr[j + 1:])
                    nested -= 1
            break
    return [expr]


def outside(expr):
    """Whether a masked value may show something from outside the program."""
    expr = expr.strip()
    if SAFE.match(expr) and balanced_end(expr, SAFE.match(expr).end()) == len(expr):
        return False
    plain = without_calls(expr, CATALOGUE, '""')
    for branch in branches(plain):
        rest = re.sub(r'"\s*"|\'\s*\'|`\s*`', "", branch)
        if re.sub(r"[\s+()]", "", rest):
            return True
    return False


def elements(masked, names):
    """(start, own members) of each element whose type is one of names."""
    head = re.compile(r"(?<![\w.])(?:[A-Za-z_]\w*\.)?(" + "|".join(names) + r")\s*\{")
    for m in head.finditer(masked):
        depth, i, own = 1, m.end(), []
        while i < len(masked) and depth:
            ch = masked[i]
            depth += BRACKETS.get(ch, 0)
            own.append(ch if depth >= 1 else " ")
            i += 1
        # Members of nested elements are blanked; brackets of expressions stay (a value may span lines).
        text, level, kept = "".join(own), 0, []
        for ch in text:
            if ch == "{":
                level += 1
            kept.append(ch if level == 0 else (ch if ch == "\n" else " "))
            if ch == "}":
                level -= 1
        yield m, "".join(kept)


def root_type(masked):
    m = re.search(r"(?m)^\s*(?:[A-Za-z_]\w*\.)?([A-Z]\w*)\s*\{", masked)
    return m.group(1) if m else None


def check(root):
    faults, count = [], 0
    files = []
    for folder, _, names in os.walk(os.path.join(root, "app")):
        for fname in sorted(names):
            if fname.endswith(".qml"):
                path = os.path.join(folder, fname)
                files.append((os.path.relpath(path, root).replace(os.sep, "/"), path))
    texts = {rel: open(path, encoding="utf-8", errors="replace").read() for rel, path in files}
    dialogs = {"Dialog"} | {os.path.basename(rel)[:-4] for rel, text in texts.items()
                            if root_type(mask(text)) == "Dialog"}
    for rel, text in sorted(texts.items()):
        masked = mask(text)
        count += len(HEAD.findall(masked))
        faults += [f"{rel}:{line}: {kind} without textFormat" for line, kind in missing(text)]
        line_of = lambda pos: masked.count("\n", 0, pos) + 1
        for m in AUTOTEXT.finditer(masked):
            faults.append(f"{rel}:{line_of(m.start())}: textFormat AutoText (name PlainText, or StyledText for the "
                          f"program's own markup)")
        for m in TOOLTIP_TEXT.finditer(masked):
            if outside(expression(masked, m.end())):
                faults.append(f"{rel}:{line_of(m.start())}: ToolTip.text shows a value the style renders as AutoText")
        for m in TOOLTIP_SHOW.finditer(masked):
            args = masked[m.end():balanced_end(masked, m.end()) - 1]
            first = args.split(",")[0] if "," in args else args
            if outside(first):
                faults.append(f"{rel}:{line_of(m.start())}: ToolTip.show() shows a value the style renders as AutoText")
        for kind, names, member, own_item in (("ToolTip", ["ToolTip"], "text", "contentItem"),
                                              ("dialog", sorted(dialogs), "title", "header")):
            for m, own in elements(masked, names):
                if re.search(r"(?<![\w.])" + own_item + r"\s*:", own):
                    continue
                for b in OWN_TEXT.finditer(own):
                    if b.group(1) == member and outside(expression(own, b.end())):
                        line = line_of(m.end()) + own.count("\n", 0, b.start())
                        faults.append(f"{rel}:{line}: a {kind}'s {member} shows a value the style renders as AutoText")
    return sorted(faults), count


def planted_faults():
    clean = ("import QtQuick\nimport QtQuick.Controls as T\nItem {\n"
             "    // Text { a comment is no element }\n"
             "    property string s: \"Label { in a string }\"\n"
             "    Text {\n        textFormat: Text.PlainText\n        wrapMode: Text.Wrap\n"
             "        Rectangle { color: \"red\" }\n    }\n"
             "    Label { textFormat: Text.StyledText; text: \"<b>ours</b>\" }\n"
             "    component Caption: T.Label {\n        textFormat: Text.PlainText\n    }\n"
             "    TextEdit { textFormat: TextEdit.PlainText }\n"
             "    TextField { text: \"no textFormat here\" }\n"
             "    Button {\n        ToolTip.text: \"ours\"\n    }\n"
             "    Button { ToolTip.text: AppLocalizations.of.tr(on ? \"a\" : \"b\", model.count) }\n"
             "    Button {\n        ToolTip.text: busy ? AppLocalizations.of.tr(\"wait\")\n"
             "                           : AppLocalizations.of.tr(\"go\")\n    }\n"
             "    Button { ToolTip.text: ComponentRules.plainForAutoText(model.path) }\n"
             "    Button { ToolTip.text: qsTranslate(\"QPlatformTheme\", \"More\") }\n"
             "    function hint() { ToolTip.show(AppLocalizations.of.tr(\"saved\"), 2000) }\n"
             "    ToolTip { text: model.name; contentItem: Text { textFormat: Text.PlainText; text: model.name } }\n"
             "    Dialog { title: AppLocalizations.of.tr(\"remove\") }\n"
             "    Dialog {\n        title: model.name\n        header: Label { textFormat: Text.PlainText; "
             "text: model.name }\n    }\n}\n")
    planted = {
        "Text": "Item {\n    Text {\n        text: model.title\n    }\n}\n",
        "one-line Label": "Item { Label { text: model.title; elide: Text.ElideRight } }\n",
        "qualified TextArea": "import QtQuick.Controls as C\nItem {\n    C.TextArea { text: model.note }\n}\n",
        "TextEdit": "Item {\n    TextEdit {\n        readOnly: true\n    }\n}\n",
        "Text whose only textFormat is a child's": "Item {\n    Text {\n        text: model.title\n"
                                                   "        Text { textFormat: Text.PlainText }\n    }\n}\n",
        "inline component": "Item {\n    component Row: Text {\n        text: model.title\n    }\n}\n",
        "explicit AutoText": "Item {\n    Text {\n        textFormat: Text.AutoText\n        text: model.title\n"
                             "    }\n}\n",
        "ToolTip.text over data": "Item {\n    Button {\n        ToolTip.text: root.path\n    }\n}\n",
        "ToolTip.text choosing data": "Item { Button { ToolTip.text: on ? AppLocalizations.of.tr(\"a\") : model.name } }\n",
        "ToolTip.show of data": "Item {\n    function hint() { ToolTip.show(model.name, 2000) }\n}\n",
        "a ToolTip's own text": "Item {\n    ToolTip {\n        text: model.name\n    }\n}\n",
        "a Dialog's title": "import QtQuick.Controls as C\nItem {\n    C.Dialog {\n        title: model.name\n"
                            "    }\n}\n",
        "the title of a type whose root is a Dialog": {
            "AskDialog.qml": "import QtQuick.Controls\nDialog {\n    title: AppLocalizations.of.tr(\"ask\")\n}\n",
            "Fault.qml": "Item {\n    AskDialog {\n        title: model.name\n    }\n}\n"},
    }
    folder = "app/features/one/"
    return self_test("check_textformat", check, {folder + "Clean.qml": clean},
                     {kind: {folder + name: text for name, text in (extra if isinstance(extra, dict)
                                                                     else {"Fault.qml": extra}).items()}
                      for kind, extra in planted.items()},
                     fault_file="Fault.qml")


kinds = planted_faults()
root = sys.argv[1] if len(sys.argv) > 1 else "."
faults, count = check(root)
verdict("check_textformat", faults,
        "give each Text, Label, TextEdit and TextArea an explicit textFormat: Text.PlainText (TextEdit.PlainText)"
        " for anything that can come from outside the program, StyledText only for the program's own markup with"
        " outside values passed through ComponentRules.escaped; pass a tooltip's text or a dialog's title that is"
        " not a literal or a catalogue text through ComponentRules.plainForAutoText",
        f"{count} text elements name their textFormat; self-test found all {kinds} planted faults")
PY
