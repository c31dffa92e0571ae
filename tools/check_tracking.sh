#!/usr/bin/env bash
# Every letter spacing a QML text under app/ is set in goes through AppTheme.tracking(spacing, text): the shared
# road that sets a Thai text without spacing, since tracking pushes Thai vowel and tone marks off the letters they
# sit on, and keeps every other script's spacing as given. The spacing is a `letterSpacing:` binding (also inside
# a `font { }` group), a `letterSpacing =` assignment in a font built by a function, or the fourth argument of
# AppTheme.font(family, size, weight, spacing). A spacing of 0 needs no road. Passing the text makes the binding
# follow it, also when the language changes.
# Run by `tools/dev.sh test`, after a self-test that plants faults in a scratch tree and requires each to be
# found. Usage: tools/check_tracking.sh [ROOT] (default: this checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys

sys.path.insert(0, "tools/checks")
from lint import scan, self_test, verdict  # noqa: E402

ROAD = "AppTheme.tracking("
ZERO = re.compile(r"-?0(\.0*)?")
SPACING = re.compile(r"\bletterSpacing\s*[:=]\s*([^;\n}]+)")
FONT = "AppTheme.font("


def without_comments(text):
    """The text with // and /* */ comments blanked (newlines kept); string literals are left, since no spacing
    is written inside one."""
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))
    return re.sub(r"//[^\n]*|/\*.*?\*/", blank, text, flags=re.S)


def font_spacings(text):
    """(offset, fourth argument) of each AppTheme.font(...) call that passes a letter spacing."""
    start = 0
    while (i := text.find(FONT, start)) >= 0:
        j, depth, args, current = i + len(FONT), 1, [], ""
        while j < len(text) and depth:
            ch = text[j]
            depth += ch in "([{"
            depth -= ch in ")]}"
            if depth == 1 and ch == ",":
                args.append(current)
                current = ""
            elif depth:
                current += ch
            j += 1
        args.append(current)
        if len(args) >= 4:
            yield i, args[3].strip()
        start = j


def untracked(text):
    text = without_comments(text)
    found = [(m.start(), m.group(1).strip()) for m in SPACING.finditer(text)] + list(font_spacings(text))
    for offset, value in sorted(found):
        if not ZERO.fullmatch(value) and not value.startswith(ROAD):
            yield text.count("\n", 0, offset) + 1, value


def check(root):
    return scan(root, (".qml", ".js", ".mjs"), lambda text: text.count(ROAD), lambda text: ((line, f"spacing {value}") for line, value in untracked(text)))


def planted_faults():
    clean = ("import QtQuick\nimport Velmora.Theme\nColumn {\n"
             "    // font.letterSpacing: 1.2 in a comment is no spacing\n"
             "    Text { text: \"A\"; font.letterSpacing: AppTheme.tracking(1.2, text) }\n"
             "    Text { text: \"B\"; font.letterSpacing: 0 }\n"
             "    Text { text: \"C\"; font: AppTheme.font(AppTheme.monoFamily, 10, 400, AppTheme.tracking(0.8, text)) }\n"
             "    Text { text: \"D\"; font: AppTheme.font(AppTheme.sansFamily, 12, f(1, 2), 0) }\n"
             "    Text { text: \"E\"; font: AppTheme.font(AppTheme.sansFamily, 12) }\n"
             "    /* Text { font.letterSpacing: 2 } */\n}\n")
    planted = {
        "a bound spacing": "Text { text: \"x\"; font.letterSpacing: 1.2 }\n",
        "a negative spacing": "Text {\n    text: \"x\"\n    font.letterSpacing: -0.3\n}\n",
        "a computed spacing": "Text { text: \"x\"; font.letterSpacing: 1.2 * scale }\n",
        "a spacing in a font group": "Text { text: \"x\"; font { pixelSize: 11; letterSpacing: 1.4 } }\n",
        "a spacing set in a function": "Text {\n    text: \"x\"\n    font: { const f = face(); f.letterSpacing = 0.2; return f }\n}\n",
        "a spacing passed to the theme's font": "Text { text: \"x\"; font: AppTheme.font(AppTheme.monoFamily, 10, 400, 1.2) }\n",
        "a theme font over two lines": "Text {\n    text: \"x\"\n    font: AppTheme.font(AppTheme.monoFamily,\n                        10, 600, 0.6)\n}\n",
    }
    folder = "app/features/one/"
    return self_test("check_tracking", check, {folder + "Clean.qml": clean},
                     {kind: {folder + "Fault.qml": text} for kind, text in planted.items()})


kinds = planted_faults()
root = sys.argv[1] if len(sys.argv) > 1 else "."
faults, count = check(root)
verdict("check_tracking", faults,
        "set the spacing through AppTheme.tracking(spacing, text), so that a Thai text is set without it",
        f"{count} letter spacings take AppTheme.tracking; self-test found all {kinds} planted faults")
PY
