#!/usr/bin/env bash
# Every Qt.createComponent under app/ names the object that owns the component (its third argument), and every
# createObject names the parent of the object it makes. A component or object made without one belongs to the
# script engine alone: this toolkit collects a component even while a property, a list or a sheet still uses it
# (a singleton's sheet then opened as an empty dimmed box the second time), and an object lives on until some
# collection, or until the engine's own teardown deletes it. The owner is the long-lived object that keeps it (a
# singleton, a screen, a navigator), so it goes with that object.
# Run by `tools/dev.sh test`, after a self-test that plants faults in a scratch tree and requires each to be
# found. Usage: tools/check_component_parent.sh [ROOT] (default: this checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - "$@" <<'PY'
import os, re, sys

sys.path.insert(0, "tools/checks")
from lint import scan, self_test, verdict  # noqa: E402

CALL = re.compile(r"(?<![\w$])Qt\s*\.\s*createComponent\s*\(")
# createObject() or createObject(null, ...): an object with no parent.
ORPHAN = re.compile(r"\.\s*createObject\s*\(\s*(?:\)|null\b|undefined\b)")
OPEN, CLOSE = "([{", ")]}"


def mask(text):
    """The text with comments and the insides of string literals blanked (newlines kept), so that commas,
    brackets and calls inside them do not count."""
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


def arguments(masked, start):
    """How many arguments the call whose "(" ends at `start` passes (empty ones not counted)."""
    depth, i, count, current = 1, start, 0, ""
    while i < len(masked) and depth:
        ch = masked[i]
        if ch in OPEN:
            depth += 1
        elif ch in CLOSE:
            depth -= 1
        if depth == 1 and ch == ",":
            count += bool(current.strip())
            current = ""
        elif depth >= 1:
            current += ch
        i += 1
    return count + bool(current.strip())


def unparented(text):
    masked = mask(text)
    for m in CALL.finditer(masked):
        if arguments(masked, m.end()) < 3:
            yield masked.count("\n", 0, m.start()) + 1, "Qt.createComponent without an owner"
    for m in ORPHAN.finditer(masked):
        yield masked.count("\n", 0, m.start()) + 1, "createObject without a parent"


def check(root):
    return scan(root, (".qml", ".js", ".mjs"), lambda text: len(CALL.findall(mask(text))), unparented)


def planted_faults():
    clean = ("pragma Singleton\nimport QtQuick\nQtObject {\n    id: sheets\n"
             "    // Qt.createComponent(\"InAComment.qml\") is no call\n"
             "    property string s: \"Qt.createComponent('in a string')\"\n"
             "    readonly property Component a: Qt.createComponent(\"A.qml\", Component.PreferSynchronous, sheets)\n"
             "    function made(name) {\n        return Qt.createComponent(Qt.resolvedUrl(name + \".qml\"),\n"
             "                                  Component.PreferSynchronous, sheets)\n    }\n"
             "    function show(c) { return a.createObject(c, { title: \"createObject(null)\" }) }\n}\n")
    planted = {
        "a property's component": "QtObject {\n    readonly property Component c: Qt.createComponent(\"C.qml\")\n}\n",
        "a function's component": "QtObject {\n    function f() {\n        const c = Qt.createComponent(Qt.resolvedUrl(\"C\" + \".qml\"))\n"
                                  "        return c\n    }\n}\n",
        "a mode but no owner": "Item {\n    property var c: Qt.createComponent(\"C.qml\", Component.PreferSynchronous)\n}\n",
        "an owner only in a nested call": "Item {\n    id: i\n    property var c: Qt.createComponent(f(\"C.qml\", 1, i))\n}\n",
        "an object with no parent": "Item {\n    Component { id: c; Item {} }\n    function f() { return c.createObject(null, { x: 1 }) }\n}\n",
        "an object made with no arguments": "Item {\n    Component { id: c; Item {} }\n    property var o: c.createObject()\n}\n",
        "a script file": None,
    }
    folder = "app/features/one/"
    script = ".pragma library\nfunction make() { return Qt.createComponent(\"C.qml\") }\n"
    return self_test("check_component_parent", check, {folder + "Clean.qml": clean},
                     {kind: {folder + "Fault.js": script} if extra is None else {folder + "Fault.qml": extra}
                      for kind, extra in planted.items()})


kinds = planted_faults()
root = sys.argv[1] if len(sys.argv) > 1 else "."
faults, count = check(root)
verdict("check_component_parent", faults,
        "pass the object that keeps the component as Qt.createComponent's third argument"
        " (Qt.createComponent(url, Component.PreferSynchronous, owner)), made once on first use, and a parent to"
        " createObject (the item it shows over, or the object that keeps it)",
        f"{count} components name their owner, no object is made without a parent;"
        f" self-test found all {kinds} planted faults")
PY
