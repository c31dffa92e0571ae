#!/usr/bin/env bash
# Every busy indicator under app/ is the program's StyledBusyIndicator (Velmora.Components), never the control
# style's BusyIndicator: the style's own asks for a frame of the whole window at every refresh while it turns,
# where a software rasteriser then draws hundreds of frames a second for an arc a few pixels across; the program's
# has the same look and steps on the ambient beat. Run by `tools/dev.sh test`, after a self-test that plants faults
# in a scratch tree and requires each to be found. Usage: tools/check_busy_indicator.sh [ROOT] (default: this
# checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import re, sys

sys.path.insert(0, "tools/checks")
from lint import scan, self_test, verdict  # noqa: E402

# The control's type made as an object (`BusyIndicator {`, `T.BusyIndicator {` is the template the program's own
# is built on), outside comments.
STYLE = re.compile(r"(?<![\w.])(?:\w+\.)?BusyIndicator\s*\{")
TEMPLATE = re.compile(r"(?<![\w.])T\.BusyIndicator\s*\{")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def blank_comments(text):
    return COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def style_indicators(text):
    masked = blank_comments(text)
    for m in STYLE.finditer(masked):
        if not TEMPLATE.match(masked, m.start()):
            yield masked.count("\n", 0, m.start()) + 1, "the control style's BusyIndicator"


def check(root):
    return scan(root, (".qml",), lambda text: len(re.findall(r"StyledBusyIndicator\s*\{", text)), style_indicators)


def planted_faults():
    clean = ("import QtQuick\nimport QtQuick.Templates as T\nimport Velmora.Components\nItem {\n"
             "    // a BusyIndicator { } in a comment is none\n"
             "    StyledBusyIndicator { running: true }\n"
             "    T.BusyIndicator { id: template }\n}\n")
    planted = {
        "the style's indicator": "import QtQuick.Controls\nItem {\n    BusyIndicator { running: true }\n}\n",
        "a qualified one": "import QtQuick.Controls as C\nItem {\n    C.BusyIndicator { }\n}\n",
        "one in a component": "import QtQuick.Controls\nLoader {\n    sourceComponent: BusyIndicator {\n    }\n}\n",
    }
    folder = "app/features/one/"
    return self_test("check_busy_indicator", check, {folder + "Clean.qml": clean},
                     {kind: {folder + "Fault.qml": extra} for kind, extra in planted.items()})


kinds = planted_faults()
root = sys.argv[1] if len(sys.argv) > 1 else "."
faults, count = check(root)
verdict("check_busy_indicator", faults,
        "use StyledBusyIndicator (import Velmora.Components), the style's look on the ambient beat",
        f"{count} busy indicators step on the ambient beat; self-test found all {kinds} planted faults")
PY
