#!/usr/bin/env python3
"""The catalogue's data check and generator refuse what they must refuse."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOLS = os.path.join(ROOT, "tools", "l10n")
sys.path.insert(0, TOOLS)
import messages  # noqa: E402

KEYS = {
    "commonOk": [],
    "booksCount": [["count", "int"]],
    "greeting": [["name", "String"], ["count", "int"]],
}
ENGLISH = {
    "commonOk": "OK",
    "booksCount": "{count, plural, zero {No books} one {1 book} other {{count} books}}",
    "greeting": "Hi {name}, {count} new",
}
GERMAN = {
    "commonOk": "OK",
    "booksCount": "{count, plural, zero {Keine Bücher} one {1 Buch} other {{count} Bücher}}",
    "greeting": "Hallo {name}, {count} neu",
}


def run_check(de, es=None, *flags):
    with tempfile.TemporaryDirectory() as data:
        for name, table in (("keys", KEYS), ("en", ENGLISH), ("de", de), ("es", es if es is not None else GERMAN)):
            with open(os.path.join(data, name + ".json"), "w", encoding="utf-8") as f:
                json.dump(table, f, ensure_ascii=False)
        result = subprocess.run([sys.executable, os.path.join(TOOLS, "check_data.py"), "--data", data, *flags],
                                capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckDataTest(unittest.TestCase):
    def test_complete_data_passes(self):
        code, out = run_check(GERMAN, GERMAN, "--require-complete")
        self.assertEqual(code, 0, out)

    def test_missing_key_fails_only_when_completeness_is_required(self):
        partial = {k: v for k, v in GERMAN.items() if k != "commonOk"}
        code, out = run_check(partial)
        self.assertEqual(code, 0, out)
        self.assertIn("de: 1 of 3 keys have no text yet", out)
        code, out = run_check(partial, None, "--require-complete")
        self.assertEqual(code, 1, out)

    def test_left_out_placeholder_fails(self):
        code, out = run_check(dict(GERMAN, greeting="Hallo, {count} neu"))
        self.assertEqual(code, 1)
        self.assertIn("de: greeting leaves out {name}", out)

    def test_missing_plural_or_form_fails(self):
        code, out = run_check(dict(GERMAN, booksCount="{count} Bücher"))
        self.assertEqual(code, 1)
        self.assertIn("has no plural on {count}", out)
        code, out = run_check(dict(GERMAN, booksCount="{count, plural, one {1 Buch} other {{count} Bücher}}"))
        self.assertEqual(code, 1)
        self.assertIn("plural on {count} lacks zero", out)

    def test_unknown_argument_and_bad_syntax_fail(self):
        code, out = run_check(dict(GERMAN, commonOk="OK {who}"))
        self.assertEqual(code, 1)
        self.assertIn("unknown argument {who}", out)
        code, out = run_check(dict(GERMAN, commonOk="OK {"))
        self.assertEqual(code, 1)


class MessageNotationTest(unittest.TestCase):
    def test_quotes_and_plural_count(self):
        self.assertEqual(messages.parse("It's '{'x'}' '#'"), [("text", "It's {x} #")])
        nodes = messages.parse("{n, plural, one {# item} other {{n} items}}")
        self.assertEqual(nodes[0][2]["one"], [("count",), ("text", " item")])

    def test_plural_needs_other(self):
        with self.assertRaises(messages.MessageError):
            messages.parse("{n, plural, one {x}}")


class GeneratedCodeTest(unittest.TestCase):
    def test_committed_code_is_current(self):
        result = subprocess.run([sys.executable, os.path.join(TOOLS, "gen_l10n.py"), "--check"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
